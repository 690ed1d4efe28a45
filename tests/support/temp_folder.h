#pragma once
// A fresh folder for one test, removed with everything in it afterwards.
#include <map>
#include <string>

namespace ostest {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // path + "/" + name
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Writes text as the whole content of a file; reads it back.
void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);
// Makes the folder to hold copies of the files of from, and nothing else.
void CopyFolderFiles(const std::string& from, const std::string& to);
// Each file of the folder by name, with its bytes: a folder compared to the byte.
std::map<std::string, std::string> FolderFiles(const std::string& folder);

}  // namespace ostest
