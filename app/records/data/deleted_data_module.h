#pragma once
// The rows deleted from the shared tables during this run, so that the user
// can undo deletions until the program ends. Eleven twins on the in-memory
// database "Memory", in a session of their own ("DelSession", optimistic
// locks), made when missing, opened exclusively and deleted again when the
// module goes. Nothing of them reaches disk or another program.
#include <memory>
#include <string>
#include <vector>

namespace zeltra {
class TZELTRASession;
class TZELTRATable;
}  // namespace zeltra

namespace holvane {

class TDeletedDataMod {
public:
    // The session's private folder is the main session's. A twin that
    // cannot be opened is told to the user, sets StartupFailed and asks the
    // application to end; the others are still tried.
    explicit TDeletedDataMod(const std::string& privateDir);
    // Closes every twin and deletes its table; errors are ignored.
    ~TDeletedDataMod();
    TDeletedDataMod(const TDeletedDataMod&) = delete;
    TDeletedDataMod& operator=(const TDeletedDataMod&) = delete;

    zeltra::TZELTRASession& DeletedSession() const { return *session_; }
    // The twin component of that name ("tblDeptsDelete"); null when none.
    zeltra::TZELTRATable* Table(const std::string& componentName) const;

private:
    // Makes the twins that do not exist yet.
    void CreateDeletedTables();

    std::unique_ptr<zeltra::TZELTRASession> session_;
    // In component order.
    std::vector<std::unique_ptr<zeltra::TZELTRATable>> tables_;
};

// The program's one instance, set while it exists.
inline TDeletedDataMod* DeletedDataMod = nullptr;

}  // namespace holvane
