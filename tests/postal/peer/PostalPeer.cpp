// Another computer using the postal table, for the tests.
//   postal_peer lookup TABELAS CEP
//     prints the street of CEP ("-" when there is none) and ends; a failure
//     is told on stderr and ends with 1.
//   postal_peer browse TABELAS
//     reads the table in code order as a list window does, prints "reading"
//     once the first row is in and keeps the rest unread until its input
//     closes.
#include "postal/PostalEntry.h"
#include "storage/DbError.h"
#include "storage/Query.h"
#include "testsupport/TestEngine.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestEngine::mountFromEnvironment();
    const QStringList args = app.arguments();
    try {
        if (args.size() == 4 && args[1] == QLatin1String("lookup")) {
            const std::optional<PostalEntry> found = PostalLookup::find(args[2], args[3]);
            std::printf("%s\n", found ? found->desc.toUtf8().constData() : "-");
            return 0;
        }
        if (args.size() == 3 && args[1] == QLatin1String("browse")) {
            Query query;
            query.setDirectory(args[2]);
            query.setSql(QStringLiteral("SELECT * FROM Cep ORDER BY cep"));
            query.open();
            std::printf("reading\n");
            std::fflush(stdout);
            std::string line;
            while (std::getline(std::cin, line)) {
            }
            return 0;
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 2;
}
