#pragma once
// The program's application object. Every event of every window reaches its
// handler through notify, so this is the one place where an error that
// leaves a handler ends: the user sees it in the program's error message and
// the program goes on with the next event. Whatever the failed action had
// open is given back by the objects that held it as the error left them.
#include <QApplication>

namespace holvane {

class THolvaneApplication : public QApplication {
public:
    THolvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace holvane
