// The splash window, the About box and the network-settings warning: the
// version texts, the designed places, what a click does, and a screenshot of
// each for a person to look at.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include "app/ui/dialogs/about_box.h"
#include "app/ui/startup/https_link.h"
#include "app/ui/startup/reg_update.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/startup/splash.h"
#include "desktop/support/settings_folders.h"
#include "platform/desktop/program_settings.h"
#include "qt_support/message_answers.h"
#include "qt_support/screenshots.h"
#include "qt_support/url_catcher.h"

namespace {

// A missing label gives a text such as "(no lblVersion)", so a comparison fails with the name in
// its message instead of following a null pointer.
QString LabelText(const QWidget& form, const char* name) {
    const auto* label = form.findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QStringLiteral("(no %1)").arg(name);
}

class ShellWindows : public testing::Test {
protected:
    // The old value is saved in the initializer list before the body overwrites it. The tests
    // expect sizes in pixels, which hold for 96; a test may set another value, since the
    // destructor restores the saved one either way.
    ShellWindows() : previousDpi_(holvane::ScreenDpi) { holvane::ScreenDpi = 96; }
    ~ShellWindows() override { holvane::ScreenDpi = previousDpi_; }

    std::string Folder() const { return folders_.Folder().Path(); }

    desktoptest::SettingsFolders folders_;

private:
    int32_t previousDpi_;
};

TEST_F(ShellWindows, TheSplashShowsVersionAndEditionOverThePicture) {
    holvane::TfrmSplash splash("2.8.6.41");
    EXPECT_EQ(LabelText(splash, "lblVersion"), "Version 2.8.6");
    EXPECT_EQ(LabelText(splash, "lblEdition"), "Employee");
    EXPECT_EQ(splash.size(), QSize(366, 221));
    const QLabel* version = splash.findChild<QLabel*>("lblVersion");
    EXPECT_EQ(version->geometry().left(), 144);
    EXPECT_EQ(version->geometry().top(), 100);
    EXPECT_EQ(version->width(), 209);
    EXPECT_EQ(version->font().pointSize(), 16);
    EXPECT_EQ(splash.findChild<QLabel*>("lblEdition")->geometry().top(), 125);
    EXPECT_FALSE(splash.findChild<QLabel*>("Image1")->pixmap().isNull());
    splash.show();
    EXPECT_EQ(LabelText(splash, "lblVersion"), "Version 2.8.6") << "start-up leaves the build line off";
    EXPECT_TRUE(qttest::SaveScreenshot(splash, Folder(), "splash.png"));

    holvane::TfrmSplash withBuild("2.8.0.41");
    withBuild.ShowBuildLine = true;
    withBuild.show();
    EXPECT_EQ(LabelText(withBuild, "lblVersion"), "Version 2.8   Build 41");
}

TEST_F(ShellWindows, OnALargeFontsScreenTheSplashLabelsKeepTheirDesignedLook) {
    // Has to come before the splash is built, since the labels are checked without a call to show.
    // The expected width of 261 fits 209 x 120 / 96 = 261.25, while the edition's top stays at 125
    // as on a 96 dpi screen.
    holvane::ScreenDpi = 120;
    holvane::TfrmSplash splash("2.8.6.41");
    const QLabel* version = splash.findChild<QLabel*>("lblVersion");
    const QLabel* edition = splash.findChild<QLabel*>("lblEdition");
    EXPECT_EQ(version->geometry().left(), 115);
    EXPECT_EQ(version->width(), 261);
    EXPECT_EQ(version->font().pointSize(), 11);
    EXPECT_EQ(edition->font().pointSize(), 14);
    EXPECT_EQ(edition->geometry().top(), 125);
}

TEST_F(ShellWindows, TheAboutBoxAddsTheBuildOnceAndTellsWhereTheDataIs) {
    holvane::TAboutBox about(nullptr, "2.8.6.41");
    EXPECT_EQ(about.windowTitle(), "About Holvane 2");
    EXPECT_EQ(LabelText(about, "lblProductName"), "Holvane 2");
    EXPECT_EQ(LabelText(about, "lblEdition"), "Employee");
    EXPECT_FALSE(LabelText(about, "lblCopyright").isEmpty());
    EXPECT_EQ(about.findChild<QLabel*>("lblProductName")->font().pointSize(), 26);
    about.ShowBuild = true;
    about.show();
    EXPECT_EQ(LabelText(about, "lblVersion"), "Version 2.8.6   (Build 41)");
    // Showing a window that is already visible would change nothing, so it is hidden first to make
    // the second show count. The build must not be appended a second time.
    about.hide();
    about.show();
    EXPECT_EQ(LabelText(about, "lblVersion"), "Version 2.8.6   (Build 41)") << "shown again, not repeated";
    EXPECT_TRUE(qttest::SaveScreenshot(about, Folder(), "about.png"));

    // Set after the box was shown: the folder is read when the icon is double-clicked.
    about.DataFolder = "/srv/holvane/Data";
    qttest::MessageAnswers answers(QMessageBox::Ok);
    QTest::mouseDClick(about.findChild<QLabel*>("ProgramIcon"), Qt::LeftButton);
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_EQ(answers.shown[0].Text, "Data file location");
    EXPECT_EQ(answers.shown[0].InformativeText, "Holvane Data files are located in: /srv/holvane/Data");
    EXPECT_EQ(answers.shown[0].Icon, QMessageBox::Information);

    // ShowBuild is left alone here, so build 41 does not appear, and the third part drops out
    // because it is 0.
    holvane::TAboutBox noRelease(nullptr, "2.8.0.41");
    noRelease.show();
    EXPECT_EQ(LabelText(noRelease, "lblVersion"), "Version 2.8");
}

TEST_F(ShellWindows, TheNetworkWarningNamesTheMountAndTheOption) {
    // The first text is the mount point and the second the mount option; the warning must quote
    // both.
    holvane::TfrmRegUpdate warning({"/mnt/holvane", "cache=loose"});
    EXPECT_EQ(warning.windowTitle(), "Holvane 2");
    const QString text = LabelText(warning, "Label1");
    EXPECT_TRUE(text.contains("The share mounted at /mnt/holvane uses the option \"cache=loose\""))
        << text.toStdString();
    EXPECT_FALSE(text.contains("Registry"));
    EXPECT_TRUE(warning.findChild<QLabel*>("Label2")->font().bold());
    EXPECT_FALSE(warning.findChild<QLabel*>("imgDialog")->pixmap().isNull());
    warning.show();
    EXPECT_TRUE(qttest::SaveScreenshot(warning, Folder(), "network-warning.png"));
}

TEST_F(ShellWindows, TheDownloadLinkOpensOnlyAnHttpsAddressFromTheSettings) {
    struct TCase {
        const char* Setting;
        bool Opens;
    };
    // The scheme is matched without regard to case and only https passes. An https address without
    // a host, a bare path and an empty setting open nothing.
    const std::vector<TCase> cases = {
        {"https://downloads.example.com/pathwick", true},
        {"HTTPS://downloads.example.com/pathwick", true},
        {"http://downloads.example.com/pathwick", false},
        {"file:///usr/bin/xterm", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"", false},
    };
    // Built once, before the first setting is written, so the cases pass only if the setting is
    // read again at each click.
    holvane::TfrmRegUpdate warning({"/mnt/holvane", "cache=loose"});
    for (const TCase& c : cases) {
        ASSERT_TRUE(
            desktop::WriteProgramSetting(holvane::kLinksSection, holvane::kNetworkUtilityLink, c.Setting));
        // The refused schemes are caught too, so a file or http address opened by mistake would be
        // counted here.
        qttest::UrlCatcher catcher({"file", "http", "https"});
        warning.Label4Click();
        EXPECT_EQ(catcher.opened.size(), c.Opens ? 1u : 0u) << c.Setting;
        // EXPECT does not stop the test, so the list is checked again before its first entry is
        // read.
        if (c.Opens && !catcher.opened.empty()) {
            EXPECT_EQ(catcher.opened[0].host(), "downloads.example.com");
        }
    }
}

}  // namespace
