// remetix-bench all [--rows N] [--dir DIR] [--json]
// remetix-bench storage [--rows N] [--dir DIR] [--json]
// remetix-bench clients [--rows N] [--dir DIR] [--json]
// remetix-bench labels [--rows N] [--dir DIR] [--json]
// remetix-bench labels --sheet [--rows N] [--dir DIR] [--barcode]
// remetix-bench cep [--rows N] [--dir DIR] [--json]
// remetix-bench export [--rows N] [--dir DIR] [--json]
// remetix-bench paradox [--rows N] [--dir DIR] [--json]
// remetix-bench server [--server URL] [--rows N] [--dir DIR] [--json]
// remetix-bench crash [--server [URL]] [--rounds N] [--scenario NAME]... [--dir DIR] [--seed S] [--max-delay-ms M]
#include "AllBench.h"
#include "BenchSupport.h"
#include "CepBench.h"
#include "ClientsBench.h"
#include "CrashBench.h"
#include "CrashChild.h"
#include "ExportBench.h"
#include "LabelsBench.h"
#include "LabelsSheetBench.h"
#include "ParadoxBench.h"
#include "ServerBench.h"
#include "StorageBench.h"

#include "storage/DbError.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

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
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Sheets paint with Qt Gui's fonts, on the offscreen platform: no display needed.
    const bool sheets = LabelsSheetBench::wanted(args);
    if (sheets && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app(sheets ? new QGuiApplication(argc, argv) : new QCoreApplication(argc, argv));
    args = app->arguments();
    const QString command = args.value(1);
    // The benchmarks whose figures can be read as JSON (the crash benchmark
    // writes JSON only).
    if (QStringList{QStringLiteral("all"), QStringLiteral("storage"), QStringLiteral("clients"), QStringLiteral("cep"), QStringLiteral("export"),
                    QStringLiteral("labels"), QStringLiteral("paradox"), QStringLiteral("server")}
            .contains(command))
        args = BenchSupport::takeJsonOption(args);
    try {
        if (sheets)
            return LabelsSheetBench::main(args);
        if (command == QLatin1String("all"))
            return AllBench::main(args);
        if (command == QLatin1String("storage"))
            return storage(args);
        if (command == QLatin1String("clients"))
            return ClientsBench::main(args);
        if (command == QLatin1String("labels"))
            return LabelsBench::main(args);
        if (command == QLatin1String("cep"))
            return CepBench::main(args);
        if (command == QLatin1String("export"))
            return ExportBench::main(args);
        if (command == QLatin1String("crash"))
            return CrashBench::main(args);
        if (command == QLatin1String("paradox"))
            return ParadoxBench::main(args);
        if (command == QLatin1String("server"))
            return ServerBench::main(args);
        // The writers the crash benchmark starts and kills.
        if (command == QLatin1String("crash-child"))
            return CrashChild::run(args.mid(2));
    } catch (const DbError &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: remetix-bench all [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench storage [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench clients [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench labels [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench labels --sheet [--rows N] [--dir DIR] [--barcode]\n"
                         "       remetix-bench cep [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench export [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench paradox [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench server [--server URL] [--rows N] [--dir DIR] [--json]\n"
                         "       remetix-bench crash [--rounds N] [--scenario insert|restructure|restore|init|backup|restore-entries] [--dir DIR] [--seed S] "
                         "[--max-delay-ms M]\n"
                         "       remetix-bench crash --server [URL] [--rounds N] [--scenario insert|restructure|restore|init] [--dir DIR] [--seed S] "
                         "[--max-delay-ms M]\n");
    return 2;
}
