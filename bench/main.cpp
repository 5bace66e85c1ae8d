// remetix-bench storage [--rows N] [--dir DIR]
// remetix-bench clients [--rows N] [--dir DIR]
// remetix-bench labels [--rows N] [--dir DIR]
// remetix-bench cep [--rows N] [--dir DIR]
// remetix-bench crash [--rounds N] [--scenario NAME]... [--dir DIR] [--seed S] [--max-delay-ms M]
#include "CepBench.h"
#include "BenchSupport.h"
#include "ClientsBench.h"
#include "CrashBench.h"
#include "CrashChild.h"
#include "LabelsBench.h"
#include "StorageBench.h"

#include "storage/DbError.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>

namespace {

int storage(const QStringList &args)
{
    BenchSupport::RowsAndDir options;
    if (!BenchSupport::parseRowsAndDir(args, "storage", 100000, 1, &options))
        return 2;
    QTemporaryDir scratch;
    return StorageBench(options.dir.isEmpty() ? scratch.path() : options.dir, int(options.rows)).run();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString command = args.value(1);
    try {
        if (command == QLatin1String("storage"))
            return storage(args);
        if (command == QLatin1String("clients"))
            return ClientsBench::main(args);
        if (command == QLatin1String("labels"))
            return LabelsBench::main(args);
        if (command == QLatin1String("cep"))
            return CepBench::main(args);
        if (command == QLatin1String("crash"))
            return CrashBench::main(args);
        // The writers the crash benchmark starts and kills.
        if (command == QLatin1String("crash-child"))
            return CrashChild::run(args.mid(2));
    } catch (const DbError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: remetix-bench storage [--rows N] [--dir DIR]\n"
                         "       remetix-bench clients [--rows N] [--dir DIR]\n"
                         "       remetix-bench labels [--rows N] [--dir DIR]\n"
                         "       remetix-bench cep [--rows N] [--dir DIR]\n"
                         "       remetix-bench crash [--rounds N] [--scenario insert|restructure|restore|init|backup|restore-entries] [--dir DIR] [--seed S] "
                         "[--max-delay-ms M]\n");
    return 2;
}
