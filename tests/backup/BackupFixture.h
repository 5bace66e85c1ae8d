#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include "backup/BackupJob.h"

#include <functional>

class TempInstallation;

// Hand-built backups in the layout the old Windows program wrote, and a
// snapshot of a folder tree to show that a failed restore left it alone.
namespace BackupFixture {

struct StoredFile
{
    QString name;          // as the writer stored it, e.g. "C:\REMETIX\TABELAS\TBEMP.DB"
    QByteArray data;
    quint32 packedDate = 0x5B8A4C20; // 10/12/2025 09:33:00
};

QByteArray le32(qint32 value);
// One chunk holding data in blocks of 32768 bytes.
QByteArray chunk(const QByteArray &data);
QByteArray fileRecord(const StoredFile &file);
QByteArray header(const QByteArray &title, qint32 totalKiB, qint32 fileCount);
// Header, every file with one chunk, end record.
QByteArray backup(const QList<StoredFile> &files, const QByteArray &title = "Backup de teste");

bool writeFile(const QString &path, const QByteArray &bytes);
QByteArray readFile(const QString &path);
// Random bytes (incompressible), fixed by seed.
QByteArray noise(int size, quint32 seed);

// The bytes of a sound table file (one SQLite database) holding content in
// its one record, so that different contents give different files.
QByteArray table(const QByteArray &content);

// Every file below root: relative path -> contents.
QMap<QString, QByteArray> tree(const QString &root);

// The text of the BackupError run throws, "" when it throws none.
QString errorOf(const std::function<void()> &run);

// Every table of the folders (relative to tabelas: "" and "001/") on either
// engine, as SQLite reads it once copied into table files: each table's
// statements, then each row by rowid with each value's storage class, so an
// identity, an empty text beside a null, or 5 beside 5.0 never pass for
// one another.
QStringList rows(const QString &tabelas, const QStringList &folders);

// The field of the record whose keyField is key set to value, as a register would.
void setField(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field,
              const QVariant &value);

// A backup job of inst as MASTER (operator 1) runs it.
BackupJob::Setup masterSetup(const TempInstallation &inst);

} // namespace BackupFixture
