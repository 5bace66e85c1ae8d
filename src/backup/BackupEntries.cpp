/*
 * Guards the entries a backup or restore works on. prepare claims the entry's marker, settling a
 * stale one from a killed run through the restore journal. It then refuses while another operator
 * holds a presence record, closes a replacement gate for a restore, and frees the data module
 * holding the entry's tables. Each accepted entry is kept in prepared_ with its hold, its gate and
 * whether its module was freed. release walks that list in order, dropping holds, opening gates
 * and recreating freed modules; the destructor calls it too.
 */
#include "backup/BackupEntries.h"

#include "core/BackupMarker.h"
#include "core/Clock.h"
#include "core/Messages.h"
#include "core/RestoreJournal.h"
#include "core/UniKernix.h"
#include "core/WorkingCompany.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/RecordLockedError.h"
#include "storage/Table.h"

#include <QDir>
#include <QFile>
#include <QSet>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Company codes as folder names: 5 gives "005".
QString code3(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

const QString InUseTail = QStringLiteral(" atualmente.\r\nNão poderá ser feito o backup/restauração enquanto \r\n"
                                         "houverem outros operadores no sistema.");

void openIn(Table &t, const QString &dir, const QString &name)
{
    t.setDirectory(dir);
    t.setTableName(name);
    t.open();
}

} // namespace

// tabelas_ ends with "/", so appending code3(code) yields a company folder such as
// ".../Tabelas/005".
BackupEntries::BackupEntries(const QString &programDir, int operatorCode, int workingCompany, DataModules modules,
                             Purpose purpose)
    : programDir_(programDir), tabelas_(PathCase::resolve(programDir, QStringLiteral("Tabelas")) + QLatin1Char('/')),
      operatorCode_(operatorCode), workingCompany_(workingCompany), modules_(std::move(modules)), purpose_(purpose)
{
}

BackupEntries::~BackupEntries() { release(); }

QString BackupEntries::markerPath(const QString &programDir, int code)
{
    const QString tabelas = PathCase::resolve(programDir, QStringLiteral("Tabelas"));
    // Code 0 puts the marker in Tabelas itself; company 12 puts it in Tabelas/012, each name
    // resolved through PathCase.
    const QString dir = code == 0 ? tabelas : PathCase::resolve(tabelas, code3(code));
    return BackupMarker::path(dir);
}

QString BackupEntries::operatorAtWork(const QString &tabelas, int code, int operatorCode)
{
    // For a company, the set gains every company whose cen_emp names code, so operators of those
    // companies count too. For code 0 no set is built, and every operator counts.
    QSet<int> companies{code};
    if (code != 0) {
        Table emp;
        openIn(emp, tabelas, QStringLiteral("TbEmp"));
        for (emp.first(); !emp.eof(); emp.next())
            if (emp.asInt(QStringLiteral("cen_emp")) == code)
                companies.insert(int(emp.asInt(QStringLiteral("cod_emp"))));
    }
    Table opr;
    Table log;
    openIn(opr, tabelas, QStringLiteral("TbOpr"));
    openIn(log, tabelas, QStringLiteral("TbOprLog"));
    for (opr.first(); !opr.eof(); opr.next()) {
        const int who = int(opr.asInt(QStringLiteral("cod_opr")));
        // The caller's own operator is never counted.
        if (who == operatorCode || (code != 0 && !companies.contains(int(opr.asInt(QStringLiteral("emp_opr"))))))
            continue;
        // A running copy keeps its presence record in edit.
        log.setFilter(QStringLiteral("cod_opr = %1").arg(who));
        log.setFiltered(true);
        for (log.first(); !log.eof(); log.next()) {
            try {
                // An edit followed by an immediate cancel leaves the record unchanged. Only the
                // RecordLockedError it may raise is used, and the first locked record ends the
                // search.
                log.edit();
                log.cancel();
            } catch (const RecordLockedError &) {
                return opr.asString(QStringLiteral("nom_opr")).trimmed();
            }
        }
    }
    return {};
}

QString BackupEntries::copiesOpenText(int code, int count)
{
    const QString what = code == 0 ? QStringLiteral("o sistema aberto") : QStringLiteral("a empresa ") + code3(code) + QStringLiteral(" aberta");
    const QString close = code == 0 ? QStringLiteral("Feche o sistema %1 antes de restaurar os arquivos padrões.")
                                    : QStringLiteral("Feche a empresa %1 antes de restaurá-la.");
    // Example: code 5 with count 2 reads "Há 2 computadores com a empresa 005 aberta." followed by
    // the plural closing sentence.
    return count == 1 ? QStringLiteral("Há 1 computador com ") + what + QStringLiteral(".\r\n") + close.arg(QStringLiteral("no outro computador"))
                      : QStringLiteral("Há %1 computadores com ").arg(count) + what + QStringLiteral(".\r\n")
                            + close.arg(QStringLiteral("nos outros computadores"));
}

// Every other running copy keeps the global tables open from its start, at
// the password window too, and a command line run on a company keeps that
// company's tables open; they would go on with the replaced files, so the
// restore waits until they are closed. The gate stays closed until release,
// so no copy comes in while the files are replaced.
bool BackupEntries::closeGate(Prepared *entry, const QString &folder)
{
    auto gate = std::make_shared<ReplacementGate>();
    QString error;
    // close answers the number of other copies that have the folder open, or a negative number
    // with error filled in.
    const int others = gate->close(folder, &error);
    if (others < 0) {
        Messages::error(error);
        return false;
    }
    if (others > 0) {
        // When other copies are present, the gate is opened again at once, so a refused restore
        // leaves nothing closed.
        gate->open();
        Messages::warning(copiesOpenText(entry->code, others));
        return false;
    }
    // Only a gate that found no other copy is kept in the entry; release opens it.
    entry->gate = std::move(gate);
    return true;
}

bool BackupEntries::prepare(int code)
{
    Prepared entry;
    entry.code = code;
    const QString folder = code == 0 ? tabelas_ : tabelas_ + code3(code);
    // The company folder is made before the marker is claimed inside it.
    if (code != 0)
        WorkingCompany::makeCompanyDir(folder);
    const QString marker = markerPath(programDir_, code);
    auto hold = std::make_shared<BackupMarker::Hold>();
    BackupMarker::Hold::Result claimed = hold->claim(marker);
    // Only a marker that already exists and is judged stale gets cleared. A marker held by a live
    // run falls through to the busy refusal below.
    if (claimed == BackupMarker::Hold::Result::Exists && BackupMarker::state(marker) == BackupMarker::State::Stale) {
        // Left by a run that was killed: a restore it left half-done is
        // completed or undone first, or the entry would be copied mixed.
        QStringList report;
        const bool settled = RestoreJournal::recoverAll(programDir_, &report);
        // If the journal cannot settle a half-done restore, the entry is refused and the stale
        // marker is left in place.
        if (!settled) {
            Messages::error(report.join(QStringLiteral("\r\n")));
            return false;
        }
        // The operator is told only when the stale marker was actually removed. The claim is then
        // tried once more, and its result goes through the same switch.
        if (BackupMarker::removeStale(marker)) {
            report << BackupMarker::removedText(marker);
            Messages::warning(report.join(QStringLiteral("\r\n")));
        }
        claimed = hold->claim(marker);
    }
    switch (claimed) {
    case BackupMarker::Hold::Result::Exists:
        Messages::plain(code == 0 ? QStringLiteral("Já está sendo processado backup/restauração dos arquivos padrões!")
                                  : QStringLiteral("Já está sendo processado backup/restauração desta empresa!"));
        return false;
    case BackupMarker::Hold::Result::Failed:
        Messages::error(code == 0 ? QStringLiteral("Não foi possível criar arquivo de travamento dos arquivos padrões!")
                                  : QStringLiteral("Não foi possível criar arquivo de controle de \r\nbackup da empresa."));
        return false;
    case BackupMarker::Hold::Result::Created:
        break;
    }
    entry.marker = marker;
    entry.hold = hold;
    // With the marker held nobody new comes in: the login and the company
    // selection test it again after taking their own hold. Whoever is in
    // already is found now.
    QString atWork;
    try {
        // Any database error while checking releases the hold before the error is reported, so the
        // marker does not outlive the refusal.
        atWork = operatorAtWork(tabelas_, code, operatorCode_);
    } catch (const DbError &e) {
        hold->release();
        Kernix::TrataErro(QStringLiteral("Erro na verificação dos operadores em uso!"), e.message());
        return false;
    }
    if (!atWork.isEmpty()) {
        hold->release();
        Messages::warning(code == 0 ? QStringLiteral("O operador ") + atWork + QStringLiteral(" está usando o sistema") + InUseTail
                                    : QStringLiteral("O operador ") + atWork + QStringLiteral(" está usando a empresa ")
                                          + code3(code) + InUseTail);
        return false;
    }
    // Only a restore closes the gate; a backup never does.
    if (purpose_ == Purpose::Restore && !closeGate(&entry, folder)) {
        hold->release();
        return false;
    }
    // Code 0 frees the global module. A company frees its module only when it is the company this
    // process has open. freedModule records this, so release recreates only what was freed.
    if (code == 0 && modules_.freeGlobal) {
        modules_.freeGlobal();
        entry.freedModule = true;
    } else if (code != 0 && code == workingCompany_ && modules_.freeCompany) {
        modules_.freeCompany();
        entry.freedModule = true;
    }
    // The entry joins prepared_ only after every check passed. Each refusal above releases its own
    // hold instead.
    prepared_.append(entry);
    return true;
}

QList<int> BackupEntries::codes() const
{
    QList<int> list;
    for (const Prepared &p : prepared_)
        list << p.code;
    return list;
}

void BackupEntries::stampBackup()
{
    for (const Prepared &p : std::as_const(prepared_)) {
        // The global entry has no TbEmp row, and a company missing from TbEmp is skipped without a
        // message.
        if (p.code == 0)
            continue;
        try {
            Table emp;
            openIn(emp, tabelas_, QStringLiteral("TbEmp"));
            if (!emp.locate(QStringLiteral("cod_emp"), {p.code}))
                continue;
            emp.edit();
            emp.setValue(QStringLiteral("bac_emp"), Clocks::current().now());
            emp.post();
            emp.flush();
        } catch (const DbError &) {
            Messages::error(QStringLiteral("Erro na atualização da data do backup na empresa!"));
        }
    }
}

bool BackupEntries::release()
{
    bool whole = true;
    // In the order prepared: the global module is open again before a
    // company module needs it.
    const QList<Prepared> entries = std::exchange(prepared_, {});
    for (const Prepared &p : entries) {
        // A marker that cannot be deleted is reported with its path. That failure does not stop
        // this entry's gate and module, nor the later entries.
        if (!p.hold->release()) {
            whole = false;
            Messages::error((p.code == 0 ? QStringLiteral("Não foi possível excluir arquivo de controle de travamento.")
                                         : QStringLiteral("Não foi possível excluir arquivo de controle de backup."))
                            + QStringLiteral("\r\nAbandone o sistema e apaque o arquivo: \r\n") + QDir::toNativeSeparators(p.marker));
        }
        if (p.gate)
            p.gate->open();
        if (!p.freedModule)
            continue;
        const auto &create = p.code == 0 ? modules_.createGlobal : modules_.createCompany;
        // A create function answering false marks the release incomplete. A missing create
        // function is skipped.
        if (create && !create())
            whole = false;
    }
    return whole;
}
