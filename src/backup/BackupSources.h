#pragma once

#include <QFileDevice>
#include <QStringList>

// What a backup may take from the data root, and how its archive is kept.
namespace BackupSources {

// The owner reads and writes the archive; the group and the others may read
// it only when every file it holds lets them (a backup of tables the others
// cannot read is no way round that).
QFileDevice::Permissions archivePermissions(const QStringList &paths);
QFileDevice::Permissions archivePermissions(const QString &root, const QStringList &relativePaths);

// ".<name>.<pid>.tmp/" beside target, which only this user may enter, for an
// archive that 7-Zip writes (its files get the umask's mode) until it is
// given its permissions and renamed over the target. Removed with its
// contents when the object goes; what a killed run of this pid left is
// removed first (a link there is removed, never followed).
class PrivateFolder
{
public:
    explicit PrivateFolder(const QString &target);
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder &) = delete;
    PrivateFolder &operator=(const PrivateFolder &) = delete;

    bool isValid() const { return made_; }
    QString path() const { return path_; }

private:
    QString path_;
    bool made_ = false;
};

// Tells the user which links were left out of the backup: a link's content
// belongs to some other place, which a backup of the data root must not copy.
void tellSkippedLinks(const QStringList &links);

} // namespace BackupSources
