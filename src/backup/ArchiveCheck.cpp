/*
 * Checks a 7-Zip archive's listing before a restore takes anything out of it: entries stops at the
 * first entry with a bad name, a link or a special file, and sizes adds up the stated sizes of the
 * taken entries against a cap and each folder's free room.
 */
#include "backup/ArchiveCheck.h"

#include "backup/ArchiveName.h"

#include <QLocale>

namespace {

// Divides by 1024², with one decimal in Brazilian format, e.g. 1572864 gives "1,5 MB".
QString megabytes(qint64 bytes)
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil).toString(double(bytes) / (1024 * 1024), 'f', 1) + QStringLiteral(" MB");
}

} // namespace

QString ArchiveCheck::entries(const QList<SevenZipListing::Entry> &entries)
{
    for (const SevenZipListing::Entry &e : entries) {
        if (!ArchiveName::problem(e.path).isEmpty())
            return ArchiveName::refusal(e.path);
        if (e.link)
            return QStringLiteral("Arquivo do backup é um atalho para outro arquivo: ") + e.path;
        if (e.special)
            return QStringLiteral("Arquivo do backup não é um arquivo comum: ") + e.path;
    }
    return {};
}

QString ArchiveCheck::sizes(const QList<SevenZipListing::Entry> &taken, qint64 limit, const QStringList &folders,
                            const FreeSpace &freeSpace)
{
    qint64 total = 0;
    for (const SevenZipListing::Entry &e : taken) {
        if (e.size < 0)
            return QStringLiteral("O backup não informa o tamanho de: ") + e.path;
        // Comparing with limit - total cannot overflow, unlike total + size. With limit 100, total
        // 90 and size 20, the entry is refused because 20 > 10.
        if (e.size > limit - total)
            return QStringLiteral("O backup descompactado passaria de %1 (em %2): não é um backup destes dados.")
                .arg(megabytes(limit), e.path);
        total += e.size;
    }
    for (const QString &folder : folders)
        if (const qint64 room = freeSpace(folder); room >= 0 && room < total)
            return QStringLiteral("Não há espaço para restaurar o backup em %1: são necessários %2, há %3 livres.")
                .arg(folder, megabytes(total), megabytes(room));
    return {};
}
