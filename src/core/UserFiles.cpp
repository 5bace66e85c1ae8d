/*
 * Works out where the program writes its per-user files and makes the private folders they need.
 * forProgram() picks the layout once, from whether the program's folder is writable (unless
 * REMETIX_USER_FILES=1), and fills in every path. The other methods read those paths. The ones
 * that create folders check each folder with lstat and refuse a link, a folder owned by another
 * user, or one open to group or others. The running...() helpers rebuild the whole value from
 * Session ExeDir on every call.
 */
#include "core/UserFiles.h"

#include "core/Session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Appends "/" only when missing: "/a" becomes "/a/", and "/a/" is unchanged.
QString withSeparator(const QString &dir) { return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/'); }

// An XDG folder from the environment; a relative one is ignored, as the
// platform's rules say.
QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    // An empty or relative value falls back below home: XDG_CONFIG_HOME="cfg" gives
    // "<home>/.config/".
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return withSeparator(value);
    return withSeparator(QDir::homePath()) + fallbackBelowHome;
}

enum class Kind { Missing, Private, Refused };

// A folder only this user may enter and write: a real folder (a link is not
// followed), owned by the user, nobody else with any right on it.
Kind privateFolder(const QString &dir)
{
    struct stat st {};
    // lstat reports a link as itself, not its target. Only ENOENT counts as missing; any other
    // failure, such as a permission error, refuses the folder.
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Refused;
    // Any bit in 077 means group or others hold a right: 0700 passes and 0750 is refused.
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
        return Kind::Refused;
    return Kind::Private;
}

// dir (no trailing separator) made 0700 when missing; true when it is then private.
bool makePrivate(const QString &dir)
{
    Kind kind = privateFolder(dir);
    if (kind == Kind::Missing) {
        // Parents are made by mkpath with default modes, and only the last folder gets 0700. The
        // mkdir result is not used; the second check alone decides, so a folder made by someone
        // else in between is judged like any other.
        QDir().mkpath(QFileInfo(dir).path());
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
        kind = privateFolder(dir);
    }
    return kind == Kind::Private;
}

bool isLink(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QString noSeparator(QString dir)
{
    // Stops at one character so "/" stays "/"; "/a//" becomes "/a".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

} // namespace

UserFiles UserFiles::forProgram(const QString &exeDir, const QString &baseName)
{
    UserFiles f;
    f.exeDir_ = withSeparator(exeDir);
    f.base_ = baseName;
    const bool forced = qEnvironmentVariable("REMETIX_USER_FILES") == QLatin1String("1");
    const bool writable = ::access(QFile::encodeName(f.exeDir_).constData(), W_OK) == 0;
    // Beside the program, the config, settings and reports paths all sit in exeDir, and
    // computerConfig_ stays empty.
    if (!forced && writable) {
        f.layout_ = Layout::BesideTheProgram;
        f.configFile_ = f.exeDir_ + baseName + QStringLiteral(".ini");
        f.settingsDir_ = f.exeDir_;
        f.reportsDir_ = f.exeDir_;
        return f;
    }
    f.layout_ = Layout::PerUser;
    const QString configDir = xdgFolder("XDG_CONFIG_HOME", QStringLiteral(".config/")) + baseName + QLatin1Char('/');
    f.configFile_ = configDir + baseName + QStringLiteral(".ini");
    f.settingsDir_ = configDir;
    f.reportsDir_ = xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share/")) + baseName + QLatin1Char('/');
    const QString computer = qEnvironmentVariable("REMETIX_COMPUTER_CONFIG");
    // With no override and base "remetix", the computer's defaults are "/etc/remetix/remetix.ini".
    f.computerConfig_ = !computer.isEmpty() ? computer
                                            : QStringLiteral("/etc/") + baseName + QLatin1Char('/') + baseName + QStringLiteral(".ini");
    return f;
}

QString UserFiles::serverDataDir(const QString &address, QString *error) const
{
    // Readable enough to be found by hand, and told apart by a digest: two
    // addresses that read alike once cleaned never share a folder.
    QString name;
    // Only the first 40 characters are kept readable, and each character that is not an ASCII
    // letter or digit becomes "_": "db.host:5432" becomes "db_host_5432". Then "-" and the first
    // 12 hex digits of the SHA-256 of the whole address are added, so addresses alike within 40
    // characters still differ.
    for (const QChar c : address.left(40))
        name += c.isLetterOrNumber() && c.unicode() < 128 ? c : QLatin1Char('_');
    name += QLatin1Char('-')
            + QString::fromLatin1(QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha256).toHex().left(12));
    const QString base = xdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state/")) + base_;
    // Levels are checked from the base downward. The first refusal stops the loop, so nothing is
    // made below a refused folder.
    for (const QString &dir : {base, base + QStringLiteral("/servidores"), base + QStringLiteral("/servidores/") + name}) {
        if (!makePrivate(dir)) {
            if (error)
                *error = QString::fromUtf8("A pasta %1 não pôde ser criada, ou é um atalho, de outro usuário ou aberta a "
                                           "outros; informe --data-root.")
                             .arg(dir);
            return {};
        }
    }
    return withSeparator(base + QStringLiteral("/servidores/") + name);
}

QString UserFiles::layoutName() const
{
    return layout_ == Layout::BesideTheProgram ? QStringLiteral("junto ao programa") : QStringLiteral("por usuário");
}

QString UserFiles::tempDir(QString *error) const
{
    if (layout_ == Layout::BesideTheProgram) {
        // Beside the program there is no owner or mode check, and the path is returned as built.
        const QString dir = exeDir_ + QStringLiteral("Temp/");
        QDir().mkpath(dir);
        return dir;
    }
    // The runtime folder is the user's own only when it says so itself:
    // another user's or a shared one would let others plant the lock files.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // The separator is stripped before lstat, because a trailing "/" would make lstat follow a
    // link to a folder.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && privateFolder(noSeparator(runtime)) == Kind::Private) {
        const QString dir = withSeparator(runtime) + base_;
        if (makePrivate(dir))
            return dir + QLatin1Char('/');
    }
    // The cache folder is the last choice, and the error names this folder.
    const QString dir = xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache/")) + base_;
    if (makePrivate(dir))
        return dir + QLatin1Char('/');
    if (error)
        *error = QString::fromUtf8("A pasta de arquivos temporários %1 não pôde ser criada, é um atalho, "
                                   "pertence a outro usuário ou aceita gravação de outros.")
                     .arg(dir);
    return {};
}

bool UserFiles::configIsLink() const
{
    return isLink(configFile_) || isLink(noSeparator(settingsDir_));
}

bool UserFiles::makeConfigDir(QString *error) const
{
    const QString dir = noSeparator(settingsDir_);
    // In the per-user layout, a link is refused outright. An existing folder that fails the
    // privacy test is still accepted as made.
    const bool made = layout_ == Layout::BesideTheProgram ? QDir().mkpath(dir) : !isLink(dir) && (makePrivate(dir) || QFileInfo(dir).isDir());
    if (!made && error)
        *error = QString::fromUtf8("Não foi possível criar a pasta de configuração %1.").arg(dir);
    // A link at the file or its folder makes the result false even when the folder was made, and
    // no error text is set for it.
    return made && !configIsLink();
}

namespace {

UserFiles running()
{
    const QString exeDir = Session::values().ExeDir;
    // An empty ExeDir (before it is set at start) falls back to the executable's own folder.
    return UserFiles::forProgram(exeDir.isEmpty() ? QCoreApplication::applicationDirPath() : exeDir);
}

} // namespace

QString UserFiles::runningSettingsDir() { return running().settingsDir(); }

QString UserFiles::runningReportsDir() { return running().reportsDir(); }

QString UserFiles::runningTempDir() { return running().tempDir(); }

QString UserFiles::shippedFolder(const QString &name)
{
    const QDir programDir(QCoreApplication::applicationDirPath());
    if (programDir.exists(name))
        return programDir.absoluteFilePath(name);
    // The fallback is cleaned: an executable in "/usr/bin" and name "bitmaps" give
    // "/usr/share/remetix/bitmaps".
    return QDir::cleanPath(programDir.absoluteFilePath(QStringLiteral("../share/remetix/") + name));
}
