/*
 * Runs a private cupsd over a temporary folder and points both this process's libcups and its
 * child programs at it. start() lays out the folder, writes both configuration files and the
 * capture backend, launches the server, and polls until it answers. addQueue() shells out to
 * lpadmin, and run() reports a failing tool through error_. jobsDone() and waitUntilIdle() ask the
 * server through libcups. The destructor stops the server and restores CUPS_SERVER only when
 * start() got far enough to change it.
 */
#include "testsupport/PrivateCups.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cups/cups.h>

#include <csignal>
#include <sys/prctl.h>

namespace {

// True only when the file opens (truncated), every byte is written and the permissions are
// applied, so a partial write counts as failure.
bool writeFile(const QString &path, const QByteArray &text, QFile::Permissions permissions)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size() && f.setPermissions(permissions);
}

// The server's own programs, with one more backend: "capture:" adds each
// job, as the server hands it over, to the end of the file its address
// names. (The
// server writes "file:" addresses itself only through filters that the
// server package alone does not install.)
const char captureBackend[] = "#!/bin/sh\n"
                              "[ $# -eq 0 ] && exit 0\n"
                              "out=\"${DEVICE_URI#capture:}\"\n"
                              "if [ -n \"$6\" ]; then cat -- \"$6\" >> \"$out\"; else cat >> \"$out\"; fi\n";

} // namespace

PrivateCups::PrivateCups() = default;

PrivateCups::~PrivateCups()
{
    // Asks politely for up to ten seconds, then kills, so a hung server cannot outlive the object.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(10000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    // serving_ is set only after the environment was changed, so a start that failed earlier
    // leaves CUPS_SERVER alone.
    if (serving_) {
        // Drops libcups' own server choice so later lookups read the environment restored below.
        cupsSetServer(nullptr);
        if (hadServer_)
            qputenv("CUPS_SERVER", previousServer_);
        else
            qunsetenv("CUPS_SERVER");
    }
}

QString PrivateCups::socket() const { return dir_.filePath(QStringLiteral("cups.sock")); }

QString PrivateCups::output(const QString &name) const { return dir_.filePath(QStringLiteral("out/") + name); }

QByteArray PrivateCups::log() const
{
    QFile f(dir_.filePath(QStringLiteral("log/error_log")));
    // Empty until the server has written its log.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool PrivateCups::start()
{
    if (!dir_.isValid())
        return error_ = QStringLiteral("no temporary folder"), false;
    // A unix socket's path holds at most 107 bytes.
    if (QFile::encodeName(socket()).size() > 100)
        return error_ = QStringLiteral("socket path too long: ") + socket(), false;
    const QDir root(dir_.path());
    // The folders cups-files.conf names below, plus the outputs and the single backend folder.
    for (const char *sub : {"spool", "tmp", "log", "cache", "state", "out", "bin/backend"})
        root.mkpath(QString::fromLatin1(sub));
    // The jobs run as the server's unprivileged user: it must reach the
    // outputs.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                      | QFile::ReadOther | QFile::ExeOther;
    QFile::setPermissions(root.path(), open);
    // Every user may write here because the backend appends to these files as the server's user.
    QFile::setPermissions(root.filePath(QStringLiteral("out")), open | QFile::WriteGroup | QFile::WriteOther);
    // ServerBin points into the folder, so the server's own daemon, notifier and filter programs
    // are linked in beside the private backend folder.
    for (const char *sub : {"daemon", "notifier", "filter"})
        QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(sub), root.filePath(QStringLiteral("bin/") + QLatin1String(sub)));
    const QByteArray path = QFile::encodeName(root.path());
    // Listens only on the socket and lets anyone reaching it do anything, with no authentication.
    const QByteArray conf = "Listen " + QFile::encodeName(socket()) + "\n"
                            "LogLevel info\n"
                            "Browsing No\nWebInterface No\nDefaultAuthType None\n"
                            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Location /admin>\n  Order allow,deny\n  Allow all\n</Location>\n"
                            "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
    const QByteArray files = "ServerRoot " + path + "\nServerBin " + path + "/bin\nRequestRoot " + path + "/spool\nTempDir " + path
                             + "/tmp\nCacheDir " + path + "/cache\nStateDir " + path + "/state\nErrorLog " + path
                             + "/log/error_log\nAccessLog " + path + "/log/access_log\nPageLog " + path
                             + "/log/page_log\nFileDevice Yes\n";
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // The backend gets the execute bits of open so the server can run it.
    if (!writeFile(root.filePath(QStringLiteral("cupsd.conf")), conf, readable)
        || !writeFile(root.filePath(QStringLiteral("cups-files.conf")), files, readable)
        || !writeFile(root.filePath(QStringLiteral("bin/backend/capture")), captureBackend, open))
        return error_ = QStringLiteral("cannot write the configuration"), false;

    server_.setProgram(QStringLiteral("/usr/sbin/cupsd"));
    // -f keeps cupsd in the foreground so QProcess owns it; -c and -s name the two files written
    // above.
    server_.setArguments({QStringLiteral("-f"), QStringLiteral("-c"), root.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                          root.filePath(QStringLiteral("cups-files.conf"))});
    // Merged so the readAll when the server stops holds stdout and stderr together.
    server_.setProcessChannelMode(QProcess::MergedChannels);
    // Goes with this process, even when a crash skips the destructor.
    server_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    server_.start();
    if (!server_.waitForStarted(10000))
        return error_ = QStringLiteral("cupsd did not start: ") + server_.errorString(), false;

    // Kept apart from the value because qgetenv gives an empty array both for unset and for
    // set-but-empty.
    hadServer_ = qEnvironmentVariableIsSet("CUPS_SERVER");
    previousServer_ = qgetenv("CUPS_SERVER");
    // The environment reaches the programs this process starts; cupsSetServer takes effect in this
    // process's libcups, which has already read its settings.
    qputenv("CUPS_SERVER", QFile::encodeName(socket()));
    cupsSetServer(QFile::encodeName(socket()).constData());
    serving_ = true;
    // Polls every 50 ms for up to 15 s, failing at once if the server exits.
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        if (server_.state() == QProcess::NotRunning)
            return error_ = QStringLiteral("cupsd stopped: ") + QString::fromLocal8Bit(server_.readAll() + log()), false;
        if (QFile::exists(socket())) {
            ippDelete(cupsDoRequest(CUPS_HTTP_DEFAULT, ippNewRequest(IPP_OP_CUPS_GET_PRINTERS), "/"));
            // A fresh server with no queues may answer with a client error; any status below
            // internal error still proves it replied, while a refused connection keeps the loop
            // waiting.
            if (cupsLastError() < IPP_STATUS_ERROR_INTERNAL)
                return true;
        }
        QThread::msleep(50);
    }
    return error_ = QStringLiteral("cupsd did not answer: ") + QString::fromUtf8(cupsLastErrorString()), false;
}

bool PrivateCups::run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    // A timeout, crash or nonzero exit all fail, with the tool's merged output in error_.
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error_ = program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll());
        return false;
    }
    return true;
}

bool PrivateCups::addQueue(const QString &name)
{
    // A raw queue, enabled and accepting, whose device is capture:<folder>/out/<name>; the backend
    // strips "capture:" to get the file, so queue "A" appends to out/A.
    return run(QStringLiteral("/usr/sbin/lpadmin"), {QStringLiteral("-h"), socket(), QStringLiteral("-p"), name, QStringLiteral("-E"),
                                                     QStringLiteral("-v"), QStringLiteral("capture:") + output(name),
                                                     QStringLiteral("-m"), QStringLiteral("raw")});
}

int PrivateCups::jobsDone(const QString &queue)
{
    cups_job_t *jobs = nullptr;
    // A negative result reaches the caller as is, while the free below is given zero.
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.toUtf8().constData(), 0, CUPS_WHICHJOBS_COMPLETED);
    cupsFreeJobs(qMax(0, count), jobs);
    return count;
}

bool PrivateCups::waitUntilIdle(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        cups_job_t *jobs = nullptr;
        // A null queue asks about every queue; a negative answer is not zero, so the loop keeps
        // waiting.
        const int active = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, nullptr, 0, CUPS_WHICHJOBS_ACTIVE);
        cupsFreeJobs(qMax(0, active), jobs);
        if (active == 0)
            return true;
        QThread::msleep(50);
    }
    error_ = QStringLiteral("jobs still active");
    return false;
}
