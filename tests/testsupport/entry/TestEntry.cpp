// The main of every test executable. Those that drive windows are built with
// REMETIX_TEST_WIDGETS (remetix_test(... WIDGETS)); the others run on a bare
// QCoreApplication, so a test of the core cannot reach a widget; those that
// paint without widgets (REMETIX_TEST_GUI) run on a QGuiApplication.
#include "testsupport/TestMain.h"

#ifdef REMETIX_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#elif defined(REMETIX_TEST_GUI)
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    return TestMain::runAll(argc, argv);
}
