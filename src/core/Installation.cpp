#include "core/Installation.h"

#include "core/AppCodes.h"
#include "core/BrDate.h"
#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

using PathCase::withSeparator;

} // namespace

Installation::Installation(const QString &executablePath)
{
    const QFileInfo info(executablePath);
    exeDir_ = withSeparator(info.absolutePath());
    baseName_ = info.completeBaseName();
    privateName_ = baseName_;
    files_ = UserFiles::forProgram(exeDir_, baseName_);
}

Installation::~Installation() { unmountServer(); }

QString Installation::configFile() const { return files_.configFile(); }

QString Installation::tempDir() const { return files_.tempDir(); }

QString Installation::privateDir() const
{
    const QString temp = tempDir();
    return temp.isEmpty() ? QString() : temp + privateName_ + QLatin1Char('/');
}

QString Installation::configValue(const QString &section, const QString &key, const QString &def) const
{
    if (!files_.configIsLink()) {
        IniFile user(configFile());
        if (user.load() && user.contains(section, key))
            return user.value(section, key, def);
    }
    if (files_.computerConfigFile().isEmpty())
        return def;
    IniFile computer(files_.computerConfigFile());
    return computer.load() ? computer.value(section, key, def) : def;
}

QString Installation::serverAddress() const
{
    if (!serverOverride_.isEmpty())
        return serverOverride_.trimmed();
    if (!dataRootOverride_.isEmpty())
        return {};
    return configValue(QStringLiteral("BD"), QStringLiteral("SERVIDOR")).trimmed();
}

bool Installation::mountServer(const QString &root, const QString &address, std::shared_ptr<PgEngine> *engine, QString *error)
{
    try {
        auto server = std::make_shared<PgEngine>(root, address);
        // The first connection refuses an address carrying a password and
        // tells a server that does not answer, before anything is mounted.
        server->connection();
        StorageEngine::mount(root, server);
        *engine = std::move(server);
        return true;
    } catch (const DbError &e) {
        *error = e.message();
        return false;
    }
}

void Installation::unmountServer()
{
    if (!server_)
        return;
    StorageEngine::unmount(server_->root());
    server_.reset();
}

bool Installation::configuredRoot(QString *root, bool *blank, QString *error) const
{
    *blank = false;
    IniFile config(configFile());
    // A file that cannot be read whole (not clean text, say) stops the start:
    // its data root and locking setting are unknown, and running on with the
    // defaults would work on the wrong data with locking silently off.
    // Checked with a data root given on the command line too, for the same
    // file tells the locking setting.
    if (config.exists() && !config.load()) {
        *error = config.errorText();
        return false;
    }
    QString named;
    if (!dataRootOverride_.isEmpty()) {
        named = dataRootOverride_;
    } else if (!serverOverride_.isEmpty()) {
        // Empty, with the reason in error, when the folder is refused.
        *root = files_.serverDataDir(serverOverride_.trimmed(), error);
        return true;
    } else if (config.exists() || !configValue(QStringLiteral("BD"), QStringLiteral("LOCAL")).isEmpty()) {
        named = configValue(QStringLiteral("BD"), QStringLiteral("LOCAL")).trimmed();
        *blank = named.isEmpty();
    }
    *root = withSeparator(named.isEmpty() ? exeDir_ : QDir(exeDir_).absoluteFilePath(named));
    return true;
}

bool Installation::dataRootFound() const
{
    QString root, error;
    bool blank = false;
    if (files_.configIsLink() || !serverAddress().isEmpty() || !configuredRoot(&root, &blank, &error))
        return true;
    return QFileInfo(PathCase::resolve(root, QStringLiteral("Tabelas"))).isDir();
}

bool Installation::holdsSystemTables(const QString &root)
{
    const QString tabelas = PathCase::resolve(withSeparator(root), QStringLiteral("Tabelas"));
    return QFileInfo(tabelas).isDir() && TableFile::exists(tabelas, QStringLiteral("TbStr"));
}

bool Installation::writeDataRoot(const QString &root, QString *error, const QString &server) const
{
    if (!files_.makeConfigDir(error)) {
        if (error->isEmpty())
            *error = QString::fromUtf8("%1 é um atalho para outro lugar; nada foi gravado.").arg(configFile());
        return false;
    }
    IniFile config(configFile());
    if (config.exists() && !config.load()) {
        *error = QString::fromUtf8("Não foi possível ler %1; nada foi alterado.").arg(config.path());
        return false;
    }
    config.setValue(QStringLiteral("BD"), QStringLiteral("LOCAL"), root);
    if (!server.isEmpty())
        config.setValue(QStringLiteral("BD"), QStringLiteral("SERVIDOR"), server);
    if (config.save())
        return true;
    *error = QString::fromUtf8("Não foi possível gravar %1: %2").arg(config.path(), config.errorText());
    return false;
}

QString Installation::tabelasDir() const
{
    if (programDir_.isEmpty())
        return {};
    return withSeparator(PathCase::resolve(programDir_, QStringLiteral("Tabelas")));
}

bool Installation::start()
{
    BrDate::applyProcessFormat();
    SessionValues &session = Session::values();
    session.ExeDir = exeDir_;
    // A link put in place of the configuration would have the program read
    // and write wherever it points.
    if (files_.configIsLink()) {
        Messages::error(QString::fromUtf8("O arquivo de configuração %1 (ou a sua pasta) é um atalho para outro lugar e não será usado.")
                            .arg(configFile())
                        + QStringLiteral("\r\n") + QStringLiteral("Impossível continuar a execução da aplicação!"));
        return false;
    }
    // The user's folder for what the program writes as it goes (window
    // places, printer settings), also when the computer's file names the
    // data root and the user has none of his own yet.
    if (files_.layout() == UserFiles::Layout::PerUser) {
        QString unused;
        files_.makeConfigDir(&unused);
    }
    const QString computer = files_.computerConfigFile();
    if (!computer.isEmpty()) {
        IniFile defaults(computer);
        if (defaults.exists() && !defaults.load())
            Messages::warning(QString::fromUtf8("O arquivo de configuração do computador não pôde ser lido e foi ignorado:\r\n")
                              + defaults.errorText());
    }
    if (!findProgramDir())
        return false;
    session.ProgramDir = programDir_;
    if (!startEngine() || !holdTables())
        return false;
    session.LockingActive = lockingActive();
    return true;
}

bool Installation::findProgramDir()
{
    QString root, error;
    bool blank = false;
    if (!configuredRoot(&root, &blank, &error)) {
        Messages::error(QStringLiteral("Não foi possível ler o arquivo de configuração:\r\n") + error
                        + QStringLiteral("\r\n") + QStringLiteral("Impossível continuar a execução da aplicação!"));
        return false;
    }
    if (root.isEmpty()) {
        Messages::error(error + QStringLiteral("\r\n") + QStringLiteral("Impossível continuar a execução da aplicação!"));
        return false;
    }
    if (blank) {
        // Beside the program the folder it runs from is written back as the
        // data root; a user's own file is left for the first start to fill.
        if (files_.layout() == UserFiles::Layout::BesideTheProgram) {
            IniFile config(configFile());
            config.load();
            config.setValue(QStringLiteral("BD"), QStringLiteral("LOCAL"), exeDir_);
            config.save();
        }
        Messages::warning(QStringLiteral("Não foi especificado o local do banco de dados no arquivo de inicialização.\r\n"
                                         "O sistema assumirá o seguinte local: \r\n") + exeDir_);
    }

    const QString server = serverAddress();
    if (!server.isEmpty())
        return findServerTables(root, server);
    const QString tabelas = PathCase::resolve(root, QStringLiteral("Tabelas"));
    if (!QFileInfo(tabelas).isDir()) {
        Messages::error(QStringLiteral("Tabelas do sistema não encontradas em: \r\n") + root + QStringLiteral("Tabelas")
                        + QStringLiteral("\r\n") + QStringLiteral("Impossível continuar a execução da aplicação!"));
        programDir_.clear();
        return false;
    }
    programDir_ = root;
    return true;
}

// A server installation: the tables, locks, markers and documents are all
// the server's, so the data root is only the name the tables go by. Its
// folder is neither looked for nor made: nothing of the installation is kept
// there, and a folder that is not there keeps no computer apart from the
// others.
bool Installation::findServerTables(const QString &root, const QString &address)
{
    const auto stop = [](const QString &why) {
        Messages::error(why + QStringLiteral("\r\n") + QStringLiteral("Impossível continuar a execução da aplicação!"));
        return false;
    };
    QString error;
    if (!mountServer(root, address, &server_, &error))
        return stop(error);
    try {
        if (!TableFile::exists(root + QStringLiteral("Tabelas"), QStringLiteral("TbStr"))) {
            const QString where = server_->description();
            unmountServer();
            return stop(QString::fromUtf8("Tabelas do sistema não encontradas no %1 (crie a instalação com remetix-cli init --server).")
                            .arg(where));
        }
    } catch (const DbError &e) {
        unmountServer();
        return stop(e.message());
    }
    programDir_ = root;
    return true;
}

bool Installation::startEngine()
{
    QString refused;
    const QString temp = files_.tempDir(&refused);
    if (temp.isEmpty()) {
        Kernix::TrataErro(QStringLiteral("Erro na inicialização do BDE."), refused);
        return false;
    }
    const QString dir = temp + privateName_ + QLatin1Char('/');
    if (!QDir().mkpath(dir)) {
        Kernix::TrataErro(QStringLiteral("Erro na inicialização do BDE."),
                          QStringLiteral("Não foi possível criar o diretório ") + dir);
        return false;
    }
    QString blocked;
    if (singleCopy_ && !guard_.acquire(dir, &blocked)) {
        Messages::error(QStringLiteral("Erro na inicialização do sistema.\r\nNão foi possível apagar arquivo de controle: ")
                        + blocked + QStringLiteral("\r\n")
                        + QStringLiteral("Verifique se a aplicação já está em uso no mesmo computador.") + QStringLiteral("\r\n")
                        + QStringLiteral("Se estiver, feche e deixe apenas uma cópia aberta por computador.") + QStringLiteral("\r\n")
                        + QStringLiteral("Caso o problema persista contate o suporte técnico."));
        return false;
    }
    return true;
}

// From here until the end every restore of the global tables sees this copy,
// whether an operator logs in or not: the copy opens those tables before the
// login and would otherwise go on with files replaced under it.
bool Installation::holdTables()
{
    QString error;
    switch (running_.take(tabelasDir(), &error)) {
    case RunningCopy::Result::Taken:
        return true;
    case RunningCopy::Result::Replacing:
        Messages::information(QStringLiteral("Arquivos Padrões em processo de Backup! Acesso negado."));
        return false;
    case RunningCopy::Result::Failed:
        break;
    }
    Kernix::TrataErro(QStringLiteral("Erro na inicialização do sistema."), error);
    return false;
}

void Installation::finish()
{
    running_.release();
    guard_.release();
    unmountServer();
    InstalledApplications::setCurrent(nullptr);
    programDir_.clear();
    Session::reset();
}

bool Installation::lockingActive() const
{
    IniFile config(configFile());
    if (config.exists() && !config.load())
        return false;
    return configValue(QStringLiteral("CONFIG"), QStringLiteral("TRAVAMENTO"), QStringLiteral("INATIVO")).trimmed()
        == QLatin1String("ATIVO");
}

QString Installation::temporaryFileName(int operatorCode) const
{
    QDir().mkpath(privateDir());
    return privateDir() + AppCodes::own() + QStringLiteral("%1").arg(operatorCode, 3, 10, QLatin1Char('0'))
        + QStringLiteral(".tmp");
}
