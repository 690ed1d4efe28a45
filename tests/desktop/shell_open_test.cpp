/*
 * Checks which address OpenDocument hands to the desktop for files, mail and web addresses.
 * UrlCatcher takes the listed schemes, so nothing is really opened.
 */
#include "platform/desktop/shell_open.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QUrl>

#include "qt_support/url_catcher.h"
#include "support/temp_folder.h"

namespace {

using qttest::UrlCatcher;

TEST(OpenDocument, HandsDocumentsAndAddressesToTheDesktop) {
    ostest::TempFolder folder;
    ostest::WriteText(folder / "Holvane2.chm", "");
    const QString previous = QDir::currentPath();
    // The bare name Holvane2.chm is looked up in the working folder, so that must be the test's
    // folder while the calls run.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.Path())));
    UrlCatcher catcher({"file", "http", "https", "mailto"});

    desktop::OpenDocument(folder / "report one.pdf");
    desktop::OpenDocument("Holvane2.chm");
    desktop::OpenDocument("mailto:support@example.com");
    desktop::OpenDocument("https://example.com/utility");
    desktop::OpenDocument("www.example.com");
    // Put back before the assertion below, which would leave the test early if it failed.
    QDir::setCurrent(previous);

    ASSERT_EQ(catcher.opened.size(), 5u);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(QString::fromStdString(folder / "report one.pdf")));
    EXPECT_EQ(catcher.opened[1], QUrl::fromLocalFile(QString::fromStdString(folder / "Holvane2.chm")));
    EXPECT_EQ(catcher.opened[2], QUrl("mailto:support@example.com"));
    EXPECT_EQ(catcher.opened[3], QUrl("https://example.com/utility"));
    EXPECT_EQ(catcher.opened[4], QUrl("http://www.example.com"));
}

}  // namespace
