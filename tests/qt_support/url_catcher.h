#pragma once
// Stands in for the desktop's handlers of the schemes it is registered for,
// keeping every address the program asked the desktop to open.
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <vector>

namespace qttest {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    explicit UrlCatcher(const QStringList& schemes);
    ~UrlCatcher() override;
    Q_INVOKABLE void Open(const QUrl& url) { opened.push_back(url); }

    std::vector<QUrl> opened;

private:
    QStringList schemes_;
};

}  // namespace qttest
