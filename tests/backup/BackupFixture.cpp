/*
 * Builds test backups byte by byte and offers file, table and exception helpers for the backup
 * tests. backup() writes a header (title, total KiB, file count), then for each file a record
 * (Latin-1 name, packed date) followed by a chunk of Lzrw1kh-compressed blocks, and closes with a
 * zero word. Every count and length goes through le32. The remaining helpers stand alone: they
 * read and write files, make seeded noise, make one-record SQLite table bytes, snapshot a folder
 * tree, catch BackupError text, dump table rows, edit one field, and build a MASTER job setup.
 */
#include "BackupFixture.h"

#include "backup/BackupError.h"
#include "backup/Lzrw1kh.h"
#include "backup/ServerBackup.h"
#include "core/TableTransfer.h"
#include "storage/TableFile.h"
#include "testsupport/TestTables.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "testsupport/TempInstallation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace BackupFixture {

// Stores the value least significant byte first, so 1 becomes 01 00 00 00 on any host.
QByteArray le32(qint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray chunk(const QByteArray &data)
{
    QByteArray blocks;
    // Cuts data into slices of at most MaxInput bytes; with a MaxInput of 32768, 70000 bytes give
    // blocks of 32768, 32768 and 4464 before compression. Empty data gives no blocks.
    for (qsizetype at = 0; at < data.size(); at += Lzrw1kh::MaxInput) {
        const QByteArray block = Lzrw1kh::compress(QByteArrayView(data).sliced(at, qMin(Lzrw1kh::MaxInput, data.size() - at)));
        blocks += le32(qint32(block.size())) + block;
    }
    // The size after the four-byte tag covers every block together with its own length prefix.
    return QByteArray("ECS\0", 4) + le32(qint32(blocks.size())) + blocks;
}

QByteArray fileRecord(const StoredFile &file)
{
    const QByteArray name = file.name.toLatin1();
    // A packed date above 0x7FFFFFFF turns negative in the cast, but its four bytes are unchanged.
    return le32(qint32(name.size())) + name + le32(qint32(file.packedDate));
}

QByteArray header(const QByteArray &title, qint32 totalKiB, qint32 fileCount)
{
    return le32(qint32(title.size())) + title + le32(totalKiB) + le32(fileCount);
}

QByteArray backup(const QList<StoredFile> &files, const QByteArray &title)
{
    qint32 total = 0;
    // Each file's size is floored on its own, so two files of 1500 bytes count as 2 KiB, not 2.
    for (const StoredFile &file : files)
        total += qint32(file.data.size() / 1024);
    QByteArray bytes = header(title, total, qint32(files.size()));
    for (const StoredFile &file : files)
        bytes += fileRecord(file) + chunk(file.data);
    // The zero word marks the end of the file list.
    return bytes + le32(0);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // A failed mkpath is not checked here; the open below then fails and the function returns
    // false.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable file and an empty file both give an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray noise(int size, quint32 seed)
{
    // A fixed seed gives the same bytes on every run.
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char &c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

QByteArray table(const QByteArray &content)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("T.db"));
    {
        SqlConnection db(path);
        db.exec(QStringLiteral("CREATE TABLE T (dado BLOB)"));
        QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO T VALUES (?)"));
        db.run(insert, {content});
    }
    return readFile(path);
}

QMap<QString, QByteArray> tree(const QString &root)
{
    QMap<QString, QByteArray> files;
    // Including Dirs lists empty folders as "<dir>" entries; Hidden adds dot files.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    const QDir base(root);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(base.relativeFilePath(path), it.fileInfo().isDir() ? QByteArray("<dir>") : readFile(path));
    }
    return files;
}

// Only BackupError is caught; any other exception reaches the caller.
QString errorOf(const std::function<void()> &run)
{
    try {
        run();
    } catch (const BackupError &e) {
        return e.text();
    }
    return {};
}

QStringList rows(const QString &tabelas, const QStringList &folders)
{
    QTemporaryDir scratch;
    const ServerBackup::FilesFolder files(scratch.path());
    QStringList lines;
    for (const QString &folder : folders) {
        // Plain concatenation, so tabelas must end in a separator and a non-empty folder must too,
        // as in "001/".
        const QString from = tabelas + folder;
        const QString to = scratch.path() + QLatin1Char('/') + folder;
        for (const QString &name : TableTransfer::tables(from)) {
            TableTransfer::copy(from, to, name);
            lines += TestTables::fileRows(TableFile::path(to, name), folder + name);
        }
    }
    return lines;
}

void setField(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field,
              const QVariant &value)
{
    Table t;
    t.setDirectory(dir);
    t.setTableName(table);
    t.open();
    // A failed QVERIFY only returns from this helper, so nothing is edited, and the caller keeps
    // running unless it checks for the failure.
    QVERIFY(t.locate(keyField, {key}));
    t.edit();
    t.setValue(field, value);
    t.post();
}

BackupJob::Setup masterSetup(const TempInstallation &inst)
{
    BackupJob::Setup s;
    s.programDir = inst.dataRoot();
    s.exeDir = inst.exeDir();
    s.operatorCode = 1;
    s.operatorName = QStringLiteral("MASTER");
    return s;
}

} // namespace BackupFixture
