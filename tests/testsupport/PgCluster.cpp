/*
 * Starts a throwaway PostgreSQL cluster for tests. It finds the server binaries, makes a private
 * folder in /tmp named after this process's pid, runs initdb, then starts postgres listening only
 * on a Unix socket in that folder. It then connects an admin session to the postgres database, and
 * freshDatabase uses that session to create numbered databases. shared() keeps one cluster per
 * process and remembers its first failure, while own() hands the caller a separate cluster. stop()
 * ends the server and deletes the folder. Under root both programs run as nobody.
 */
#include "testsupport/PgCluster.h"

#include "pgstorage/PgConnection.h"
#include "storage/DbError.h"

#include <QCollator>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

namespace {

const char *const folderPrefix = "remetix-pg-";

QString serverBin()
{
    // REMETIX_PG_BIN overrides the search.
    if (const QString bin = qEnvironmentVariable("REMETIX_PG_BIN"); !bin.isEmpty())
        return bin;
    QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric comparison sorts "9" before "16", so the last entry is the highest version.
    std::sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) { return numeric.compare(a, b) < 0; });
    return versions.isEmpty() ? QString() : QStringLiteral("/usr/lib/postgresql/%1/bin").arg(versions.last());
}

// Under root, the user the server runs as.
struct Account
{
    // Set only when running as root and a "nobody" account exists; otherwise the child keeps this
    // process's user.
    bool change = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

Account serverAccount()
{
    Account account;
    if (::geteuid() != 0)
        return account;
    if (const passwd *pw = ::getpwnam("nobody")) {
        account.change = true;
        account.uid = pw->pw_uid;
        account.gid = pw->pw_gid;
    }
    return account;
}

// Starts program as the server's user with output to log; the child gets
// SIGQUIT (the server's immediate stop) when this process dies.
pid_t spawn(const QStringList &arguments, const QString &workDir, const QString &log)
{
    // These arrays keep the bytes alive that the argv pointers refer to through execv.
    std::vector<QByteArray> args;
    for (const QString &a : arguments)
        args.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // Everything the child needs is prepared before fork, so the child only makes system calls.
    const QByteArray dir = workDir.toLocal8Bit();
    const QByteArray logPath = log.toLocal8Bit();
    const Account account = serverAccount();
    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The log is opened in append mode, so initdb and the server write one shared log.
    const int out = ::open(logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
    }
    // Groups are dropped and the group set before setuid, since after giving up root those calls
    // would be refused. 126 means the child could not become that user or enter the folder.
    if (account.change && (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0))
        ::_exit(126);
    // After the change of user, which clears it.
    ::prctl(PR_SET_PDEATHSIG, SIGQUIT);
    if (::chdir(dir.constData()) != 0)
        ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
}

// Polls every 20 ms without blocking, filling status once the child exits, and returns false when
// timeoutMs passes first.
bool waitExit(pid_t pid, int timeoutMs, int *status)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        if (::waitpid(pid, status, WNOHANG) == pid)
            return true;
        QThread::msleep(20);
    }
    return false;
}

// Folders of earlier runs whose process is gone (a crash, a kill).
void removeStale()
{
    const QDir tmp(QStringLiteral("/tmp"));
    // Never through a link: anyone may put one in /tmp under that name.
    for (const QString &name :
         tmp.entryList({QLatin1String(folderPrefix) + QLatin1Char('*')}, QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        // A folder name remetix-pg-4321-ab12Cd gives owner 4321. ESRCH from kill with signal 0
        // means no such process exists.
        const pid_t owner = name.section(QLatin1Char('-'), 2, 2).toInt();
        if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH && !QFileInfo(tmp.filePath(name)).isSymLink())
            QDir(tmp.filePath(name)).removeRecursively();
    }
}

QString readLog(const QString &path)
{
    QFile f(path);
    // Only the log's last 2000 bytes go into error messages.
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll().right(2000)) : QString();
}

} // namespace

PgCluster *PgCluster::shared(QString *error)
{
    static std::unique_ptr<PgCluster> cluster;
    static QString failure;
    // A failed start is not retried: later calls get the same message and a null pointer.
    if (!cluster && failure.isEmpty()) {
        std::unique_ptr<PgCluster> made(new PgCluster);
        if (made->start(&failure))
            cluster = std::move(made);
    }
    *error = failure;
    return cluster.get();
}

bool PgCluster::start(QString *error)
{
    removeStale();
    const QString bin = serverBin();
    if (bin.isEmpty() || !QFileInfo::exists(bin + QStringLiteral("/postgres")))
        return *error = QStringLiteral("no PostgreSQL server binaries in /usr/lib/postgresql (scripts/setup installs them)"), false;
    // The pid in the name lets removeStale tell whether the owner is still alive.
    QByteArray pattern = QByteArrayLiteral("/tmp/") + folderPrefix + QByteArray::number(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return *error = QStringLiteral("cannot make a folder in /tmp"), false;
    dir_ = QString::fromLocal8Bit(pattern);
    const Account account = serverAccount();
    // Handed over so the server, running as nobody, can write its data and log there.
    if (account.change && ::chown(pattern.constData(), account.uid, account.gid) != 0)
        return *error = QStringLiteral("cannot hand %1 to nobody").arg(dir_), false;
    const QString data = dir_ + QStringLiteral("/data");
    const QString log = dir_ + QStringLiteral("/server.log");

    int status = 0;
    // Creates the data folder with superuser remetix, trust authentication, UTF8 and the C locale,
    // skipping disk syncs.
    const pid_t initdb = spawn({bin + QStringLiteral("/initdb"), QStringLiteral("-D"), data, QStringLiteral("-U"), QStringLiteral("remetix"),
                                QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
                               dir_, log);
    if (!waitExit(initdb, 120000, &status) || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return *error = QStringLiteral("initdb failed:\n") + readLog(log), false;

    return startServer(error);
}

bool PgCluster::startServer(QString *error)
{
    const QString data = dir_ + QStringLiteral("/data");
    const QString log = dir_ + QStringLiteral("/server.log");
    // Only the socket in the folder; durability does not matter for a
    // database thrown away at the end.
    server_ = spawn({serverBin() + QStringLiteral("/postgres"), QStringLiteral("-D"), data, QStringLiteral("-k"), dir_, QStringLiteral("-c"),
                     QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"), QStringLiteral("-c"),
                     QStringLiteral("synchronous_commit=off"), QStringLiteral("-c"), QStringLiteral("full_page_writes=off")},
                    dir_, log);
    QElapsedTimer timer;
    timer.start();
    int status = 0;
    // Connection attempts repeat every 50 ms until one succeeds. If the server process has already
    // exited, it is reaped and its log returned. After 60 seconds the last connection error is
    // reported.
    while (!admin_) {
        try {
            admin_ = std::make_unique<PgConnection>(address(QStringLiteral("postgres")));
        } catch (const DbError &e) {
            if (::waitpid(server_, &status, WNOHANG) == server_) {
                server_ = 0;
                return *error = QStringLiteral("the server stopped:\n") + readLog(log), false;
            }
            if (timer.elapsed() > 60000)
                return *error = QStringLiteral("the server did not answer: %1\n%2").arg(e.message(), readLog(log)), false;
            QThread::msleep(50);
        }
    }
    return true;
}

PgCluster::~PgCluster()
{
    stop();
}

std::unique_ptr<PgCluster> PgCluster::own(QString *error)
{
    std::unique_ptr<PgCluster> made(new PgCluster);
    if (!made->start(error))
        return nullptr;
    return made;
}

void PgCluster::stop()
{
    stopServer();
    if (!dir_.isEmpty())
        QDir(dir_).removeRecursively();
}

void PgCluster::stopServer()
{
    // The admin session closes before the server stops.
    admin_.reset();
    if (server_ > 0) {
        int status = 0;
        ::kill(server_, SIGINT); // fast shutdown: ends the sessions still open
        // Up to 30 seconds for the shutdown, then SIGKILL and a blocking wait to reap the process.
        if (!waitExit(server_, 30000, &status)) {
            ::kill(server_, SIGKILL);
            ::waitpid(server_, &status, 0);
        }
        server_ = 0;
    }
}

QString PgCluster::address(const QString &database) const
{
    // A host that is a folder makes libpq use the socket in that folder, and the port names that
    // socket, matching the server's default port.
    return QStringLiteral("host=%1 port=5432 user=remetix dbname=%2").arg(dir_, database);
}

QString PgCluster::freshDatabase()
{
    // Names run t1, t2 and so on for the life of this cluster.
    const QString name = QStringLiteral("t%1").arg(++databases_);
    // Ordered by the language, as an office's server would be: what must
    // compare byte by byte says so itself.
    admin_->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C' LOCALE_PROVIDER icu ICU_LOCALE 'pt-BR'")
                     .arg(name));
    return address(name);
}
