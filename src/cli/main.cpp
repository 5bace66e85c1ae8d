#include "CliCommand.h"

#include "core/Messages.h"
#include "core/ProgressText.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int usage()
{
    Cli::err(QStringLiteral("uso: remetix-cli [--exe-dir DIR] COMANDO ..."));
    for (const CliCommand::Entry &entry : CliCommand::all())
        Cli::err(QStringLiteral("  ") + entry.usage);
    return 1;
}

// The command named on the command line, before Qt reads it.
const CliCommand::Entry *commandOf(int argc, char *argv[])
{
    int at = 1;
    if (at < argc && std::strcmp(argv[at], "--exe-dir") == 0)
        at += 2;
    return at < argc ? CliCommand::find(QString::fromLocal8Bit(argv[at])) : nullptr;
}

QtMessageHandler qtHandler = nullptr;

// Qt's notice that the session names no runtime folder (usual on a server or
// under cron) says nothing a person running a command can act on.
void quietRuntimeNotice(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (qtHandler)
        qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

std::unique_ptr<QCoreApplication> application(int &argc, char *argv[])
{
    const CliCommand::Entry *command = commandOf(argc, argv);
    if (!command || command->needs != CliCommand::Needs::Painting)
        return std::make_unique<QCoreApplication>(argc, argv);
    // Painting and fonts without a screen, whatever the session says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qtHandler = qInstallMessageHandler(quietRuntimeNotice);
    return std::make_unique<QGuiApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
    const std::unique_ptr<QCoreApplication> app = application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Remetix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(REMETIX_VERSION));

    // No dialog on the command line: texts go to stderr, progress to stdout.
    StderrMessageService messages;
    ScopedSeam<MessageService> messageSeam(messages);
    StdoutProgressTarget progress;
    ScopedSeam<ProgressTarget> progressSeam(progress);

    QStringList arguments = QCoreApplication::arguments().mid(1);
    CliContext context;
    context.exeDir = QCoreApplication::applicationDirPath();
    QString exeDir;
    if (Cli::takeOption(arguments, QStringLiteral("--exe-dir"), &exeDir))
        context.exeDir = QDir(exeDir).absolutePath();
    if (arguments.isEmpty())
        return usage();
    const CliCommand::Entry *command = CliCommand::find(arguments.takeFirst());
    if (!command)
        return usage();
    return command->handler(context, arguments);
}
