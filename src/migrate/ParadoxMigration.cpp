/*
 * Drives a migration. run picks the source: a file is unpacked through OldBackup, a folder is read
 * in place. migrateFrom scans it into old_, then either has InstallationBuilder build a new
 * installation with fill as its callback or hands off to intoExisting. fill checks the global
 * tables, prepares each company's folders once, and passes every scanned table to copyTable, which
 * copies it through OldTableCopy and reports on it. totals_ gathers counts across all tables; it
 * decides the exit status and lists what intoExisting later swaps in.
 */
#include "ParadoxMigration.h"

#include "OldBackup.h"
#include "OldTableCopy.h"

#include "backup/BackupError.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/InstallationBuilder.h"
#include "core/OperatorService.h"
#include "core/WorkingCompany.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>


namespace {

// "12 345", as the report writes counts.
QString grouped(qint64 n)
{
    // A space goes in every three digits from the right; for example 1234567 becomes "1 234 567".
    QString digits = QString::number(n);
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, QLatin1Char(' '));
    return digits;
}

// The folder of the company whose clients company's folder uses (its own
// unless the migrated register names a central company).
QString centralFolder(const QString &tabelas, const QString &company)
{
    // Looks the company's code up in TbEmp under tabelas (so "003" is code 3). An unknown company,
    // or one whose cen_emp names no folder, uses its own folder.
    Table companies;
    companies.setDirectory(tabelas);
    companies.setTableName(QStringLiteral("TbEmp"));
    companies.open();
    if (!companies.locate(QStringLiteral("cod_emp"), {company.toInt()}))
        return company;
    const QString central = OldTables::companyFolder(companies.asString(QStringLiteral("cen_emp")));
    return central.isEmpty() ? company : central;
}

// The program's table in the installation being built: its file, or its
// table on the server the installation is built on.
bool present(const QString &dir, const QString &name)
{
    // On a server the table is looked up by name; otherwise its file must exist under dir.
    if (StorageEngine::serverOf(dir))
        return TableFile::exists(dir, name);
    return QFileInfo::exists(TableFile::path(dir, name));
}

} // namespace

ParadoxMigration::ParadoxMigration(Options options, Lines out, Lines err)
    : options_(std::move(options)), out_(std::move(out)), err_(std::move(err))
{
}

int ParadoxMigration::run()
{
    // A file is treated as a backup, and a BackupError from it ends the run with 1. A folder is
    // read in place; anything else is 1 with nothing done.
    const QFileInfo from(options_.from);
    if (from.isFile()) {
        try {
            err_(QStringLiteral("Lendo o backup ") + options_.from);
            const OldBackup backup(from.absoluteFilePath(), options_.exeDir);
            // migrateFrom runs while backup is still in scope, so backup.root() is used within the
            // backup object's lifetime.
            return migrateFrom(backup.root());
        } catch (const BackupError &e) {
            err_(QString::fromUtf8("Não foi possível ler o backup %1: %2").arg(options_.from, e.text()));
            return 1;
        }
    }
    if (!from.isDir()) {
        err_(QString::fromUtf8("%1 não existe; nada foi migrado.").arg(options_.from));
        return 1;
    }
    return migrateFrom(from.absoluteFilePath());
}

int ParadoxMigration::migrateFrom(const QString &oldRoot)
{
    // old_ is kept for fill, which the builder calls later.
    old_ = OldTables::scan(oldRoot, options_.companies);
    if (old_.tables.isEmpty()) {
        err_(QString::fromUtf8("Nenhuma tabela conhecida em %1; nada a migrar.").arg(options_.from));
        return 2;
    }
    // Every operator gets the one given password, so a run that includes TBOPR needs
    // --senha-inicial before anything is built.
    const bool operators = std::any_of(old_.tables.cbegin(), old_.tables.cend(),
                                       [](const OldTable &t) { return t.name == QLatin1String("TBOPR"); });
    if (operators && options_.initialPassword.isEmpty()) {
        err_(QString::fromUtf8("Informe a senha inicial dos operadores em --senha-inicial: as senhas da instalação "
                               "antiga não podem ser conferidas por este programa. Nada foi migrado."));
        return 1;
    }
    if (options_.intoExisting)
        return intoExisting(QDir(options_.dataRoot).absolutePath() + QLatin1Char('/'));

    QString error;
    // build calls the guarded callback with the folder it is building; a false from it, with error
    // set, makes build fail.
    const bool built = InstallationBuilder::build(options_.dataRoot, &error,
                                                  guardedFill());
    if (!built) {
        // A server installation's tables cannot be replaced yet (see the command).
        if (!StorageEngine::serverOf(options_.dataRoot)
            && TableFile::exists(PathCase::resolve(PathCase::withSeparator(options_.dataRoot), QStringLiteral("Tabelas")),
                              QStringLiteral("TbStr")))
            error += QString::fromUtf8(" Use --into-existing para substituir as tabelas dessa instalação.");
        err_(error);
        return 1;
    }
    // The status is 1 when any record was refused or any table was damaged, even though the
    // installation was built; damaged tables get this far only with --skip-damaged.
    return totals_.refused || !totals_.damaged.isEmpty() ? 1 : 0;
}

// When the program has the table, the label uses the program's spelling of its name: the file's
// base name, or the server definition's name. Otherwise only the old table is used.
QString ParadoxMigration::label(const OldTable &table, const QString &dir) const
{
    if (!present(dir, table.name))
        return OldTables::label(table);
    // The name as the program spells its table (the file's, or the server's definition).
    const QString path = TableFile::path(dir, table.name);
    return OldTables::label(table, QFileInfo::exists(path) ? QFileInfo(path).completeBaseName() : TableFile::readDefinition(dir, table.name).name);
}

InstallationBuilder::Fill ParadoxMigration::guardedFill()
{
    // A DbError becomes error text and false; any other exception passes through.
    return [this](const QString &dir, QString *error) {
        try {
            return fill(dir, error);
        } catch (const DbError &e) {
            *error = e.message();
            return false;
        }
    };
}

bool ParadoxMigration::fill(const QString &programDir, QString *error)
{
    // tabelas ends in a separator, so company folders are written as tabelas + company.
    const QString tabelas = PathCase::withSeparator(PathCase::resolve(programDir, QStringLiteral("Tabelas")));
    DataDictionary dictionary;
    GlobalStructure structure(dictionary, programDir);
    // A failed global check stops the fill before any table is copied.
    if (!structure.runGlobal()) {
        *error = QString::fromUtf8("A verificação das tabelas globais falhou.");
        return false;
    }
    // Tables the scan set aside are only reported.
    for (const OldTable &table : std::as_const(old_.kept))
        out_(QString::fromUtf8("%1: não migrada (esta versão do programa traz a sua)").arg(label(table, tabelas)));
    QSet<QString> companies;
    for (const OldTable &table : std::as_const(old_.tables)) {
        const QString dir = table.company.isEmpty() ? tabelas : tabelas + table.company + QLatin1Char('/');
        // A company's folders and tables are made on its first table only. Its central folder is
        // made as well, because checkCompanyTables is given that folder with the company's.
        if (!table.company.isEmpty() && !companies.contains(table.company)) {
            companies.insert(table.company);
            const QString central = centralFolder(tabelas, table.company);
            if (!WorkingCompany::makeCompanyDir(dir) || !WorkingCompany::makeCompanyDir(tabelas + central)
                || !structure.checkCompanyTables(dir, tabelas + central + QLatin1Char('/'))) {
                *error = QString::fromUtf8("Não foi possível criar as tabelas da empresa %1.").arg(table.company);
                return false;
            }
        }
        // Only a copy that could not be written stops the fill; damaged tables are counted and
        // decided after the loop.
        if (!copyTable(table, dir, error))
            return false;
    }
    // Totals are printed before the damage decision, so they appear even when the fill then fails.
    out_(QString::fromUtf8("Total: %1 registros migrados, %2 recusados, em %3 tabelas")
             .arg(grouped(totals_.migrated), grouped(totals_.refused))
             .arg(totals_.tables));
    if (totals_.operators)
        out_(QString::fromUtf8("Operadores: %1 migrados com a senha dada em --senha-inicial; cada um deve trocá-la no "
                               "cadastro de operadores.")
                 .arg(totals_.operators));
    // With damaged tables, --skip-damaged keeps the build; without it fill returns false and the
    // builder fails with the names listed.
    if (totals_.damaged.isEmpty())
        return true;
    if (options_.skipDamaged) {
        out_(QString::fromUtf8("Tabelas danificadas deixadas de fora (--skip-damaged): ") + totals_.damaged.join(QStringLiteral(", ")));
        return true;
    }
    *error = QString::fromUtf8("Tabelas danificadas: %1. Nada foi migrado (--skip-damaged migra as demais).")
                 .arg(totals_.damaged.join(QStringLiteral(", ")));
    return false;
}

bool ParadoxMigration::copyTable(const OldTable &table, const QString &dir, QString *error)
{
    // name labels every line written about this table.
    const QString name = label(table, dir);
    const QString target = TableFile::path(dir, table.name);
    if (!present(dir, table.name)) {
        out_(QString::fromUtf8("%1: não migrada (a tabela não faz parte desta instalação)").arg(name));
        return true;
    }
    const bool operators = table.name == QLatin1String("TBOPR");
    OldTableCopy::Hooks hooks;
    // An edit claim of the old program would keep the record from being changed.
    hooks.fixed.insert(QStringLiteral("ass_opr"), 0);
    // Each migrated operator's stored password is replaced by the one derived from
    // --senha-inicial.
    if (operators)
        hooks.fixed.insert(QStringLiteral("sen_opr"), OperatorService::storedPassword(options_.initialPassword));
    // The hooks capture name and this by reference and are used only during the copy below.
    hooks.skippedField = [&](const QString &field) {
        out_(QString::fromUtf8("%1: campo %2 ignorado (a tabela do programa não o tem)").arg(name, field));
    };
    hooks.refused = [&](qint64 record, const QString &reason) {
        out_(QString::fromUtf8("%1: registro %2 recusado: %3").arg(name, grouped(record), reason));
    };
    hooks.progress = [&](qint64 done, qint64 total) {
        err_(QString::fromUtf8("%1: %2 de %3 registros").arg(name, grouped(done), grouped(total)));
    };
    hooks.silenceSeconds = options_.silenceSeconds;
    OldTableCopy::Result result;
    try {
        err_(QString::fromUtf8("%1: lendo %2").arg(name, table.file));
        // OldTableCopy::copy reads the old table and writes target; a DbError from it ends the
        // fill with the table's label in front.
        result = OldTableCopy::copy(table.file, table.memoFile, target, hooks);
    } catch (const DbError &e) {
        *error = QString::fromUtf8("%1: %2").arg(name, e.message());
        return false;
    }
    // A damaged table is reported and counted as damaged but stops nothing here. It adds nothing
    // to the record totals or to copied.
    if (!result.damage.isEmpty()) {
        totals_.damaged << name;
        out_(QString::fromUtf8("Tabela %1 danificada: %2").arg(name, result.damage));
        return true;
    }
    const qint64 migrated = result.migrated, refused = result.refused;
    out_(QString::fromUtf8("%1: %2 registros migrados, %3 recusados").arg(name, grouped(migrated), grouped(refused)));
    totals_.migrated += migrated;
    totals_.refused += refused;
    totals_.tables += 1;
    if (operators)
        totals_.operators += int(migrated);
    // copied lists what intoExisting swaps in: "NNN/" plus the target's file name for a company
    // table, the file name alone for a global one.
    totals_.copied << (table.company.isEmpty() ? QString() : table.company + QLatin1Char('/')) + QFileInfo(target).fileName();
    return true;
}
