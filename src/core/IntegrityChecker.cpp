#include "core/IntegrityChecker.h"

#include "core/BrDate.h"
#include "core/Clock.h"
#include "core/Session.h"
#include "core/UserFiles.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/SharedServices.h"
#include "storage/SqlConnection.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <utility>


namespace {

std::function<void(const QString &)> &redirected()
{
    static std::function<void(const QString &)> sink;
    return sink;
}

QString reportName(const QString &appCode) { return appCode + QStringLiteral("IntDB.log"); }

// The server that keeps the report of a server installation, in its data
// root's folder, where the computers that check its tables all find it;
// null where the report is a file of this computer.
SharedServices *reportServer()
{
    const QString root = Session::values().ProgramDir;
    return root.isEmpty() ? nullptr : StorageEngine::of(root).services();
}

void report(const QString &appCode, const QStringList &lines)
{
    if (const auto &sink = redirected()) {
        for (const QString &line : lines)
            sink(line);
        return;
    }
    const QString stamp = BrDate::dateTimeToStr(Clocks::current().now()) + QLatin1Char(' ');
    QByteArray text;
    for (const QString &line : lines)
        text += (stamp + line + QStringLiteral("\r\n")).toUtf8();
    if (SharedServices *shared = reportServer()) {
        try {
            shared->appendDocument(Session::values().ProgramDir, reportName(appCode), text);
        } catch (const DbError &) {
            // As a report file that cannot be written: the check goes on.
        }
        return;
    }
    QFile file(IntegrityChecker::reportPath(appCode));
    if (!file.open(QIODevice::Append))
        return;
    file.write(text);
}

// The file as it is on disk: the path asked for, or the same name in another case.
QString existing(const QString &tablePath)
{
    QString path = tablePath;
    if (!path.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        path += QStringLiteral(".db");
    const QFileInfo info(path);
    return PathCase::resolve(info.absolutePath(), info.fileName());
}

// Rows written by another tool without their sort key, or with one left
// stale, take their place in the readers' order again.
bool refreshSortKeys(const QString &path, QStringList &lines)
{
    try {
        if (const int rewritten = TableFile::refreshSortKeys(path); rewritten > 0)
            lines << path + QStringLiteral(": chaves de ordenação refeitas em %1 registro(s).").arg(rewritten);
        return true;
    } catch (const DbError &e) {
        lines << path + QStringLiteral(": não foi possível refazer as chaves de ordenação: ") + e.message();
        return false;
    }
}

// A table of a server installation: no file, journal or link to look at;
// the server engine examines the table itself.
bool checkOnServer(const QString &tablePath, const QString &appCode)
{
    const QFileInfo info(tablePath);
    const QString path = info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".db");
    try {
        if (!TableFile::exists(info.absolutePath(), info.completeBaseName())) {
            report(appCode, {path + QString::fromUtf8(": tabela não encontrada no servidor; será criada.")});
            return true;
        }
        const QStringList findings = TableFile::integrityCheck(path);
        report(appCode, findings.isEmpty() ? QStringList{path + QStringLiteral(": OK")} : findings);
        return findings.isEmpty();
    } catch (const DbError &e) {
        report(appCode, {e.message(), path + QStringLiteral(": a tabela não pode ser verificada.")});
        return false;
    }
}

} // namespace

IntegrityChecker::Redirect::Redirect(std::function<void(const QString &)> sink)
    : previous_(std::exchange(redirected(), std::move(sink)))
{
}

IntegrityChecker::Redirect::~Redirect()
{
    redirected() = std::move(previous_);
}

QString IntegrityChecker::reportPath(const QString &appCode)
{
    // Beside the program, or in the user's data folder per user (made here:
    // the report is written at once).
    const QString dir = UserFiles::runningReportsDir();
    QDir().mkpath(dir);
    return dir + reportName(appCode);
}

QString IntegrityChecker::readReport(const QString &appCode)
{
    if (SharedServices *shared = reportServer()) {
        try {
            return QString::fromUtf8(shared->readDocument(Session::values().ProgramDir, reportName(appCode)).value_or(QByteArray()));
        } catch (const DbError &) {
            return {};
        }
    }
    QFile file(reportPath(appCode));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void IntegrityChecker::clearReport(const QString &appCode)
{
    if (SharedServices *shared = reportServer()) {
        try {
            shared->removeDocument(Session::values().ProgramDir, reportName(appCode));
        } catch (const DbError &) {
        }
        return;
    }
    QFile::remove(reportPath(appCode));
}

bool IntegrityChecker::CheckTable(const QString &tablePath, const QString &programDir, const QString &appCode)
{
    Q_UNUSED(programDir);
    if (StorageEngine::serverOf(QFileInfo(tablePath).absolutePath()))
        return checkOnServer(tablePath, appCode);
    const QString path = existing(tablePath);
    // Nothing is read through a link; the structure check sets it aside.
    if (QFileInfo(path).isSymLink()) {
        report(appCode, {path + QStringLiteral(": o arquivo ") + TableFile::foreignContent(path).join(QLatin1String("; "))
                         + QStringLiteral("; será guardado à parte e a tabela criada vazia.")});
        return true;
    }
    if (!QFileInfo(path).isFile()) {
        report(appCode, {path + QStringLiteral(": arquivo não encontrado; será criado.")});
        return true;
    }
    QStringList lines;
    try {
        if (TableFile::recoverJournal(path))
            lines << path + QStringLiteral(": uma gravação interrompida foi desfeita.");
    } catch (const DbError &e) {
        report(appCode, {e.message(), path + QStringLiteral(": a tabela não pode ser aberta.")});
        return false;
    }
    QStringList findings = TableFile::integrityCheck(path);
    if (findings.isEmpty()) {
        // Sound, but not the table: the structure check sets it aside.
        QStringList foreign;
        try {
            foreign = TableFile::foreignContent(path);
        } catch (const DbError &e) {
            foreign << e.message();
        }
        for (const QString &reason : std::as_const(foreign))
            lines << path + QStringLiteral(": o arquivo ") + reason + QStringLiteral("; será guardado à parte e a tabela criada vazia.");
        if (foreign.isEmpty() && !refreshSortKeys(path, lines)) {
            report(appCode, lines);
            return false;
        }
        report(appCode, foreign.isEmpty() ? lines << path + QStringLiteral(": OK") : lines);
        return true;
    }
    lines << findings;
    // Index damage is the common kind after a power cut and is safe to
    // repair: indexes are rebuilt from the records.
    try {
        SqlConnection db(path, SqlConnection::Mode::Maintenance);
        db.exec(QStringLiteral("REINDEX"));
    } catch (const DbError &e) {
        lines << path + QStringLiteral(": não foi possível reconstruir os índices: ") + e.message();
    }
    findings = TableFile::integrityCheck(path);
    if (findings.isEmpty()) {
        lines << path + QStringLiteral(": índices reconstruídos; arquivo em ordem.");
        const bool keysWritten = refreshSortKeys(path, lines);
        report(appCode, lines);
        return keysWritten;
    }
    lines << findings;
    lines << path + QStringLiteral(": arquivo danificado; a tabela não pode ser usada.");
    report(appCode, lines);
    return false;
}
