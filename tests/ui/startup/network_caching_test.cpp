// Start-up's network check: an unsafe mount under the data folder is shown
// in the warning window, and start-up goes on either way.
#include "app/ui/startup/network_caching.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <vector>

#include "platform/desktop/program_settings.h"
#include "platform/widgets/modal_dialogs.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace {

// Read in place of the machine's own mount table, so the tests need no mounted share.
const std::string kSharesTable = std::string(HOLVANE_MOUNT_TABLES) + "/shares.mountinfo";

TEST(NetworkCaching, AnUnsafeMountIsShownAndStartUpGoesOn) {
    struct TCase {
        const char* Folder;
        const char* Warning;  // nullptr: no window
    };
    // The two unsafe mounts differ in the option to be named; the strict one must bring up no
    // window. The check returns true in all three cases.
    const std::vector<TCase> cases = {
        {"/mnt/cifs-loose/Data", "The share mounted at /mnt/cifs-loose uses the option \"cache=loose\""},
        {"/mnt/nfs4-posix/Data", "The share mounted at /mnt/nfs4-posix uses the option \"local_lock=posix\""},
        {"/mnt/cifs-strict/Data", nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Folder);
        std::vector<QString> shown;
        widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
            EXPECT_EQ(dialog.objectName(), "frmRegUpdate");
            shown.push_back(dialog.findChild<QLabel*>("Label1")->text());
            dialog.accept();
        });
        EXPECT_TRUE(holvane::CheckNetworkCaching(c.Folder, kSharesTable));
        // Must stop the test on a wrong count, because shown[0] is read next.
        ASSERT_EQ(shown.size(), c.Warning != nullptr ? 1u : 0u);
        if (c.Warning != nullptr) {
            EXPECT_TRUE(shown[0].contains(c.Warning)) << shown[0].toStdString();
        }
    }
}

TEST(NetworkCaching, StartUpChecksTheMountOfTheStoredDataFolder) {
    ostest::TempFolder settings;
    ostest::ScopedEnvironment environment;
    // Both settings folders are redirected before the write, which would otherwise land in the
    // settings of the person running the tests.
    environment.Set("XDG_CONFIG_HOME", settings / "user");
    environment.Set("XDG_CONFIG_DIRS", settings / "machine");
    // The stored folder ends in a slash, and its mount must still be found.
    ASSERT_TRUE(desktop::WriteProgramSetting("Folders", "HolvaneDataDir", "/mnt/cifs-loose/Data/"));
    std::vector<QString> shown;
    widgets::TScopedModalAnswerer answerer([&](QDialog& dialog) {
        shown.push_back(dialog.findChild<QLabel*>("Label1")->text());
        dialog.accept();
    });
    // Takes no folder: the check reads the one just stored, and again returns true after the
    // warning.
    EXPECT_TRUE(holvane::CheckDataFolderCaching(kSharesTable));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].contains("/mnt/cifs-loose")) << shown[0].toStdString();
}

}  // namespace
