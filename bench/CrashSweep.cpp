/*
 * Checks a data root the way a fresh process would meet it after a writer was killed. Each entry
 * under the root is sorted by its name: ".estranho" files are set aside, names matching a scratch
 * pattern become leftovers, and ".db" files become tables. Each table goes through three steps in
 * order: its definition is read, its integrity is checked, and then walk opens it through the
 * Table cursor for a record count and a row digest. Leftovers are checked again only after every
 * table was opened, so a journal that an opening consumed is dropped from the list. CrashFiles
 * holds the copy and read helpers the scenarios use to reset and compare files.
 */
#include "CrashSweep.h"

#include "storage/DbError.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Names a write makes for itself and must not leave behind once the next
// process has opened the tables (or the operation ran again).
const char *const scratchPatterns[] = {"*.tmp", "*.tmp.*", "*-journal", "*.rxpart", "*.part", "*.partial", "*.new", "*-wal", "*-shm",
                                       "*tmp*", "*temp*"};

// Each pattern is compiled on every call and matched case-insensitively against the whole name:
// "*.tmp" matches "a.tmp" but not "a.tmp.bak".
bool matchesAny(const QString &name, const char *const *patterns, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(QLatin1String(patterns[i])),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch())
            return true;
    }
    return false;
}

} // namespace

CrashSweep CrashSweep::of(const QString &root, const QStringList &extraScratch)
{
    CrashSweep sweep;
    const QDir base(root);
    QStringList tableFiles;
    // Directories are visited as well, so a scratch folder is reported as a leftover with a
    // trailing "/"; only regular files ending in ".db" count as tables.
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = it.fileName();
        const QString relative = base.relativeFilePath(path);
        // Set-aside is tested first, so a ".estranho" file whose name also fits a scratch pattern
        // is not a leftover.
        if (name.contains(QLatin1String(".estranho"), Qt::CaseInsensitive))
            sweep.setAside << relative;
        else if (matchesAny(name, scratchPatterns, std::size(scratchPatterns)))
            sweep.leftovers << relative + (it.fileInfo().isDir() ? QStringLiteral("/") : QString());
        else if (it.fileInfo().isFile() && name.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
            tableFiles << path;
    }
    for (const QString &folder : extraScratch) {
        // Every file under these folders is a leftover, recorded by the path the iterator yields
        // rather than relative to root.
        QDirIterator left(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (left.hasNext())
            sweep.leftovers << left.next();
    }
    tableFiles.sort();
    for (const QString &path : tableFiles) {
        ++sweep.tables;
        const QString relative = base.relativeFilePath(path);
        // First as the structure check looks at a file before anyone opens it.
        try {
            TableFile::readDefinition(path);
        } catch (const DbError &e) {
            sweep.unopenable << relative + QStringLiteral(": ") + e.message().section(QLatin1Char('\n'), 0, 0);
            continue;
        }
        const QStringList findings = TableFile::integrityCheck(path);
        if (!findings.isEmpty()) {
            sweep.damaged << relative + QStringLiteral(": ") + findings.first();
            continue;
        }
        try {
            QByteArray digest;
            // The table name is the file's complete base name: "Tabelas/001/TbCli.db" gives the
            // folder "Tabelas/001" and the name "TbCli".
            sweep.rows.insert(relative.toLower(), walk(QFileInfo(path).path(), QFileInfo(path).completeBaseName(), &digest));
            sweep.digests.insert(relative.toLower(), digest);
        } catch (const DbError &e) {
            sweep.unopenable << relative + QStringLiteral(": ") + e.message().section(QLatin1Char('\n'), 0, 0);
        }
    }
    // Journals are judged after the tables were opened: a hot journal the
    // next opening rolls back is no leftover, one that stays is.
    QStringList still;
    // Paths from extraScratch are checked as they stand; relative ones are checked under root,
    // with a directory's trailing "/" chopped off first.
    for (const QString &relative : std::as_const(sweep.leftovers))
        if (QFileInfo::exists(QDir::isAbsolutePath(relative) ? relative : base.filePath(relative.chopped(relative.endsWith(QLatin1Char('/')) ? 1 : 0))))
            still << relative;
    sweep.leftovers = still;
    return sweep;
}

int CrashSweep::walk(const QString &dir, const QString &name, QByteArray *digest)
{
    // Opens the table as the program does and steps it from first to eof; with a digest each
    // record becomes its values as text, each followed by 0x1f, and a null value is written as
    // byte 0x01.
    Table table;
    table.setDirectory(dir);
    table.setTableName(name);
    table.open();
    int records = 0;
    QList<QByteArray> lines;
    for (table.first(); !table.eof(); table.next()) {
        QByteArray line;
        for (const FieldDef &field : table.fieldDefs()) {
            const QVariant value = table.value(field.name);
            if (digest)
                line += (value.isNull() ? QByteArray("\x01") : value.toString().toUtf8()) + '\x1f';
        }
        if (digest)
            lines << line;
        ++records;
    }
    // A cursor that stops short of recordCount or runs past it throws DbError with both numbers,
    // and of() files the table as unopenable.
    if (records != table.recordCount())
        throw DbError(QStringLiteral("percorridos %1 de %2 registros").arg(records).arg(table.recordCount()));
    if (digest) {
        // The lines are sorted so row order does not change the digest. Lower-cased column names,
        // in definition order, are hashed ahead of the rows, and each row ends with 0x1e.
        std::sort(lines.begin(), lines.end());
        QCryptographicHash hash(QCryptographicHash::Sha1);
        for (const FieldDef &field : table.fieldDefs())
            hash.addData(field.name.toLower().toUtf8() + '\x1f');
        for (const QByteArray &line : std::as_const(lines))
            hash.addData(line + '\x1e');
        *digest = hash.result();
    }
    return records;
}

namespace CrashFiles {

bool copyTree(const QString &from, const QString &to)
{
    // Copies files only, so empty folders are not recreated.
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(path));
        QDir().mkpath(QFileInfo(target).path());
        // The target is removed first because QFile::copy will not overwrite a file; the first
        // failed copy returns false and leaves the earlier copies in place.
        QFile::remove(target);
        if (!QFile::copy(path, target))
            return false;
    }
    return true;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // A missing file and an unreadable one both give the same eight bytes starting with a NUL
    // byte, so two absent files compare equal.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("\0missing", 8);
}

} // namespace CrashFiles
