// Another computer changing a client, for the tests.
//   clients_peer change CENTRALDIR CODE FIELD=VALUE...
//     changes the client from what is stored now, through the client store
//     as any program does; prints "changed" and ends with 0 when it was
//     written, else prints what stopped it and ends with 1.
#include "clients/ClientRecord.h"
#include "clients/ClientStore.h"
#include "storage/DbError.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5 || args[1] != QLatin1String("change")) {
        std::fprintf(stderr, "usage: clients_peer change CENTRALDIR CODE FIELD=VALUE...\n");
        return 2;
    }
    const int code = args[3].toInt();
    ClientRecord record;
    for (const QString &pair : args.mid(4)) {
        const qsizetype at = pair.indexOf(QLatin1Char('='));
        record.set(pair.left(at), pair.mid(at + 1));
    }
    record.normalise();
    try {
        ClientStore store(args[2]);
        const ClientStore::Outcome outcome = store.change(code, record, store.snapshot(code), {});
        if (outcome.result != ClientStore::Result::Written) {
            std::printf("refused %d\n", int(outcome.result));
            return 1;
        }
    } catch (const DbError &e) {
        std::printf("error %s\n", qPrintable(e.message()));
        return 1;
    }
    std::printf("changed\n");
    return 0;
}
