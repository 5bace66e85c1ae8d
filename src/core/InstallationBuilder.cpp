#include "core/InstallationBuilder.h"

#include "core/AppCodes.h"
#include "core/DataDictionary.h"
#include "core/DictionaryText.h"
#include "core/GlobalStructure.h"
#include "core/Session.h"
#include "core/StructureBuilder.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgDatabase.h"
#include "pgstorage/PgEngine.h"
#include "pgstorage/PgNames.h"
#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlConnection.h"
#include "storage/SqlText.h"
#include "storage/PathCase.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"
#include "storage/TableFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

QStringList dataLines(const QString &resource)
{
    QFile file(resource);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Não foi possível ler ") + resource);
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty() && !t.startsWith(QLatin1Char('#')))
            lines << t;
    }
    return lines;
}

void createFrom(const DictionaryText &dictionary, const QString &tabStr, const QString &dir, const QString &fileName)
{
    const DictionaryTable *table = dictionary.find(tabStr);
    if (!table)
        throw DbError(QStringLiteral("Dicionário de dados não descreve a tabela ") + tabStr);
    TableDef def = table->definition;
    def.name = fileName;
    TableFile::create(dir, fileName, def);
}

// The same rows into a new table of a server installation, in bulk, inside
// the build's transaction; the sort keys beside their texts, as the files'
// trigger writes them.
void copyRows(PgEngine &server, const QString &dir, const TableDef &def, const QList<FieldDef> &kinds,
              const QList<QVariantList> &rows)
{
    QStringList columns;
    for (const FieldDef &field : kinds)
        columns << SqlText::quote(PgNames::column(field.name));
    QList<int> keyed;
    for (const QString &field : SortKey::keyedFields(def))
        for (int i = 0; i < kinds.size(); ++i)
            if (kinds[i].name.compare(field, Qt::CaseInsensitive) == 0) {
                keyed << i;
                columns << SqlText::quote(PgNames::column(SortKey::column(kinds[i].name)));
            }
    qsizetype at = 0;
    server.connection().copyIn(PgNames::qualified(server.folderOf(dir), def.name), columns, [&](QVariantList &row) {
        if (at == rows.size())
            return false;
        const QVariantList &values = rows[at++];
        for (int i = 0; i < values.size(); ++i) {
            if (!FieldCodec::toStorage(kinds[i], values[i]))
                throw DbError(QStringLiteral("Valor inválido para %1 em %2").arg(kinds[i].name, def.name));
            row << values[i];
        }
        for (const int i : std::as_const(keyed))
            row << (values[i].isNull() ? QVariant() : QVariant(SortKey::of(values[i].toString())));
        return true;
    });
}

// Rows of a new table in one transaction: a new installation's hundreds of
// dictionary rows would otherwise wait for a disk sync each.
void appendRows(const QString &dir, const QString &name, const QStringList &fields, const QList<QVariantList> &rows)
{
    const TableDef def = TableFile::readDefinition(dir, name);
    QList<FieldDef> kinds;
    QStringList quoted;
    QStringList marks;
    for (const QString &f : fields) {
        for (const FieldDef &field : def.fields)
            if (field.name.compare(f, Qt::CaseInsensitive) == 0)
                kinds << field;
        quoted << SqlText::quote(f);
        marks << QStringLiteral("?");
    }
    if (kinds.size() != fields.size())
        throw DbError(QStringLiteral("Campo desconhecido em ") + name);
    if (auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(dir))) {
        copyRows(*server, dir, def, kinds, rows);
        return;
    }
    SqlConnection db(TableFile::path(dir, name));
    db.begin();
    try {
        QSqlQuery insert = db.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                          .arg(SqlText::quote(def.name), quoted.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        for (const QVariantList &row : rows) {
            QVariantList stored;
            for (int i = 0; i < row.size(); ++i) {
                const std::optional<QVariant> value = FieldCodec::toStorage(kinds[i], row[i]);
                if (!value)
                    throw DbError(QStringLiteral("Valor inválido para %1 em %2").arg(kinds[i].name, name));
                stored << *value;
            }
            db.run(insert, stored);
        }
        db.commit();
    } catch (...) {
        db.rollback();
        throw;
    }
}

} // namespace

void InstallationBuilder::writeDictionaryTables(const QString &tabelasDir, const DictionaryText &dictionary)
{
    createFrom(dictionary, QStringLiteral("TBSTR"), tabelasDir, QStringLiteral("TbStr"));
    createFrom(dictionary, QStringLiteral("TBSTRD"), tabelasDir, QStringLiteral("TbStrD"));

    QList<QVariantList> headers;
    QList<QVariantList> details;
    for (const DictionaryTable &table : dictionary.tables) {
        headers << QVariantList{table.tabStr, table.description, dictionary.version, table.application};
        const QList<FieldDef> &fields = table.definition.fields;
        for (int i = 0; i < fields.size(); ++i)
            details << QVariantList{table.tabStr, QStringLiteral("C"), i + 1, fields[i].name, table.fieldDescriptions[i],
                                    FieldKinds::word(fields[i].kind),
                                    fields[i].kind == FieldKind::Text ? QVariant(fields[i].size) : QVariant()};
        const QList<IndexDef> &indexes = table.definition.indexes;
        for (int i = 0; i < indexes.size(); ++i)
            details << QVariantList{table.tabStr, QStringLiteral("I"), i + 1, indexes[i].fields.join(QLatin1Char(';')).toUpper(),
                                    QStringLiteral("Índice por ") + indexes[i].name,
                                    IndexKinds::word(indexes[i]),
                                    QVariant()};
    }
    appendRows(tabelasDir, QStringLiteral("TbStr"),
               {QStringLiteral("tab_str"), QStringLiteral("nom_str"), QStringLiteral("ver_str"), QStringLiteral("Apl_Str")}, headers);
    appendRows(tabelasDir, QStringLiteral("TbStrD"),
               {QStringLiteral("Tab_Str"), QStringLiteral("Tip_Str"), QStringLiteral("ord_str"), QStringLiteral("Cam_Str"),
                QStringLiteral("Des_Str"), QStringLiteral("Tip_Cam"), QStringLiteral("Tam_Cam")},
               details);
}

namespace {

const QString kBuildPrefix = QStringLiteral(".Tabelas.init-");

// Builds in progress hold a shared lock on the data root folder; a build
// that gets it exclusively knows no other is running and removes what dead
// ones left. The lock goes with its process.
class BuildLock
{
public:
    explicit BuildLock(const QString &root) : fd_(::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~BuildLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    BuildLock(const BuildLock &) = delete;
    BuildLock &operator=(const BuildLock &) = delete;

    bool valid() const { return fd_ >= 0; }
    bool alone() { return ::flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    bool share()
    {
        int rc;
        do
            rc = ::flock(fd_, LOCK_SH);
        while (rc != 0 && errno == EINTR);
        return rc == 0;
    }
    // The rename reaches the disk before the build reports success.
    void sync() { ::fsync(fd_); }

private:
    int fd_;
};

void removeDeadBuilds(const QString &root)
{
    const QDir dir(root);
    for (const QString &name : dir.entryList({kBuildPrefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
        QDir(dir.filePath(name)).removeRecursively();
}

// A build on a server installation (the server mounted on the data root):
// the build folder is a mount of the same server, so its tables are built
// where they will stay ("<build>/Tabelas" is the schema "tabelas" too), and
// everything is written in one transaction that only the end of a whole
// build commits. A build that fails or is killed leaves the database as it
// found it.
class ServerBuild
{
public:
    ServerBuild(const QString &dataRoot, const QString &buildRoot) : root_(buildRoot)
    {
        if (auto *server = dynamic_cast<PgEngine *>(StorageEngine::serverOf(dataRoot))) {
            // Under the data root's own folder of the server, so the data
            // root finds the tables where the build made them.
            engine_ = std::make_shared<PgEngine>(buildRoot, server->address(), server->folderOf(dataRoot));
            StorageEngine::mount(buildRoot, engine_);
        }
    }
    ~ServerBuild()
    {
        if (!engine_)
            return;
        transaction_.reset();
        StorageEngine::unmount(root_);
    }
    ServerBuild(const ServerBuild &) = delete;
    ServerBuild &operator=(const ServerBuild &) = delete;

    bool active() const { return engine_ != nullptr; }

    // Opens the transaction and refuses (throws DbError) a database that
    // already holds anything: only an empty one takes a new installation.
    // Builds at the same time wait for each other here, so the second finds
    // the first one's tables.
    void begin()
    {
        if (!engine_)
            return;
        PgConnection &connection = engine_->connection();
        transaction_ = std::make_unique<PgTransaction>(connection);
        PgDatabase::lockForBuild(connection);
        const QString where = engine_->description();
        if (TableFile::exists(root_ + QStringLiteral("Tabelas"), QStringLiteral("TbStr")))
            throw DbError(QString::fromUtf8("Já existe uma instalação no %1; nada foi alterado.").arg(where));
        if (const int tables = PgDatabase::userTables(connection, engine_->base()))
            throw DbError(QString::fromUtf8("A base de dados do %1 não está vazia (tabelas: %2): uma instalação nova "
                                            "precisa de uma base vazia. Nada foi alterado.")
                              .arg(where)
                              .arg(tables));
    }
    void commit()
    {
        if (transaction_)
            transaction_->commit();
    }

private:
    QString root_;
    std::shared_ptr<PgEngine> engine_;
    std::unique_ptr<PgTransaction> transaction_;
};

bool fail(QString *error, const QString &text)
{
    *error = text;
    return false;
}

// The build's tables, in buildRoot/Tabelas: the dictionary, the modules, the
// countries and the list of applications; then every other global table from
// the structure check, as at any start (its keys are relative to the data
// root, so they hold after the move), and what fill adds. On a server the
// whole of it is the one transaction of server.
bool makeTables(const QString &buildRoot, ServerBuild &server, const InstallationBuilder::Fill &fill, QString *error)
{
    const QString tabelas = buildRoot + QStringLiteral("Tabelas/");
    try {
        server.begin();
        const DictionaryText dictionary = DictionaryText::load(QStringLiteral(":/data/dictionary.txt"));
        InstallationBuilder::writeDictionaryTables(tabelas, dictionary);

        createFrom(dictionary, QStringLiteral("TBMOD"), tabelas, QStringLiteral("TbMod"));
        QList<QVariantList> moduleRows;
        for (const QString &line : dataLines(QStringLiteral(":/data/modules.txt"))) {
            const qsizetype bar = line.indexOf(QLatin1Char('|'));
            moduleRows << QVariantList{line.left(bar).trimmed(), line.mid(bar + 1).trimmed(), true};
        }
        appendRows(tabelas, QStringLiteral("TbMod"),
                   {QStringLiteral("cod_mod"), QStringLiteral("des_mod"), QStringLiteral("RX_mod")}, moduleRows);

        createFrom(dictionary, QStringLiteral("TBGIAPAI"), tabelas, QStringLiteral("TbGiaPai"));
        QList<QVariantList> countryRows;
        for (const QString &line : dataLines(QStringLiteral(":/data/countries.txt")))
            countryRows << QVariantList{line.toUpper()};
        appendRows(tabelas, QStringLiteral("TbGiaPai"), {QStringLiteral("nom_pai")}, countryRows);

        QString listError;
        if (!InstalledApplications::write(tabelas, {AppCodes::own()}, &listError))
            throw DbError(listError);
    } catch (const DbError &e) {
        return fail(error, e.message());
    }

    const InstalledApplications apps = InstalledApplications::load(tabelas);
    InstalledApplications::setCurrent(&apps);
    bool checked = false;
    {
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, buildRoot);
        checked = structure.runGlobal();
    }
    QString fillError;
    const bool filled = checked && (!fill || fill(buildRoot, &fillError));
    InstalledApplications::setCurrent(nullptr);
    if (!checked)
        return fail(error, QString::fromUtf8("A verificação das tabelas globais falhou."));
    if (!filled)
        return fail(error, fillError);
    try {
        server.commit();
    } catch (const DbError &e) {
        return fail(error, e.message());
    }
    return true;
}

} // namespace

bool InstallationBuilder::build(const QString &dataRootIn, QString *error, const Fill &fill)
{
    if (dataRootIn.trimmed().isEmpty())
        return fail(error, QString::fromUtf8("Informe o diretório de dados: um diretório em branco instalaria na pasta atual."));
    const QString dataRoot = QDir(dataRootIn).absolutePath() + QLatin1Char('/');
    const QString target = PathCase::resolve(dataRoot, QStringLiteral("Tabelas"));
    const QString buildName = kBuildPrefix + QString::number(QCoreApplication::applicationPid()) + QLatin1Char('/');
    if (StorageEngine::serverOf(dataRoot)) {
        // The folder of a folder installation keeps its own tables: a server
        // installation beside them would leave two sets of data in one root.
        if (QFileInfo(target).isDir() && !QDir(target).entryList({QStringLiteral("*.db")}, QDir::Files).isEmpty())
            return fail(error, QStringLiteral("O diretório ") + target
                                   + QString::fromUtf8(" guarda tabelas de uma instalação em arquivos; nada foi alterado."));
        // Everything is the server's: the build folder is only the name of
        // a mount, nothing is made in the data root's folder, and the
        // server's build lock keeps builds at the same time apart.
        ServerBuild server(dataRoot, dataRoot + buildName);
        return makeTables(dataRoot + buildName, server, fill, error);
    }
    if (TableFile::exists(target, QStringLiteral("TbStr")))
        return fail(error, QStringLiteral("Já existe uma instalação em ") + target + QStringLiteral("; nada foi alterado."));
    const QFileInfo targetInfo(target);
    if (targetInfo.exists()
        && (!targetInfo.isDir() || !QDir(target).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)))
        return fail(error, QStringLiteral("O diretório ") + target + QString::fromUtf8(" já existe e não está vazio; nada foi alterado."));
    if (!QDir().mkpath(dataRoot))
        return fail(error, QString::fromUtf8("Não foi possível criar o diretório ") + dataRoot);

    BuildLock lock(dataRoot);
    if (!lock.valid())
        return fail(error, QStringLiteral("Não foi possível abrir o diretório ") + dataRoot);
    if (lock.alone())
        removeDeadBuilds(dataRoot);
    if (!lock.share())
        return fail(error, QStringLiteral("Não foi possível travar o diretório ") + dataRoot);

    const QString buildRoot = dataRoot + buildName;
    QDir(buildRoot).removeRecursively(); // a dead build that had this process number
    const QString tabelas = buildRoot + QStringLiteral("Tabelas/");
    const auto undo = [&](const QString &text) {
        QDir(buildRoot).removeRecursively();
        return fail(error, text);
    };
    if (!QDir().mkpath(tabelas))
        return undo(QString::fromUtf8("Não foi possível criar o diretório ") + tabelas);
    ServerBuild unmounted(dataRoot, buildRoot);
    if (!makeTables(buildRoot, unmounted, fill, error))
        return undo(*error);

    // The one step that makes the installation appear, whole. An empty
    // "Tabelas" already there is replaced; one with anything in it is not.
    if (::rename(QFile::encodeName(buildRoot + QStringLiteral("Tabelas")).constData(),
                 QFile::encodeName(target).constData()) != 0) {
        const int cause = errno;
        return undo(TableFile::exists(target, QStringLiteral("TbStr"))
                        ? QStringLiteral("Já existe uma instalação em ") + target + QStringLiteral("; nada foi alterado.")
                        : QString::fromUtf8("Não foi possível mover a instalação para ") + target + QStringLiteral(": ")
                            + QString::fromLocal8Bit(std::strerror(cause)));
    }
    lock.sync();
    QDir(buildRoot).removeRecursively();
    return true;
}
