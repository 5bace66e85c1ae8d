// Another computer appending to a company's print log, for the tests.
//   log_peer DATAROOT COMPANYDIR PREFIX COUNT on|off
//     with locking on or off (operator code 2), prints "ready", waits for a
//     line on its input, then appends COUNT entries "PREFIX <n>", one call
//     each. Exit 0: all written; 1: an append failed.
#include "core/Session.h"
#include "labels/LabelLog.h"
#include "testsupport/TestEngine.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6 || (args[5] != QLatin1String("on") && args[5] != QLatin1String("off"))) {
        std::fprintf(stderr, "usage: log_peer DATAROOT COMPANYDIR PREFIX COUNT on|off\n");
        return 2;
    }
    TestEngine::mountFromEnvironment();
    SessionValues &s = Session::values();
    s.ProgramDir = args[1];
    s.CompanyDir = s.CentralDir = args[2];
    s.CompanyCode = s.CentralCode = 1;
    s.OperatorCode = 2;
    s.LockingActive = args[5] == QLatin1String("on");
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    for (int i = 1; i <= args[4].toInt(); ++i)
        if (!LabelLog::append(args[2], {QStringLiteral("%1 %2").arg(args[3]).arg(i)}))
            return 1;
    return 0;
}
