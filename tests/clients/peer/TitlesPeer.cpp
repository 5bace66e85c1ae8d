// Another computer writing the field titles, for the tests.
//   titles_peer hold DATAROOT COMPANYDIR
//     takes the "TbTit" semaphore, prints "held", and a moment later appends
//     a title row straight into the file (C01_Tit "PEER") and gives the
//     semaphore back: a computer whose row lands while another one waits.
//   titles_peer save|edit DATAROOT COMPANYDIR TEXT on|off
//     with locking on or off (operator 2), reads the titles (edit: opens them
//     as the titles window does, claiming them when free), prints "ready" and
//     the stamp the row then holds, waits for a line on its input and saves
//     the titles with C01_Tit TEXT over what it read. Exit 0: written; 3:
//     another operator holds the row; 4: saved by another meanwhile.
#include "core/RecordLocking.h"
#include "clients/FieldTitles.h"
#include "core/Session.h"
#include "storage/DbError.h"
#include "storage/TableSession.h"
#include "pgstorage/PgEngine.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void enterCompany(const QStringList &args, bool locking)
{
    SessionValues &s = Session::values();
    s.ProgramDir = args[2];
    s.CompanyDir = s.CentralDir = args[3];
    s.CompanyCode = s.CentralCode = 1;
    s.OperatorCode = 2;
    s.LockingActive = locking;
}

int save(const QStringList &args)
{
    if (args[5] != QLatin1String("on") && args[5] != QLatin1String("off"))
        return 2;
    enterCompany(args, args[5] == QLatin1String("on"));
    FieldTitles::Titles titles;
    titles.text.insert(QStringLiteral("C01_Tit"), args[4]);
    try {
        const FieldTitles::Titles loaded =
            args[1] == QLatin1String("edit") ? FieldTitles::open(args[3]) : FieldTitles::read(args[3]);
        std::printf("ready %d\n", loaded.stamp);
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        switch (FieldTitles::save(args[3], titles, loaded)) {
        case FieldTitles::Saved::Written:
            return 0;
        case FieldTitles::Saved::Claimed:
            return 3;
        case FieldTitles::Saved::Changed:
            return 4;
        case FieldTitles::Saved::Busy:
            return 1;
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // On the server run the tables live where the test mounted the server:
    // its data root when it says so (REMETIX_TEST_MOUNT), else "/".
    if (const QString server = qEnvironmentVariable("REMETIX_TEST_SERVER"); !server.isEmpty())
        PgEngine::mount(qEnvironmentVariable("REMETIX_TEST_MOUNT", QStringLiteral("/")), server);
    if (args.size() == 6 && (args[1] == QLatin1String("save") || args[1] == QLatin1String("edit")))
        return save(args);
    if (args.size() != 4 || args[1] != QLatin1String("hold")) {
        std::fprintf(stderr, "usage: titles_peer hold DATAROOT COMPANYDIR\n"
                             "       titles_peer save|edit DATAROOT COMPANYDIR TEXT on|off\n");
        return 2;
    }
    enterCompany(args, true);
    if (!RecordLocking::lock({QStringLiteral("TbTit")}))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    QThread::msleep(1500);
    {
        const auto db = TableSession::open(args[3], {QStringLiteral("TbTit")});
        db->beginWrite();
        db->insert(QStringLiteral("TbTit"), {{QStringLiteral("C01_Tit"), QStringLiteral("PEER")}});
        db->commit();
    }
    RecordLocking::unlock({QStringLiteral("TbTit")});
    return 0;
}
