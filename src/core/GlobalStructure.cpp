/*
 * Runs the start-up structure checks over the Tabelas folder of the program directory. TbStr and
 * TbStrD are opened and brought up to the dictionary text built into the program, TbMod's file
 * must exist, TbVerEstru is created when missing and then opened, and each global table is checked
 * against the dictionary. Each step reports its own failure through Messages or Kernix::TrataErro
 * and returns false. runGlobal chains the steps with && so the first failure stops the rest.
 * checkCompanyTables applies the same per-table check, placing each table in the central folder or
 * the company folder.
 */
#include "core/GlobalStructure.h"

#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/DataDictionaryUpdate.h"
#include "core/DictionaryText.h"
#include "core/IntegrityChecker.h"
#include "core/Messages.h"
#include "core/ProgressText.h"
#include "core/Session.h"
#include "core/StructureBuilder.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/TableFile.h"

namespace {

using PathCase::withSeparator;

// The closing sentence appended to every fatal message of this file.
const QString kEnd = QStringLiteral(" Impossível continuar a aplicação!");

} // namespace

// Both folders keep a trailing separator, so a file name can be appended directly, as in tabelas_
// + "TbVerEstru.db".
GlobalStructure::GlobalStructure(DataDictionary &dictionary, const QString &programDir)
    : dictionary_(dictionary), programDir_(withSeparator(programDir)),
      tabelas_(withSeparator(PathCase::resolve(programDir_, QStringLiteral("Tabelas"))))
{
}

// True means the file is absent and the user has already been told; callers then return false at
// once.
bool GlobalStructure::dictionaryFileMissing(const QString &file, const QString &what)
{
    if (TableFile::exists(tabelas_, file))
        return false;
    Messages::plain(QStringLiteral("Não foi possível localizar ") + what + QStringLiteral(" em ") + programDir_
                    + QStringLiteral("Tabelas.") + QStringLiteral("\r\n") + kEnd);
    return true;
}

bool GlobalStructure::openDictionary()
{
    struct Step
    {
        Table *table;
        QString file;
        QString progress;
        QString failure;
    };
    // The order matters: TbStr is opened first because the version is read from it as soon as it
    // is open, before TbStrD.
    const QList<Step> steps{
        {&dictionary_.TbStr, QStringLiteral("TbStr"), QStringLiteral("Abrindo Dicionário de Dados"),
         QStringLiteral("Não foi possível abrir Dicionário de Dados.")},
        {&dictionary_.TbStrD, QStringLiteral("TbStrD"), QStringLiteral("Abrindo Dicionário de Dados Detalhe"),
         QStringLiteral("Não foi possível abrir Dicionário de Dados Detalhe.")},
    };
    for (const Step &step : steps) {
        if (dictionaryFileMissing(step.file, QStringLiteral("Dicionário de Dados")))
            return false;
        // The integrity check, when enabled, runs on the .db file before the table is opened.
        if (Session::values().IntegrityCheckMode != 0
            && !IntegrityChecker::CheckTable(tabelas_ + step.file + QStringLiteral(".db"), programDir_))
            return false;
        Progress::show(step.progress);
        try {
            step.table->setDirectory(tabelas_);
            step.table->open();
        } catch (const DbError &e) {
            Kernix::TrataErro(step.failure + kEnd, e.message());
            return false;
        }
        if (step.table == &dictionary_.TbStr)
            dictionary_.readVersion();
    }
    // Runs only after both tables are open, so Session's DictionaryVersion receives the version
    // after any upgrade.
    if (!bringUpDictionary())
        return false;
    Session::values().DictionaryVersion = dictionary_.version();
    return true;
}

bool GlobalStructure::bringUpDictionary()
{
    try {
        // The dictionary text is read from the program's Qt resources. For example, an installed
        // version of 12 with a shipped version of 12 returns at once; an installed 11 against a
        // shipped 12 runs the upgrade.
        const DictionaryText shipped = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        if (dictionary_.version() >= shipped.version)
            return true;
        Progress::show(QStringLiteral("Atualizando Dicionário de Dados"));
        DataDictionaryUpdate::bringUpTo(tabelas_, shipped);
        // Both open tables are refreshed so they see the rows bringUpTo wrote, and only then is
        // the version read again.
        dictionary_.TbStr.refresh();
        dictionary_.TbStrD.refresh();
        dictionary_.readVersion();
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível atualizar o Dicionário de Dados.") + kEnd, e.message());
        return false;
    }
    return true;
}

bool GlobalStructure::moduleTablePresent()
{
    return !dictionaryFileMissing(QStringLiteral("TbMod"), QStringLiteral("Cadastro de Módulos"));
}

bool GlobalStructure::openVerifiedStructures()
{
    // The table is built only when its file is absent; an existing file is opened as it is.
    if (!TableFile::exists(tabelas_, QStringLiteral("TbVerEstru"))) {
        QString error;
        if (!StructureBuilder::create(QStringLiteral("TbVerEstru"), tabelas_, programDir_, QString(), false, &error)) {
            Messages::error(QStringLiteral("Erro de criação de") + dictionary_.tableDescription(QStringLiteral("TbVerEstru"))
                            + QStringLiteral("\r\nCaminho:") + programDir_ + QStringLiteral("Tabelas")
                            + QStringLiteral("\r\nVerifique se o caminho é valido e se há espaço suficiente em disco.")
                            + QStringLiteral("\r\nA aplicação será terminada"));
            return false;
        }
    }
    if (Session::values().IntegrityCheckMode != 0
        && !IntegrityChecker::CheckTable(tabelas_ + QStringLiteral("TbVerEstru.db"), programDir_))
        return false;
    Progress::show(QStringLiteral("Abrindo Tabelas Verificadas"));
    try {
        dictionary_.TbVerEstru.setDirectory(tabelas_);
        dictionary_.TbVerEstru.open();
        // Later lookups in TbVerEstru go by tab_est.
        dictionary_.TbVerEstru.setIndexFieldNames(QStringLiteral("tab_est"));
    } catch (const DbError &e) {
        Kernix::TrataErro(QStringLiteral("Não foi possível abrir Tabelas Verificadas.") + kEnd, e.message());
        return false;
    }
    return true;
}

bool GlobalStructure::checkOne(const QString &name, const QString &dir)
{
    // A failed structure check stops the sequence, but a failed stamp release is only reported,
    // and the method still returns true.
    if (!dictionary_.checkStructure(name, name, dir, programDir_))
        return false;
    if (Session::values().LiberarSwitch) {
        try {
            DataDictionary::releaseStamps(dir, name);
        } catch (const DbError &e) {
            Kernix::TrataErro(QStringLiteral("Não foi possível liberar os registros de ") + name + QLatin1Char('.'),
                              e.message());
        }
    }
    return true;
}

// For example, with no TbCep file and Steward.exe not installed, the list holds eight tables, from
// TbEmp to TbOprLog.
QStringList GlobalStructure::globalTableList(const QString &tabelasDir)
{
    QStringList list{QStringLiteral("TbEmp"), QStringLiteral("TbCtd"), QStringLiteral("TbNiv"),
                     QStringLiteral("TbJur"), QStringLiteral("TbEtq"), QStringLiteral("TbGiaPai")};
    if (TableFile::exists(tabelasDir, QStringLiteral("TbCep")))
        list << QStringLiteral("TbCep");
    list << QStringLiteral("TbOpr") << QStringLiteral("TbOprLog");
    if (ApplicationInstalled(QStringLiteral("Steward.exe")))
        list << QStringLiteral("TbOrg") << QStringLiteral("TbCNAE") << QStringLiteral("TbCAE");
    return list;
}

bool GlobalStructure::checkGlobalTables()
{
    // The first table that fails stops the loop, and the tables after it are not checked.
    for (const QString &name : globalTableList(tabelas_))
        if (!checkOne(name, tabelas_))
            return false;
    return true;
}

bool GlobalStructure::checkCompanyTables(const QString &companyDir, const QString &centralDir)
{
    struct Entry
    {
        const char *name;
        bool central;
        QStringList needs; // installed applications that bring the table; empty: always
    };
    const QList<Entry> entries{
        {"TbCli", true, {}},
        {"TbCli2", true, {}},
        {"TbTit", false, {}},
        {"TbLog", false, {}},
        {"TbSitua", true, {}},
        {"TbPla", true, {QStringLiteral("Ledger.exe")}},
        {"TbPCli", true, {QStringLiteral("Service.exe"), QStringLiteral("Trade.exe")}},
        {"TbIte", true, {QStringLiteral("Service.exe"), QStringLiteral("Trade.exe")}},
        {"TbCliEnq", true, {QStringLiteral("Steward.exe")}},
        {"TbCliMV", true, {QStringLiteral("Steward.exe")}},
        {"TbCliQS", true, {QStringLiteral("Steward.exe")}},
        {"TbCliFat", true, {QStringLiteral("Steward.exe")}},
        {"TbFor", true, {}},
    };
    for (const Entry &entry : entries) {
        // A table is wanted when it has no needs or when any of its listed programs is installed;
        // for example, TbPCli is wanted when only Trade.exe is installed.
        bool wanted = entry.needs.isEmpty();
        for (const QString &app : entry.needs)
            wanted |= ApplicationInstalled(app);
        // A sibling program's table is described by the dictionary rows that
        // program brings; listed as installed without them, there is nothing
        // to build it from, and it is left to that program.
        if (wanted && !entry.needs.isEmpty() && dictionary_.tableDescription(QString::fromLatin1(entry.name)).isEmpty())
            continue;
        // The central flag picks the folder, so TbTit and TbLog go in companyDir and the other
        // tables go in centralDir.
        if (wanted && !checkOne(QString::fromLatin1(entry.name), entry.central ? centralDir : companyDir))
            return false;
    }
    return true;
}

bool GlobalStructure::runGlobal()
{
    // The && order keeps the dictionary steps ahead of the table checks and stops at the first
    // false.
    return openDictionary() && moduleTablePresent() && openVerifiedStructures() && checkGlobalTables();
}
