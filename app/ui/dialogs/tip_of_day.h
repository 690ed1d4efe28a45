#pragma once
// The tips of the day and where the user is in them: a plain text file
// beside the program, one tip per line, paged round in both directions. The
// preference "NextTip" says which tip opens the window, "ShowTips" whether
// the window opens at start-up ("0") or not ("1").
//
// Invariant: TipIndex names a tip, or is 0 while there is none; without
// tips, paging stays there and gives empty texts.
#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/preferences/user_preferences.h"

namespace holvane {

class TTipOfDayClass {
public:
    explicit TTipOfDayClass(IUserPreferences& preferences);
    // Saves the state: the tip after the current one opens the window next.
    ~TTipOfDayClass();
    TTipOfDayClass(const TTipOfDayClass&) = delete;
    TTipOfDayClass& operator=(const TTipOfDayClass&) = delete;

    // Full name of the tips file; its name part matches whatever its case.
    std::string TipsFile;
    bool ShowAtStartup = true;

    // Reads the tips file and the two preferences. False when there is no
    // file name, the file cannot be read or holds no line, or "NextTip" is no
    // number.
    bool LoadTips();
    int32_t LastIndex() const { return lastIndex_; }
    int32_t TipIndex() const { return tipIndex_; }

    // Tips are engine text (Windows-1252).
    std::string GetCurrentTip() const;
    std::string GetNextTip();
    std::string GetPreviousTip();

private:
    void MoveNext();
    void SaveState();

    IUserPreferences& preferences_;
    std::vector<std::string> tips_;
    int32_t lastIndex_ = 0;
    int32_t tipIndex_ = 0;
};

}  // namespace holvane
