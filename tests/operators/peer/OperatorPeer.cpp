// Another computer, for the tests.
//   operators_peer present PROGRAMDIR OPERATOR
//     logs OPERATOR in (his presence record held in edit), prints "held"
//     and keeps it until its input closes.
#include "core/OperatorService.h"
#include "storage/Table.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || args[1] != QLatin1String("present"))
        return 2;
    Table presence;
    presence.setDirectory(args[2] + QStringLiteral("Tabelas"));
    presence.setTableName(QStringLiteral("TbOprLog"));
    presence.open();
    if (!OperatorService::takePresence(presence, args[3].toInt()))
        return 3;
    std::printf("held\n");
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
