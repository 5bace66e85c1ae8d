// Another computer, for the tests.
//   operators_peer present PROGRAMDIR OPERATOR
//     logs OPERATOR in (his presence record held in edit), prints "held"
//     and keeps it until its input closes.
//   operators_peer insert PROGRAMDIR PREFIX N on|off
//     with locking on or off, logs MASTER in, prints "ready", waits for a
//     line on its input and then saves N operators PREFIX1..PREFIXN as the
//     operator register's "Ok" does; exits 1 at the first one not written.
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "operators/OperatorRules.h"
#include "storage/Table.h"
#include "testsupport/TestEngine.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void waitForInputEnd()
{
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int present(const QStringList &args)
{
    Table presence;
    presence.setDirectory(args[2] + QStringLiteral("Tabelas"));
    presence.setTableName(QStringLiteral("TbOprLog"));
    presence.open();
    if (!OperatorService::takePresence(presence, args[3].toInt()))
        return 3;
    std::printf("held\n");
    std::fflush(stdout);
    waitForInputEnd();
    return 0;
}

int insert(const QStringList &args)
{
    bool counted = false;
    const int n = args[4].toInt(&counted);
    if (!counted || (args[5] != QLatin1String("on") && args[5] != QLatin1String("off")))
        return 2;
    SessionValues &s = Session::values();
    s.ProgramDir = args[2];
    s.LockingActive = args[5] == QLatin1String("on");
    TTabPadroes global;
    if (!global.create())
        return 3;
    if (!global.TbOpr.locate(QStringLiteral("cod_opr"), {1}))
        return 3;
    OperatorService::fillSession();
    OperatorRules rules(global);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string go;
    std::getline(std::cin, go);
    for (int i = 1; i <= n; ++i) {
        OperatorForm form;
        form.level = QStringLiteral("0");
        form.name = args[3] + QString::number(i);
        form.password = QStringLiteral("senha");
        if (rules.validate(form).kind != OperatorRules::Outcome::Written
            || rules.insert(form, global.TbOpr).kind != OperatorRules::Outcome::Written) {
            std::fprintf(stderr, "%s not written\n", qPrintable(form.name));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestEngine::mountFromEnvironment();
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("present"))
        return present(args);
    if (args.size() == 6 && args[1] == QLatin1String("insert"))
        return insert(args);
    std::fprintf(stderr, "usage: operators_peer present PROGRAMDIR OPERATOR\n"
                         "       operators_peer insert PROGRAMDIR PREFIX N on|off\n");
    return 2;
}
