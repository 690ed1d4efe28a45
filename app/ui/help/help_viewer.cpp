/*
 * Keeps one help window for the run and points its browser at pages from the compiled-in
 * resources. HelpPageOf turns a context number into a page address, and a context without a page
 * falls back to the contents. The functions that show help fetch the shared window, set its page
 * and only then bring it forward.
 */
#include "app/ui/help/help_viewer.h"

#include <QFile>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/ui/guarded_handlers.h"
#include "app/ui/ui_resources.h"

namespace holvane {

namespace {

const QString kContentsPage = QStringLiteral("qrc:/help/contents.html");
constexpr QSize kWindowSize(640, 520);

THelpWindow& RunHelpWindow() {
    // Closing the window deletes it, which sets this pointer to null, so the next request builds a
    // new one. Callers must not keep the returned reference past a close.
    static QPointer<THelpWindow> window;
    if (window.isNull()) {
        window = new THelpWindow;
        window->setAttribute(Qt::WA_DeleteOnClose);
    }
    return *window;
}

THelpWindow& BringForward(THelpWindow& window) {
    window.show();
    window.raise();
    window.activateWindow();
    return window;
}

}  // namespace

QString HelpPageOf(int context) {
    InitUiResources();
    const QString page = QStringLiteral(":/help/%1.html").arg(context);
    // The file check takes the ":/" form but the browser needs a URL: 520 is looked up as
    // ":/help/520.html" and returned as "qrc:/help/520.html".
    return QFile::exists(page) ? "qrc" + page : QString();
}

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window), browser_(new QTextBrowser(this)) {
    setObjectName("HelpWindow");
    setWindowTitle(QStringLiteral("Holvane 2 Help"));
    browser_->setObjectName("browser");
    // The pages link only to one another.
    browser_->setOpenExternalLinks(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    resize(kWindowSize);
    InitUiResources();
}

void THelpWindow::ShowContents() {
    Open(kContentsPage);
}

void THelpWindow::ShowContext(int context) {
    const QString page = HelpPageOf(context);
    Open(page.isEmpty() ? kContentsPage : page);
}

QString THelpWindow::Page() const {
    return browser_->source().toString();
}

void THelpWindow::Open(const QString& page) {
    browser_->setSource(QUrl(page));
}

THelpWindow& ShowHelpContents() {
    THelpWindow& window = RunHelpWindow();
    window.ShowContents();
    return BringForward(window);
}

THelpWindow& ShowHelpContext(int context) {
    THelpWindow& window = RunHelpWindow();
    window.ShowContext(context);
    return BringForward(window);
}

void BindHelpKey(QWidget& window, int context) {
    // The shortcut is a child of the window and goes with it.
    ConnectGuarded(new QShortcut(QKeySequence::HelpContents, &window), &QShortcut::activated, &window,
                   [context] { ShowHelpContext(context); });
}

}  // namespace holvane
