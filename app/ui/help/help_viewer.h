#pragma once
// The program's help: static pages compiled into the program, a contents
// page and one page per help context, shown in one help window that every
// window of the program shares. The pages hold no script and load nothing
// from outside.
#include <QString>
#include <QWidget>

class QTextBrowser;

namespace holvane {

// The page of a help context; empty when the context has none.
QString HelpPageOf(int context);

class THelpWindow : public QWidget {
    Q_OBJECT

public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the contents page.
    void ShowContents();
    // Shows the context's page, the contents when it has none.
    void ShowContext(int context);
    // The page shown.
    QString Page() const;
    QTextBrowser& Browser() { return *browser_; }

private:
    void Open(const QString& page);

    QTextBrowser* browser_;
};

// The run's help window, created when first asked for, brought forward.
THelpWindow& ShowHelpContents();
THelpWindow& ShowHelpContext(int context);

// The help key (F1) anywhere in the window shows the context's page.
void BindHelpKey(QWidget& window, int context);

}  // namespace holvane
