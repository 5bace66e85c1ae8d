/*
 * Brings table files to the current structure using three dictionary tables: TbStr for table
 * descriptions and the dictionary version, TbStrD for index descriptions, and TbVerEstru for the
 * version each file was last brought to. checkStructure resolves copy names ending in _X, then
 * either creates a missing file or checks an existing one against version_, which readVersion
 * sets. The TbVerEstru record is prepared before the build and posted only after it succeeds. Keys
 * are stored relative to the program directory, and older full-path keys are still found.
 */
#include "core/DataDictionary.h"

#include "core/IntegrityChecker.h"
#include "core/Messages.h"
#include "core/ProgressText.h"
#include "core/Session.h"
#include "core/SqlErrorLog.h"
#include "core/StructureBuilder.h"
#include "core/UniKernix.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/Query.h"
#include "storage/RecordLockedError.h"
#include "storage/StorageEngine.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace {

// indexDescription cuts this many characters from what it returns: "Índice por Código" gives
// "Código". indexFields compares with the prefix still on.
const QString kIndexPrefix = QStringLiteral("Índice por ");

using PathCase::withSeparator;

// The suffix may be in either case, so "Cliente_x" and "CLIENTE_X" both count; callers chop these
// two characters.
bool isCopyName(const QString &name) { return name.right(2).toUpper() == QLatin1String("_X"); }

// A key written as a full path: "/...", "\\\\server\\...", "F:\\...".
bool isFullPathKey(const QString &key)
{
    return key.startsWith(QLatin1Char('/')) || key.startsWith(QLatin1Char('\\'))
        || (key.size() >= 2 && key.at(1) == QLatin1Char(':'));
}

// The path of dir from root ("Tabelas/001"; empty for root itself), or
// nothing when dir is not below root.
std::optional<QString> pathBelow(const QString &dir, const QString &root)
{
    const QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    const QString r = QDir::cleanPath(QFileInfo(root).absoluteFilePath());
    if (d == r)
        return QString();
    // cleanPath drops a trailing separator everywhere except on "/", so one is added here. That
    // keeps a sibling from counting as below: with root "/opt/rx", "/opt/rx/Tabelas/001" gives
    // "Tabelas/001", while "/opt/rxold" gives nothing.
    const QString prefix = r.endsWith(QLatin1Char('/')) ? r : r + QLatin1Char('/');
    if (d.startsWith(prefix))
        return d.mid(prefix.size());
    return std::nullopt;
}

// Compares the paths as written first, and only then with links resolved. canonicalFilePath is
// empty for a path that does not exist, so such a path gives nothing.
std::optional<QString> pathFromDataRoot(const QString &directory, const QString &programDir)
{
    if (programDir.trimmed().isEmpty())
        return std::nullopt;
    if (std::optional<QString> path = pathBelow(directory, programDir))
        return path;
    // One side named through a link: compare the folders themselves.
    const QString dir = QFileInfo(directory).canonicalFilePath();
    const QString root = QFileInfo(programDir).canonicalFilePath();
    if (dir.isEmpty() || root.isEmpty())
        return std::nullopt;
    return pathBelow(dir, root);
}

// A file that is not its table (a trigger, a view or another table beside
// it, a link) goes through the update, which sets it aside, whatever version
// its record shows. One that cannot be read is left to the open to report.
bool isForeign(const QString &directory, const QString &fileBase)
{
    try {
        return !TableFile::foreignContent(TableFile::path(directory, fileBase)).isEmpty();
    } catch (const DbError &) {
        return false;
    }
}

} // namespace

// Only names the three tables; nothing is opened here.
DataDictionary::DataDictionary()
{
    TbStr.setObjectName(QStringLiteral("TbStr"));
    TbStr.setTableName(QStringLiteral("TbStr"));
    TbStrD.setObjectName(QStringLiteral("TbStrD"));
    TbStrD.setTableName(QStringLiteral("TbStrD"));
    TbVerEstru.setObjectName(QStringLiteral("TbVerEstru"));
    TbVerEstru.setTableName(QStringLiteral("TbVerEstru"));
}

// An empty TbStr gives version 0, which every recorded version reaches. verifyTable then leaves
// alone any table with a record, unless its file is foreign.
void DataDictionary::readVersion()
{
    TbStr.first();
    version_ = TbStr.eof() ? 0 : int(TbStr.asInt(QStringLiteral("ver_str")));
}

// For each TbStr table of REMETIX or GENERICO, returns its TbStrD rows of type "I" as table, field
// list and description. loadIndexDescriptions reads these three columns by position.
QString DataDictionary::indexDescriptionsSql()
{
    return QStringLiteral("SELECT Cabec.Tab_Str, Detal.Cam_Str, Detal.Des_Str\n"
                          "FROM \"TbStr.db\" Cabec left join \"TbStrD.db\" Detal ON Cabec.Tab_Str = Detal.Tab_Str\n"
                          "WHERE ( Detal.Tip_Str = \"I\") and\n"
                          "      ( Cabec.Apl_Str = \"REMETIX\" OR Apl_Str = \"GENERICO\" )\n"
                          "ORDER BY Tab_Str");
}

// The list is cleared first, so a failed load never keeps earlier rows. On a DbError the SQL is
// logged and the error shown, and indexesLoaded_ stays false.
bool DataDictionary::loadIndexDescriptions(const QString &tabelasDir)
{
    indexRows_.clear();
    indexesLoaded_ = false;
    Query query;
    query.setDirectory(tabelasDir);
    query.setSql(indexDescriptionsSql());
    try {
        query.open();
        for (query.first(); !query.eof(); query.next())
            indexRows_.append({query.value(0).toString().trimmed(), query.value(1).toString().trimmed(),
                               query.value(2).toString().trimmed()});
    } catch (const DbError &e) {
        indexRows_.clear();
        SqlErrorLog::write(QStringLiteral("QDesCampo"), QStringLiteral("TabPadroes"), query.originalSql());
        Kernix::TrataErro(QStringLiteral("Não foi possível carregar descrição de índices."), e.message());
        return false;
    }
    indexesLoaded_ = true;
    return true;
}

// A copy name is looked up without its suffix, so "Cliente_X" finds "CLIENTE" and gets "
// excluidos" appended. If TbStr is not open or the table is unknown, the result is empty. The
// locate moves TbStr's current record.
QString DataDictionary::tableDescription(const QString &name)
{
    QString base = name.trimmed();
    const bool copy = isCopyName(base);
    if (copy)
        base.chop(2);
    if (!TbStr.isOpen() || !TbStr.locate(QStringLiteral("tab_str"), {base.toUpper()}))
        return {};
    QString description = Kernix::PrimeiraLetraMaiuscula(TbStr.asString(QStringLiteral("nom_str")).trimmed());
    if (copy)
        description += QStringLiteral(" excluidos");
    return description;
}

// The inputs are upper-cased but the stored rows are not, so only rows stored in upper case can
// match. The first match wins.
QString DataDictionary::indexDescription(const QString &table, const QString &fieldList) const
{
    const QString t = table.toUpper();
    const QString f = fieldList.toUpper();
    for (const IndexRow &row : indexRows_)
        if (row.table == t && row.fields == f)
            return row.description.mid(kIndexPrefix.size());
    return {};
}

// The first '&' is removed before comparing with the full stored description, so "Índice por
// &Código" finds "Índice por Código". This comparison is case-sensitive.
QString DataDictionary::indexFields(const QString &table, const QString &description) const
{
    QString wanted = description;
    const qsizetype amp = wanted.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        wanted.remove(amp, 1);
    const QString t = table.toUpper();
    for (const IndexRow &row : indexRows_)
        if (row.table == t && row.description == wanted)
            return row.fields;
    return {};
}

// An empty programDir means the session's ProgramDir. Below the root, "Tabelas/001" becomes
// "TABELAS\001\" and the root itself gives an empty key. Outside the root, the key is the
// directory as named, upper-cased.
QString DataDictionary::verifiedDirectoryKey(const QString &directory, const QString &programDir)
{
    const QString root = programDir.isEmpty() ? Session::values().ProgramDir : programDir;
    if (const std::optional<QString> path = pathFromDataRoot(directory, root)) {
        QString key = path->toUpper();
        key.replace(QLatin1Char('/'), QLatin1Char('\\'));
        return key.isEmpty() ? key : key + QLatin1Char('\\');
    }
    return withSeparator(directory).toUpper();
}

// For example, directory "<root>/Tabelas/001" with base "Cliente" gives "TABELAS\001\CLIENTE.DB".
QString DataDictionary::verifiedKey(const QString &directory, const QString &fileBase, const QString &programDir)
{
    return verifiedDirectoryKey(directory, programDir) + (fileBase + QStringLiteral(".db")).toUpper();
}

// Cuts at the last TABELAS folder before the file name: "F:\RX\Tabelas\001\CLI.DB" gives
// "TABELAS\001\CLI.DB". A relative key, or a path with no such folder, gives an empty text.
QString DataDictionary::relativeFormOf(const QString &storedKey)
{
    if (!isFullPathKey(storedKey))
        return {};
    QString path = storedKey;
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    const QStringList parts = path.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (qsizetype i = parts.size() - 2; i >= 0; --i)
        if (parts.at(i).compare(QLatin1String("TABELAS"), Qt::CaseInsensitive) == 0)
            return parts.mid(i).join(QLatin1Char('\\')).toUpper();
    return {};
}

// Only a table with an ass_opr field, in any case, is touched: one UPDATE zeroes it in every row.
// No DbError is caught here.
void DataDictionary::releaseStamps(const QString &directory, const QString &tableName)
{
    const TableDef def = TableFile::readDefinition(directory, tableName);
    bool stamped = false;
    for (const FieldDef &field : def.fields)
        stamped |= field.name.compare(QLatin1String("ass_opr"), Qt::CaseInsensitive) == 0;
    if (!stamped)
        return;
    Query update;
    update.setDirectory(directory);
    update.setSql(QStringLiteral("UPDATE ") + tableName + QStringLiteral(" SET ASS_OPR = 0"));
    update.execSql();
}

// A full-path key must match exactly. A relative key not found as is gets matched against every
// stored key's relative form, and the cursor is moved to the winner.
bool DataDictionary::locateVerified(const QString &key)
{
    if (TbVerEstru.locate(QStringLiteral("tab_est"), {key}))
        return true;
    if (isFullPathKey(key))
        return false;
    // Written by an older run under the full path it reached the file by;
    // of several such paths, the record with the newest version counts.
    qint64 found = -1;
    qlonglong newest = -1;
    for (TbVerEstru.first(); !TbVerEstru.eof(); TbVerEstru.next()) {
        if (relativeFormOf(TbVerEstru.asString(QStringLiteral("tab_est"))) != key)
            continue;
        const qlonglong version = TbVerEstru.asInt(QStringLiteral("ver_est"));
        if (version > newest) {
            newest = version;
            found = TbVerEstru.bookmark();
        }
    }
    return found >= 0 && TbVerEstru.gotoBookmark(found);
}

bool DataDictionary::checkStructure(const QString &tableNameIn, const QString &dictNameIn, const QString &directoryIn,
                                    const QString &programDir)
{
    const QString directory = withSeparator(directoryIn);
    // A server keeps the table; a folder installation makes its folder.
    if (!StorageEngine::serverOf(directory))
        QDir().mkpath(directory);

    // With integrity checking on, a table the checker rejects stops everything before any file is
    // made. The checker receives the name as given, _X included.
    if (Session::values().IntegrityCheckMode != 0
        && !IntegrityChecker::CheckTable(directory + tableNameIn, programDir, QStringLiteral("RX")))
        return false;

    QString tableName = tableNameIn;
    QString dictName = dictNameIn;
    // Only tableName decides whether this is a copy. With "Cli_X" and "Cli", the file base becomes
    // "Cli_X" and the description is that of "Cli_x", which is the original's description plus "
    // excluidos".
    const bool copy = isCopyName(tableName);
    if (copy) {
        tableName.chop(2);
        if (isCopyName(dictName))
            dictName.chop(2);
    }
    QString fileBase = tableName.trimmed().isEmpty() ? dictName.trimmed() : tableName.trimmed();
    if (copy)
        fileBase += QStringLiteral("_X");
    const QString description = tableDescription(copy ? dictName + QStringLiteral("_x") : dictName);

    if (!TableFile::exists(directory, fileBase))
        return createTable(dictName, directory, programDir, tableName, copy, fileBase, description);
    return verifyTable(dictName, directory, programDir, tableName, copy, fileBase, description);
}

// A record already under this key is edited rather than duplicated. The new version is posted only
// after StructureBuilder::create succeeds.
bool DataDictionary::createTable(const QString &dictName, const QString &directory, const QString &programDir,
                                 const QString &tableName, bool copy, const QString &fileBase,
                                 const QString &description)
{
    const QString key = verifiedKey(directory, fileBase, programDir);
    QString error;
    bool recorded = false;
    try {
        TbVerEstru.refresh();
        if (locateVerified(key))
            TbVerEstru.edit();
        else
            TbVerEstru.append();
        TbVerEstru.setValue(QStringLiteral("tab_est"), key);
        TbVerEstru.setValue(QStringLiteral("ver_est"), version_);
        recorded = true;
    } catch (const DbError &e) {
        error = e.message();
    }
    Progress::show(QStringLiteral("Criando ") + description);
    // A DbError while preparing the record skips the build. The progress text is cleared only on
    // success.
    if (recorded && StructureBuilder::create(dictName, directory, programDir, tableName, copy, &error)) {
        try {
            TbVerEstru.post();
            Progress::show(QString());
            return true;
        } catch (const DbError &e) {
            error = e.message();
        }
    }
    if (TbVerEstru.state() == Table::State::Insert || TbVerEstru.state() == Table::State::Edit)
        TbVerEstru.cancel();
    Messages::error(QStringLiteral("Erro de criação de") + description + QStringLiteral("\r\n") + QStringLiteral("Caminho: ")
                    + directory + QStringLiteral("\r\n")
                    + QStringLiteral("Verifique se o caminho é valido e se há espaço suficiente em disco.")
                    + QStringLiteral("\r\n") + QStringLiteral("A aplicação será terminada"));
    return false;
}

// Always returns false, so callers can return its result directly. The pending record is dropped
// first, so the old version stays recorded and a later start tries again.
bool DataDictionary::failedUpdate(const QString &directory, const QString &fileBase, const QString &description)
{
    if (TbVerEstru.state() == Table::State::Insert || TbVerEstru.state() == Table::State::Edit)
        TbVerEstru.cancel();
    const QString path = TableFile::path(directory, fileBase);
    // A file the engine finds damaged needs the integrity check, not disk
    // space or another path: say so.
    if (QFileInfo(path).isFile() && !TableFile::integrityCheck(path).isEmpty()) {
        Messages::error(QStringLiteral("Tabela ") + (description.isEmpty() ? fileBase : description)
                        + QStringLiteral(" danificada.") + QStringLiteral("\r\n") + QStringLiteral("Caminho: ") + directory
                        + QStringLiteral("\r\n")
                        + QStringLiteral("Execute a verificação de integridade das tabelas (inicie o sistema com "
                                         "LIBERAR) antes de voltar a usá-la.")
                        + QStringLiteral("\r\n") + QStringLiteral("A aplicação será terminada."));
        return false;
    }
    Messages::error(QStringLiteral("Não foi possível fazer mudança de estrutura de ") + description + QStringLiteral("\r\n")
                    + QStringLiteral("Caminho: ") + directory + QStringLiteral("\r\n")
                    + QStringLiteral("Verifique se o caminho é válido e se há espaço suficiente em disco.")
                    + QStringLiteral("\r\n") + QStringLiteral("A aplicação será terminada."));
    return false;
}

// Each pass refreshes and locates again, so a locked record can be retried on request. The loop is
// left with the record in insert or edit, carrying version_.
bool DataDictionary::verifyTable(const QString &dictName, const QString &directory, const QString &programDir,
                                 const QString &tableName, bool copy, const QString &fileBase,
                                 const QString &description)
{
    const QString key = verifiedKey(directory, fileBase, programDir);
    const QString ver = QStringLiteral("ver_est");
    try {
        for (;;) {
            TbVerEstru.refresh();
            if (!locateVerified(key)) {
                TbVerEstru.append();
                TbVerEstru.setValue(QStringLiteral("tab_est"), key);
                TbVerEstru.setValue(ver, version_);
                break;
            }
            // When the table is current, this returns without taking the record's lock.
            if (TbVerEstru.asInt(ver) >= version_ && !isForeign(directory, fileBase))
                return true;
            try {
                TbVerEstru.edit();
            } catch (const RecordLockedError &) {
                const MsgAnswer answer = Messages::show(
                    MsgIcon::Confirmation, MsgButtons::YesCancel,
                    QStringLiteral("Tabela ") + fileBase + QStringLiteral(" está sendo verificada por outro operador.")
                        + QStringLiteral("\r\n")
                        + QStringLiteral("Deseja tentar novamente ou cancelar a execução do sistema?"));
                // Any answer other than Yes returns false and leaves the file untouched.
                if (answer != MsgAnswer::Yes)
                    return false;
                // Look again: done by the other computer, or take the record
                // rather than restructure a file it may be rewriting.
                continue;
            }
            // The record as it is now, under its lock: the other computer may
            // have finished between the look and the edit.
            if (TbVerEstru.asInt(ver) >= version_ && !isForeign(directory, fileBase)) {
                TbVerEstru.cancel();
                return true;
            }
            // An older full-path key becomes the relative one here.
            TbVerEstru.setValue(QStringLiteral("tab_est"), key);
            TbVerEstru.setValue(ver, version_);
            break;
        }
    } catch (const DbError &) {
        return failedUpdate(directory, fileBase, description);
    }
    Progress::show(QStringLiteral("Verificando estrutura de ") + description);
    QString error;
    if (!StructureBuilder::update(dictName, directory, programDir, tableName, copy, &error))
        return failedUpdate(directory, fileBase, description);
    try {
        // A post that fails here is reported as a failed update, although the file was already
        // rebuilt.
        if (TbVerEstru.state() == Table::State::Insert || TbVerEstru.state() == Table::State::Edit)
            TbVerEstru.post();
    } catch (const DbError &) {
        return failedUpdate(directory, fileBase, description);
    }
    return true;
}
