/*
 * Derives an archive's mode from the files it will hold, keeps a folder only the owner may enter
 * for the archiver's output, and warns about links left out. archivePermissions starts from owner
 * read-write plus group and other read, and drops each of those two read bits as soon as one
 * listed file lacks it; the root overload only joins the paths first. PrivateFolder clears what a
 * previous run with the same pid left at its path before making it, and isValid reports whether
 * mkdir succeeded.
 */
#include "backup/BackupSources.h"

#include "core/Messages.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

QFileDevice::Permissions BackupSources::archivePermissions(const QStringList &paths)
{
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    for (const QString &path : paths) {
        const QFileDevice::Permissions own = QFileInfo(path).permissions();
        // With files of modes 0644 and 0640, the result keeps ReadGroup and loses ReadOther.
        if (!own.testFlag(QFileDevice::ReadGroup))
            permissions &= ~QFileDevice::Permissions(QFileDevice::ReadGroup);
        if (!own.testFlag(QFileDevice::ReadOther))
            permissions &= ~QFileDevice::Permissions(QFileDevice::ReadOther);
    }
    return permissions;
}

QFileDevice::Permissions BackupSources::archivePermissions(const QString &root, const QStringList &relativePaths)
{
    QStringList paths;
    for (const QString &relative : relativePaths)
        paths << QDir(root).filePath(relative);
    return archivePermissions(paths);
}

BackupSources::PrivateFolder::PrivateFolder(const QString &target)
{
    const QFileInfo info(target);
    path_ = info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".%1.tmp").arg(::getpid());
    if (const QFileInfo left(path_); left.isSymLink() || !left.isDir())
        QFile::remove(path_);
    else
        QDir(path_).removeRecursively();
    made_ = QDir().mkdir(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

BackupSources::PrivateFolder::~PrivateFolder()
{
    if (made_)
        QDir(path_).removeRecursively();
}

void BackupSources::tellSkippedLinks(const QStringList &links)
{
    if (links.isEmpty())
        return;
    // Twenty paths are listed; with 25 links the last line reads "... e mais 5".
    constexpr qsizetype Shown = 20;
    QStringList lines = links.mid(0, Shown);
    if (links.size() > Shown)
        lines << QStringLiteral("... e mais %1").arg(links.size() - Shown);
    Messages::warning(QStringLiteral("Atalhos não copiados para o backup (o backup leva só os arquivos da pasta de dados):\r\n")
                      + lines.join(QStringLiteral("\r\n")));
}
