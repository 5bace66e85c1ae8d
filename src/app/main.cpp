#include "app/AppLifetime.h"
#include "app/ProgramEntry.h"
#include "app/ProgramServices.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Remetix"));
    QApplication::setApplicationVersion(QStringLiteral(REMETIX_VERSION));
    // The program ends through the exit window or a refused start, never
    // because the opening window closed before the main window showed.
    QApplication::setQuitOnLastWindowClosed(false);

    ProgramServices services;
    ProgramEntry entry(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
    int code = 0;
    if (entry.start()) {
        AppLifetime::setLoopRunning(true);
        code = app.exec();
        AppLifetime::setLoopRunning(false);
    }
    return AppLifetime::endRequested() ? AppLifetime::exitCode() : code;
}
