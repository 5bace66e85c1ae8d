// Another computer, for the tests. It runs on the system clock, so its
// pauses between lock attempts are real ones.
//   core_peer hold DIR TABLE FIELD VALUE
//     holds a record in edit; prints "held" once it is taken; then reads
//     "set FIELD INT" and "post" lines, and cancels when its input closes.
//   core_peer semaphore PROGRAMDIR OPERATOR COMPANY TABLE
//     logs OPERATOR in (its presence record held in edit; 0 runs as the
//     command line does, without an operator), takes the
//     semaphore lock of TABLE with COMPANY as working company, prints "held"
//     and keeps both until its input closes.
//   core_peer inserts PROGRAMDIR OPERATOR COMPANY COUNT
//     logs OPERATOR in when it can (0 runs as the command line does, without
//     an operator), prints "ready", waits for a line, then COUNT times: locks
//     TBCLI, reads the highest cod_cli of the company's TbCli, appends it + 1,
//     posts and unlocks. Prints "done" and ends with 0 when every insert went
//     in; a refused lock or a failed insert is told on stderr and ends with 1.
//   core_peer start PROGRAMPATH
//     starts as the program does, single-copy guard included, prints
//     "started" and holds it until its input closes. A refused start is told
//     on stderr and ends with 1.
//   core_peer open PROGRAMPATH
//     starts as the program does at its password window (the installation
//     beside PROGRAMPATH, the global tables opened), prints "ready" and stays
//     so until its input closes, then ends in order. A refused start is told
//     on stderr and ends with 1.
#include "core/Installation.h"
#include "core/OperatorService.h"
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/Table.h"
#include "testsupport/TestEngine.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void startSession(const QString &programDir, int operatorCode, int company)
{
    SessionValues &session = Session::values();
    session.ProgramDir = programDir;
    session.OperatorCode = operatorCode;
    session.CompanyCode = session.CentralCode = company;
    session.CompanyDir = session.CentralDir = programDir + QStringLiteral("Tabelas/%1").arg(company, 3, 10, QLatin1Char('0'));
    session.LockingActive = true;
}

// The presence record of the operator held in edit, as a logged-in program
// holds it; null when another copy of the same operator holds it already.
std::unique_ptr<Table> logIn(const QString &programDir, int operatorCode)
{
    auto presence = std::make_unique<Table>();
    presence->setDirectory(programDir + QStringLiteral("Tabelas"));
    presence->setTableName(QStringLiteral("TbOprLog"));
    presence->open();
    try {
        if (!OperatorService::takePresence(*presence, operatorCode))
            return nullptr;
    } catch (const DbError &) {
        return nullptr;
    }
    return presence;
}

void waitForInputEnd()
{
    std::string line;
    while (std::getline(std::cin, line)) {
    }
}

int inserts(const QStringList &args)
{
    const int operatorCode = args[3].toInt();
    startSession(args[2], operatorCode, args[4].toInt());
    std::unique_ptr<Table> presence;
    if (operatorCode > 0)
        presence = logIn(args[2], operatorCode);
    std::printf("ready\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    const int count = args[5].toInt();
    for (int i = 0; i < count; ++i) {
        if (!RecordLocking::lock({QStringLiteral("TbCli")})) {
            std::fprintf(stderr, "lock refused at insert %d\n", i + 1);
            return 1;
        }
        try {
            Table clients;
            clients.setDirectory(Session::values().CompanyDir);
            clients.setTableName(QStringLiteral("TbCli"));
            clients.setIndexFieldNames(QStringLiteral("cod_cli"));
            clients.open();
            clients.last();
            const qlonglong next = (clients.isEmpty() ? 0 : clients.asInt(QStringLiteral("cod_cli"))) + 1;
            // A moment of the window's own work between reading the code and
            // posting, as when the user fills the record in.
            QThread::msleep(2);
            clients.append();
            clients.setValue(QStringLiteral("cod_cli"), next);
            clients.setValue(QStringLiteral("nom_cli"), QStringLiteral("CLIENTE %1").arg(next));
            clients.post();
            clients.flush();
        } catch (const DbError &e) {
            RecordLocking::unlock({QStringLiteral("TbCli")});
            std::fprintf(stderr, "insert %d: %s\n", i + 1, e.what());
            return 1;
        }
        RecordLocking::unlock({QStringLiteral("TbCli")});
    }
    std::printf("done\n");
    std::fflush(stdout);
    return 0;
}

int openAtLogin(const QString &programPath)
{
    Installation installation(programPath);
    // Its own private directory, so several peers run beside one another.
    installation.setCompanion(QStringLiteral("core_peer-%1").arg(QCoreApplication::applicationPid()));
    if (!installation.start())
        return 1;
    int code = 1;
    {
        TTabPadroes global;
        if (global.create()) {
            std::printf("ready\n");
            std::fflush(stdout);
            waitForInputEnd();
            code = 0;
        }
    }
    installation.finish();
    return code;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestEngine::mountFromEnvironment();
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("start")) {
        Installation installation(args[2]);
        if (!installation.start())
            return 1;
        std::printf("started\n");
        std::fflush(stdout);
        waitForInputEnd();
        installation.finish();
        return 0;
    }
    if (args.size() == 3 && args[1] == QLatin1String("open"))
        return openAtLogin(args[2]);
    if (args.size() == 6 && args[1] == QLatin1String("inserts"))
        return inserts(args);
    if (args.size() == 6 && args[1] == QLatin1String("semaphore")) {
        startSession(args[2], args[3].toInt(), args[4].toInt());
        std::unique_ptr<Table> presence;
        if (Session::values().OperatorCode > 0)
            presence = logIn(args[2], Session::values().OperatorCode);
        if (!RecordLocking::lock({args[5]}))
            return 4;
        std::printf("held\n");
        std::fflush(stdout);
        waitForInputEnd();
        return 0;
    }
    if (args.size() != 6 || args[1] != QLatin1String("hold"))
        return 2;
    try {
        Table table;
        table.setDirectory(args[2]);
        table.setTableName(args[3]);
        table.open();
        if (!table.locate(args[4], {args[5]}))
            return 3;
        table.edit();
        std::printf("held\n");
        std::fflush(stdout);
        std::string line;
        while (std::getline(std::cin, line)) {
            const QStringList words = QString::fromStdString(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (words.size() == 3 && words[0] == QLatin1String("set"))
                table.setValue(words[1], words[2].toInt());
            else if (words.size() == 1 && words[0] == QLatin1String("post")) {
                table.post();
                return 0;
            }
        }
        table.cancel();
        return 0;
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
