#pragma once

#include <QByteArray>
#include <QString>

// Keeps the text of the last local SQL query that failed to open, for support:
// "ErrosSQL.txt" in the working company's directory, or in the global tables
// directory while no company is open. Rewritten on every failure; a log that
// cannot be written is given up silently. On a server installation the log
// is a document of the server (see SharedServices) under the same folder and
// name, so the data root's folder is not written.
namespace SqlErrorLog {
QString path();
void write(const QString &queryName, const QString &formName, const QString &sqlText);
// The log as last written; empty when there is none. Throws DbError when the
// server cannot be asked.
QByteArray read();
} // namespace SqlErrorLog
