// Another computer writing the field titles, for the tests.
//   titles_peer hold DATAROOT COMPANYDIR
//     takes the "TbTit" semaphore, prints "held", and a moment later appends
//     a title row straight into the file (C01_Tit "PEER") and gives the
//     semaphore back: a computer whose row lands while another one waits.
#include "core/RecordLocking.h"
#include "core/Session.h"
#include "storage/SqlConnection.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || args[1] != QLatin1String("hold")) {
        std::fprintf(stderr, "usage: titles_peer hold DATAROOT COMPANYDIR\n");
        return 2;
    }
    SessionValues &s = Session::values();
    s.ProgramDir = args[2];
    s.CompanyDir = s.CentralDir = args[3];
    s.CompanyCode = s.CentralCode = 1;
    s.OperatorCode = 2;
    s.LockingActive = true;
    if (!RecordLocking::lock({QStringLiteral("TbTit")}))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    QThread::msleep(1500);
    {
        SqlConnection db(TableFile::path(args[3], QStringLiteral("TbTit")));
        db.exec(QStringLiteral("INSERT INTO \"TbTit\" (\"C01_Tit\") VALUES ('PEER')"));
    }
    RecordLocking::unlock({QStringLiteral("TbTit")});
    return 0;
}
