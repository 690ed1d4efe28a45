/*
 * Starts this same test program again under xvfb-run with a filter naming one test, and hands back
 * its exit code.
 */
#include "qt_support/virtual_display.h"

#include <QCoreApplication>
#include <QProcess>

namespace qttest {

int RunTestOnVirtualDisplay(const std::string& testName) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Forces X11 on the child, whatever platform the caller's environment chose.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.remove("WAYLAND_DISPLAY");
    // The toolkit's D-Bus library keeps an allocation there that LeakSanitizer
    // counts as a leak of the test.
    environment.insert(
        "LSAN_OPTIONS",
        QStringLiteral("suppressions=%1:print_suppressions=0").arg(HOLVANE_LSAN_SYSTEM_LIBRARIES));
    QProcess run;
    run.setProcessEnvironment(environment);
    run.setProcessChannelMode(QProcess::ForwardedChannels);
    const QString screen =
        QStringLiteral("-screen 0 %1x%2x24").arg(kVirtualDisplayWidth).arg(kVirtualDisplayHeight);
    // With -a a free display number is picked, so runs side by side do not collide.
    run.start(QStringLiteral("xvfb-run"), {"-a", "-s", screen, QCoreApplication::applicationFilePath(),
                                           "--gtest_filter=" + QString::fromStdString(testName)});
    // The -1 lifts QProcess's default limit of 30 seconds, which a slow test could exceed.
    if (!run.waitForStarted() || !run.waitForFinished(-1) || run.exitStatus() != QProcess::NormalExit)
        return -1;
    return run.exitCode();
}

}  // namespace qttest
