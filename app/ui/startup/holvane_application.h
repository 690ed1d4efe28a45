#pragma once
// The program's application object. The program's handlers report their own
// errors (app/ui/guarded_handlers.h); notify is the last resort for
// an error that slipped past them: the user sees it in the program's error
// message and the program goes on with the next event.
#include <QApplication>

namespace holvane {

class THolvaneApplication : public QApplication {
public:
    THolvaneApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace holvane
