#include "platform/desktop/shell_open.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QDir>
#include <QObject>
#include <QUrl>
#include <vector>

#include "support/temp_folder.h"

namespace {

// Stands in for the desktop's handlers of the schemes it is registered for.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes) : schemes_(schemes) {
        for (const QString& scheme : schemes_) QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~UrlCatcher() override {
        for (const QString& scheme : schemes_) QDesktopServices::unsetUrlHandler(scheme);
    }
    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url); }

    std::vector<QUrl> opened;

private:
    QStringList schemes_;
};

TEST(OpenDocument, HandsDocumentsAndAddressesToTheDesktop) {
    ostest::TempFolder folder;
    ostest::WriteText(folder / "Holvane2.chm", "");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(folder.Path())));
    UrlCatcher catcher({"file", "http", "https", "mailto"});

    desktop::OpenDocument(folder / "report one.pdf");
    desktop::OpenDocument("Holvane2.chm");
    desktop::OpenDocument("mailto:support@example.com");
    desktop::OpenDocument("https://example.com/utility");
    desktop::OpenDocument("www.example.com");
    QDir::setCurrent(previous);

    ASSERT_EQ(catcher.opened.size(), 5u);
    EXPECT_EQ(catcher.opened[0], QUrl::fromLocalFile(QString::fromStdString(folder / "report one.pdf")));
    EXPECT_EQ(catcher.opened[1], QUrl::fromLocalFile(QString::fromStdString(folder / "Holvane2.chm")));
    EXPECT_EQ(catcher.opened[2], QUrl("mailto:support@example.com"));
    EXPECT_EQ(catcher.opened[3], QUrl("https://example.com/utility"));
    EXPECT_EQ(catcher.opened[4], QUrl("http://www.example.com"));
}

}  // namespace

#include "shell_open_test.moc"
