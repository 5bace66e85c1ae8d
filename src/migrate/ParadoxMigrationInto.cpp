// Into an existing installation: the new tables are built as for a new one,
// in a folder of this run inside the data root (on a server installation, as
// table files in the program's own temporary folder), then swapped for the
// installation's all in one step (on a server, in one server transaction).
#include "ParadoxMigration.h"
#include "OldBackup.h"

#include "backup/BackupError.h"
#include "backup/Backup.h"
#include "backup/RestoreSwap.h"
#include "backup/ServerBackup.h"
#include "core/InstallationBuilder.h"
#include "core/RunningCopies.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <memory>
#include <optional>

namespace {

const QString kWorkPrefix = QStringLiteral(".Tabelas.migrar-");

// This run's folder, locked while the run lives, so the next run removes the
// folders of runs that were killed and no other.
class WorkFolder
{
public:
    explicit WorkFolder(const QString &root)
    {
        const QDir dir(root);
        for (const QString &name : dir.entryList({kWorkPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const int fd = ::open(QFile::encodeName(dir.filePath(name)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
                QDir(dir.filePath(name)).removeRecursively();
            if (fd >= 0)
                ::close(fd);
        }
        path_ = root + kWorkPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/');
        QDir(path_).removeRecursively();
        if (!QDir().mkpath(path_) || !QFile::setPermissions(path_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return;
        fd_ = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Shared, as the builder's own lock on the folder it builds in.
        if (fd_ >= 0 && ::flock(fd_, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~WorkFolder()
    {
        QDir(path_).removeRecursively();
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool valid() const { return fd_ >= 0; }
    QString path() const { return path_; }

private:
    QString path_;
    int fd_ = -1;
};

} // namespace

int ParadoxMigration::intoExisting(const QString &root)
{
    const QString tabelas = PathCase::withSeparator(PathCase::resolve(root, QStringLiteral("Tabelas")));
    if (!TableFile::exists(tabelas, QStringLiteral("TbStr"))) {
        err_(QString::fromUtf8("Não há instalação em %1 para --into-existing; nada foi migrado.").arg(root));
        return 1;
    }
    // A server installation keeps nothing in its data root folder.
    const bool onServer = ServerBackup::isServer(tabelas);
    QString workBase = root;
    if (onServer) {
        workBase = PathCase::withSeparator(TBackupFile().temporaryFolder());
        QDir().mkpath(workBase);
    }
    const WorkFolder work(workBase);
    std::optional<ServerBackup::FilesFolder> files;
    if (onServer)
        files.emplace(work.path());
    if (!work.valid()) {
        err_(QString::fromUtf8("Não foi possível criar o diretório de trabalho %1; nada foi migrado.").arg(work.path()));
        return 1;
    }
    QString error;
    if (!InstallationBuilder::build(work.path(), &error, guardedFill())) {
        err_(error);
        return 1;
    }
    // Every folder whose tables are replaced is closed to the running copies
    // while the swap runs; one that holds it open refuses the migration.
    QStringList folders{tabelas};
    QList<RestoreSwap::Item> items;
    const QString built = work.path() + QStringLiteral("Tabelas/");
    for (const QString &copied : std::as_const(totals_.copied)) {
        const QString company = copied.contains(QLatin1Char('/')) ? copied.section(QLatin1Char('/'), 0, 0) : QString();
        const QString dir = company.isEmpty() ? tabelas : PathCase::withSeparator(PathCase::resolve(tabelas, company));
        if (!company.isEmpty() && !folders.contains(dir)) {
            if (!onServer && !QDir().mkpath(dir)) {
                err_(QString::fromUtf8("Não foi possível criar o diretório %1; nada foi migrado.").arg(dir));
                return 1;
            }
            folders << dir;
        }
        const QString name = copied.section(QLatin1Char('/'), -1);
        items.append({built + copied, TableFile::path(dir, QFileInfo(name).completeBaseName()), QDateTime()});
    }
    std::vector<std::unique_ptr<ReplacementGate>> gates;
    for (const QString &folder : std::as_const(folders)) {
        gates.push_back(std::make_unique<ReplacementGate>());
        const int others = gates.back()->close(folder, &error);
        if (others < 0) {
            err_(error);
            return 1;
        }
        if (others > 0) {
            err_(others == 1 ? QString::fromUtf8("Há 1 computador com o sistema aberto em %1; feche-o e tente de novo. Nada foi migrado.")
                                   .arg(folder)
                             : QString::fromUtf8("Há %1 computadores com o sistema aberto em %2; feche-os e tente de novo. Nada foi migrado.")
                                   .arg(others)
                                   .arg(folder));
            return 1;
        }
    }
    const RestoreSwap::Progress progress = [&](int step, int steps) {
        err_(QString::fromUtf8("Substituindo as tabelas: %1 de %2").arg(step + 1).arg(steps));
    };
    try {
        if (onServer)
            ServerBackup::place(root, items, OldBackup::freeBytes, progress);
        else
            RestoreSwap::run(root, items, OldBackup::freeBytes, progress);
    } catch (const BackupError &e) {
        err_(e.text() + QString::fromUtf8("; as tabelas da instalação ficaram como estavam."));
        return 1;
    } catch (const DbError &e) {
        err_(e.message() + QString::fromUtf8("; as tabelas da instalação ficaram como estavam."));
        return 1;
    }
    return totals_.refused || !totals_.damaged.isEmpty() ? 1 : 0;
}
