/*
 * Writes and reads the SQL error log, either as a file in a local folder or as a server document.
 * folder() picks the place from the session values. write() and read() ask for it on every call,
 * so the log follows the working company as it changes.
 */
#include "core/SqlErrorLog.h"

#include "core/BrDate.h"
#include "core/Clock.h"
#include "core/Session.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/SharedServices.h"
#include "storage/StorageEngine.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace SqlErrorLog {

namespace {

const QString kName = QStringLiteral("ErrosSQL.txt");

QString folder()
{
    const SessionValues &session = Session::values();
    // With a company open, its directory wins. With no data root, CompanyDir is empty too, and
    // write, read and path then do nothing.
    if (!session.CompanyDir.isEmpty() || session.ProgramDir.isEmpty())
        return session.CompanyDir;
    if (StorageEngine::of(session.ProgramDir).services())
        return session.ProgramDir + QStringLiteral("/Tabelas"); // no folder to look into for its case
    return PathCase::resolve(session.ProgramDir, QStringLiteral("Tabelas"));
}

// The server that keeps the log instead of the folder, if any.
SharedServices *server(const QString &dir) { return StorageEngine::of(dir).services(); }

} // namespace

QString path()
{
    const QString dir = folder();
    return dir.isEmpty() ? QString() : PathCase::resolve(dir, kName);
}

void write(const QString &queryName, const QString &formName, const QString &sqlText)
{
    const QString dir = folder();
    if (dir.isEmpty())
        return;
    QStringList lines{
        QStringLiteral("Consulta  : ") + queryName,
        QStringLiteral("Form      : ") + formName,
        QStringLiteral("Data/Hora : ") + BrDate::dateTimeToStr(Clocks::current().now()),
        QStringLiteral("Operador  : ") + Session::values().OperatorName,
        QStringLiteral("Texto SQL :"),
        QString(),
    };
    lines << sqlText.split(QLatin1Char('\n'));
    // Dropping a trailing carriage return keeps CRLF query text from ending lines with two of them
    // once they are joined by CRLF.
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    const QByteArray text = (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
    if (SharedServices *shared = server(dir)) {
        // A server failure is swallowed like a local one, so logging never throws to the failing
        // query's caller.
        try {
            shared->writeDocument(dir, kName, text);
        } catch (const DbError &) {
        }
        return;
    }
    // QSaveFile replaces the log only on commit, so an interrupted write leaves the previous log
    // whole.
    QSaveFile out(PathCase::resolve(dir, kName));
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(text);
    out.commit();
}

QByteArray read()
{
    const QString dir = folder();
    if (dir.isEmpty())
        return {};
    if (SharedServices *shared = server(dir))
        return shared->readDocument(dir, kName).value_or(QByteArray());
    QFile in(PathCase::resolve(dir, kName));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

} // namespace SqlErrorLog
