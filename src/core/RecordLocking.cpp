#include "core/RecordLocking.h"

#include "core/Messages.h"
#include "core/Session.h"
#include "core/UniKernix.h"
#include "core/Busy.h"
#include "storage/DbError.h"
#include "storage/PathCase.h"
#include "storage/SharedServices.h"
#include "storage/StorageEngine.h"
#include "storage/Table.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cerrno>
#include <cstring>
#include <memory>
#include <unordered_map>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace RecordLocking {

namespace {

const QString kRetry = QStringLiteral("Para continuar tentando escolha \"Sim\".\r\nPara abortar o processo escolha \"Não\".");

const QSet<QString> &globalTables()
{
    static const QSet<QString> names{
        QStringLiteral("TBEMP"), QStringLiteral("TBOPR"), QStringLiteral("TBOPRLOG"), QStringLiteral("TBOPRLOG1"),
        QStringLiteral("TBNIV"), QStringLiteral("TBMOD"), QStringLiteral("TBETQ"), QStringLiteral("TBCEP"),
        QStringLiteral("TBSTR"), QStringLiteral("TBSTRD"), QStringLiteral("TBVERESTRU"), QStringLiteral("TBJUR"),
        QStringLiteral("TBCTD"), QStringLiteral("TBGIAPAI"), QStringLiteral("TBORG"), QStringLiteral("TBCAE"),
        QStringLiteral("TBCNAE"), QStringLiteral("TBRAMATIV"),
    };
    return names;
}

// The company module's tables and whether they live with the central company.
const QHash<QString, bool> &companyTables()
{
    static const QHash<QString, bool> names{
        {QStringLiteral("TBCLI"), true}, {QStringLiteral("TBCLI2"), true}, {QStringLiteral("TBSITUA"), true},
        {QStringLiteral("TBFOR"), true}, {QStringLiteral("TBPLA"), true}, {QStringLiteral("TBPCLI"), true},
        {QStringLiteral("TBITE"), true}, {QStringLiteral("TBCLIENQ"), true}, {QStringLiteral("TBCLIMV"), true},
        {QStringLiteral("TBCLIQS"), true}, {QStringLiteral("TBCLIFAT"), true}, {QStringLiteral("TBTIT"), false},
        {QStringLiteral("TBLOG"), false},
    };
    return names;
}

QString tabelas() { return PathCase::resolve(Session::values().ProgramDir, QStringLiteral("Tabelas")); }

QString companyFile(int code)
{
    const QString dir = PathCase::resolve(tabelas(), QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')));
    return PathCase::resolve(dir, QStringLiteral("Semaforo.trv"));
}

// One exclusive pass over a semaphore file.
class SemaphoreFile
{
public:
    explicit SemaphoreFile(const QString &path, bool create)
    {
        const QByteArray native = QFile::encodeName(path);
        fd_ = ::open(native.constData(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0666);
        if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~SemaphoreFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }

    QByteArray readAll() const
    {
        QByteArray bytes;
        char buffer[4096];
        ::lseek(fd_, 0, SEEK_SET);
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, n);
        return bytes;
    }
    bool writeAt(qint64 offset, const QByteArray &bytes) const
    {
        return ::pwrite(fd_, bytes.constData(), size_t(bytes.size()), offset) == bytes.size();
    }

private:
    int fd_ = -1;
};

struct Holder
{
    qint64 offset = -1; // of the matching record, -1 without one
    int code = 0;
};

Holder findHolder(const QByteArray &bytes, const QString &name)
{
    const QByteArray wanted = name.toLatin1();
    for (qint64 at = 0; at + recordSize <= bytes.size(); at += recordSize) {
        QByteArray text = bytes.mid(at, recordSize);
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text.truncate(zero);
        const qsizetype eq = text.indexOf('=');
        if (eq < 0 || text.left(eq) != wanted)
            continue;
        return {at, text.mid(eq + 1).toInt()};
    }
    return {};
}

// Which program holds a semaphore record is kept beside the file: a byte
// lock at the record's offset in "Semaforo.lck", taken with an
// open-file-description lock when the record is written and dropped at
// unlock. The kernel drops it when the program dies, so a record whose byte
// nobody holds was left by a program that ended without unlocking, and is
// free whatever code it shows. A program uses one description per side file
// while it holds any of its bytes: a second lock of a name it already holds
// (another window of the session) is granted, any other program waits,
// whatever operator code either runs as. The semaphore
// file itself is only ever flock'ed and the side file only fcntl-locked, since
// a network file system may make the two kinds one lock.
class SideFile
{
public:
    explicit SideFile(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666))
    {
    }
    ~SideFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SideFile(const SideFile &) = delete;
    SideFile &operator=(const SideFile &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // False once the file at path is no longer the one open here (removed,
    // or replaced by a restore): locks on the old one protect nothing.
    bool isCurrent(const QString &path) const
    {
        struct stat opened;
        struct stat named;
        return ::fstat(fd_, &opened) == 0 && opened.st_nlink > 0
            && ::stat(QFile::encodeName(path).constData(), &named) == 0 && named.st_dev == opened.st_dev
            && named.st_ino == opened.st_ino;
    }
    // Taken, or held by another program, or the lock could not be asked for.
    enum class Result { Taken, Busy, Failed };
    Result take(qint64 offset)
    {
        if (setLock(F_WRLCK, offset)) {
            held_.insert(offset);
            return Result::Taken;
        }
        return errno == EAGAIN || errno == EACCES ? Result::Busy : Result::Failed;
    }
    bool holds(qint64 offset) const { return held_.contains(offset); }
    bool idle() const { return held_.isEmpty(); }
    void release(qint64 offset)
    {
        setLock(F_UNLCK, offset);
        held_.remove(offset);
    }

private:
    bool setLock(short type, qint64 offset) const
    {
        struct flock lock;
        std::memset(&lock, 0, sizeof lock);
        lock.l_type = type;
        lock.l_whence = SEEK_SET;
        lock.l_start = offset;
        lock.l_len = 1;
        while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
            if (errno != EINTR)
                return false;
        }
        return true;
    }

    int fd_ = -1;
    QSet<qint64> held_;
};

// The side file of a semaphore file for one pass, kept open from pass to
// pass while this program holds one of its bytes and closed once it holds
// none, so that no idle descriptor stays on a company's directory.
class SidePass
{
public:
    explicit SidePass(const QString &semaphorePath)
        : path_(PathCase::resolve(QFileInfo(semaphorePath).path(), QStringLiteral("Semaforo.lck")))
    {
        std::unique_ptr<SideFile> &file = files()[path_];
        if (!file || !file->isOpen() || !file->isCurrent(path_))
            file = std::make_unique<SideFile>(path_);
        file_ = file->isOpen() ? file.get() : nullptr;
    }
    ~SidePass()
    {
        const auto it = files().find(path_);
        if (it != files().end() && it->second->idle())
            files().erase(it);
    }
    SidePass(const SidePass &) = delete;
    SidePass &operator=(const SidePass &) = delete;

    // Null when the side file cannot be opened.
    SideFile *file() const { return file_; }

private:
    static std::unordered_map<QString, std::unique_ptr<SideFile>> &files()
    {
        static std::unordered_map<QString, std::unique_ptr<SideFile>> open;
        return open;
    }

    QString path_;
    SideFile *file_ = nullptr;
};

QString operatorText(int code)
{
    if (code == 0)
        return QStringLiteral("(linha de comando)");
    try {
        Table operators;
        operators.setDirectory(tabelas());
        operators.setTableName(QStringLiteral("TbOpr"));
        operators.open();
        if (operators.locate(QStringLiteral("cod_opr"), {code})) {
            QString text = operators.asString(QStringLiteral("nom_opr")).trimmed();
            const QString dep = operators.asString(QStringLiteral("dep_opr")).trimmed();
            const QString fon = operators.asString(QStringLiteral("fon_opr")).trimmed();
            if (!dep.isEmpty())
                text += QStringLiteral(" do departamento ") + dep;
            if (!fon.isEmpty())
                text += QStringLiteral(" ramal ") + fon;
            return text;
        }
    } catch (const DbError &) {
    }
    return QString::number(code);
}

bool accessQuestion(MsgIcon icon)
{
    return Messages::show(icon, MsgButtons::YesNo,
                          QStringLiteral("ERRO DE TRAVAMENTO\r\nNão foi possível acessar o controle de travamentos (semáforo)!\r\n")
                              + kRetry)
        == MsgAnswer::Yes;
}

enum class Pass { Taken, Busy, NoAccess, WriteFailed };

struct Attempt
{
    Pass pass;
    int holder = 0; // the code written in the busy record
};

// The engine that keeps the semaphores of path's directory itself (the
// server), or null where they are the directory's files.
SharedServices *sharedOf(const QString &path) { return StorageEngine::of(QFileInfo(path).path()).services(); }

// One exclusive pass over the file: the record is taken unless another
// program holds it. The file is closed on return, before any pause or
// question, so that the holder can get in to unlock.
Attempt tryLock(const QString &path, const QString &name)
{
    if (SharedServices *shared = sharedOf(path)) {
        int holder = 0;
        switch (shared->takeSemaphore(QFileInfo(path).path(), name, Session::values().OperatorCode, &holder)) {
        case SharedServices::Take::Taken:
            return {Pass::Taken};
        case SharedServices::Take::Busy:
            return {Pass::Busy, holder};
        case SharedServices::Take::Failed:
            break;
        }
        return {Pass::NoAccess};
    }
    SemaphoreFile file(path, true);
    if (!file.isOpen())
        return {Pass::NoAccess};
    const SidePass pass(path);
    SideFile *side = pass.file();
    if (!side)
        return {Pass::NoAccess};
    const QByteArray bytes = file.readAll();
    const Holder holder = findHolder(bytes, name);
    const qint64 at = holder.offset >= 0 ? holder.offset : (bytes.size() / recordSize) * recordSize;
    const bool heldBefore = side->holds(at);
    switch (side->take(at)) {
    case SideFile::Result::Taken:
        break;
    case SideFile::Result::Busy:
        return {Pass::Busy, holder.code};
    case SideFile::Result::Failed:
        return {Pass::NoAccess};
    }
    if (!file.writeAt(at, record(name, Session::values().OperatorCode))) {
        if (!heldBefore)
            side->release(at);
        return {Pass::WriteFailed};
    }
    return {Pass::Taken};
}

bool lockOne(const QString &name, BusyScope &cursor)
{
    const QString path = semaphoreFile(name);
    if (path.isEmpty())
        return false;
    int count = 0;
    for (;;) {
        const Attempt attempt = tryLock(path, name);
        if (attempt.pass == Pass::Taken)
            return true;
        if (attempt.pass == Pass::WriteFailed)
            return false;
        if (++count < attempts) {
            Kernix::Delay(1000);
            continue;
        }
        cursor.restore();
        const bool again = attempt.pass == Pass::NoAccess
            ? accessQuestion(MsgIcon::Warning)
            : Messages::show(MsgIcon::Warning, MsgButtons::YesNo,
                             QStringLiteral("ERRO DE TRAVAMENTO\r\nOperador ") + operatorText(attempt.holder)
                                 + QStringLiteral("\r\n") + QStringLiteral("está travando o registro desejado.")
                                 + QStringLiteral("\r\n") + kRetry)
                == MsgAnswer::Yes;
        if (!again)
            return false;
        cursor.again();
        count = 0;
    }
}

// One exclusive pass that frees the record of name, unless another program
// holds it (its lock is not ours to end). False when the file or its side
// file cannot be opened.
bool tryUnlock(const QString &path, const QString &name)
{
    if (SharedServices *shared = sharedOf(path))
        return shared->releaseSemaphore(QFileInfo(path).path(), name);
    SemaphoreFile file(path, false);
    if (!file.isOpen())
        return false;
    const SidePass pass(path);
    SideFile *side = pass.file();
    if (!side)
        return false;
    const Holder holder = findHolder(file.readAll(), name);
    if (holder.offset < 0)
        return true;
    switch (side->take(holder.offset)) {
    case SideFile::Result::Taken:
        break;
    case SideFile::Result::Busy:
        return true;
    case SideFile::Result::Failed:
        return false;
    }
    file.writeAt(holder.offset, record(name, 0));
    side->release(holder.offset);
    return true;
}

} // namespace

QByteArray record(const QString &name, int operatorCode)
{
    QByteArray bytes = (name + QLatin1Char('=') + QString::number(operatorCode)).toLatin1().left(recordSize);
    bytes.append(QByteArray(recordSize - bytes.size(), '\0'));
    return bytes;
}

QString semaphoreFile(const QString &tableName)
{
    const QString name = tableName.trimmed().toUpper();
    const SessionValues &session = Session::values();
    static const QSet<QString> companyCoded{QStringLiteral("TBVENDA"), QStringLiteral("TBBASU"),
                                            QStringLiteral("TBDECO"), QStringLiteral("TBSAIDAS")};
    if (companyCoded.contains(name))
        return companyFile(session.CompanyCode);
    if (globalTables().contains(name))
        return PathCase::resolve(tabelas(), QStringLiteral("Semaforo.trv"));
    const auto company = companyTables().constFind(name);
    if (company != companyTables().constEnd()) {
        const QString dir = *company ? session.CentralDir : session.CompanyDir;
        QString trimmed = dir;
        while (trimmed.endsWith(QLatin1Char('/')))
            trimmed.chop(1);
        bool ok = false;
        const int code = trimmed.right(3).toInt(&ok);
        if (ok && !trimmed.isEmpty())
            return companyFile(code);
    }
    if (session.CompanyCode > 0)
        return companyFile(session.CompanyCode);
    Messages::error(QStringLiteral("ERRO DE TRAVAMENTO DE ARQUIVOS\r\nNão foi possível encontrar objeto ") + name);
    return {};
}

bool lock(const QStringList &names)
{
    if (!Session::values().LockingActive)
        return true;
    BusyScope cursor;
    QStringList taken;
    for (const QString &raw : names) {
        const QString name = raw.trimmed().toUpper();
        if (name.isEmpty())
            continue;
        if (!lockOne(name, cursor)) {
            for (auto it = taken.crbegin(); it != taken.crend(); ++it)
                unlock({*it});
            return false;
        }
        taken << name;
    }
    return true;
}

bool unlock(const QStringList &names)
{
    if (!Session::values().LockingActive)
        return true;
    BusyScope cursor;
    for (const QString &raw : names) {
        const QString name = raw.trimmed().toUpper();
        if (name.isEmpty())
            continue;
        const QString path = semaphoreFile(name);
        if (path.isEmpty())
            return false;
        if (!sharedOf(path) && !QFile::exists(path))
            continue;
        for (int count = 1; !tryUnlock(path, name); ++count) {
            if (count < attempts) {
                Kernix::Delay(30);
                continue;
            }
            cursor.restore();
            if (!accessQuestion(MsgIcon::Confirmation))
                return false;
            cursor.again();
            count = 0;
        }
    }
    return true;
}

Table::BeforeEvent lockEvent(const QString &name)
{
    return [name](Table &) { return lock({name}); };
}

Table::AfterEvent unlockEvent(const QString &name)
{
    return [name](Table &) { unlock({name}); };
}

QString stampOperatorText(int code)
{
    try {
        Table operators;
        operators.setDirectory(tabelas());
        operators.setTableName(QStringLiteral("TbOpr"));
        operators.open();
        if (operators.locate(QStringLiteral("cod_opr"), {code}))
            return QStringLiteral("pelo usuário ") + operators.asString(QStringLiteral("nom_opr")).trimmed();
    } catch (const DbError &) {
    }
    return QStringLiteral("por outro usuário.");
}

Conflict editConflict(Table &table, ConflictMode mode)
{
    const int stamp = int(table.asInt(QStringLiteral("ass_opr")));
    const int own = Session::values().OperatorCode;
    const bool free = stamp == 0 || stamp == own;
    const QString reload = QStringLiteral("Para recarregar o registro escolha \"Sim\".\r\nPara cancelar a operação escolha \"Cancelar\".");
    switch (mode) {
    case ConflictMode::StampTest:
        return stamp == own ? Conflict::Proceed : Conflict::Cancel;
    case ConflictMode::Change:
    case ConflictMode::DeleteConfirmed: {
        if (free)
            return Conflict::Proceed;
        const QString head = mode == ConflictMode::Change
            ? QStringLiteral("ERRO DE ATUALIZAÇÃO\r\nNão foi possível completar esta alteração.\r\n")
            : QStringLiteral("ERRO DE EXCLUSÃO\r\nNão foi possível completar a exclusão.\r\n");
        const MsgAnswer answer = Messages::show(MsgIcon::Warning, MsgButtons::YesCancel,
                                                head + QStringLiteral("Registro já modificado ") + stampOperatorText(stamp)
                                                    + QStringLiteral("\r\n") + reload);
        return answer == MsgAnswer::Yes ? Conflict::Reload : Conflict::Cancel;
    }
    case ConflictMode::Delete: {
        if (free)
            return Conflict::Proceed;
        const QString who = stampOperatorText(stamp);
        if (Messages::show(MsgIcon::Warning, MsgButtons::YesNo,
                           QStringLiteral("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado ") + who
                               + QStringLiteral("\r\nDeseja exclui-lo mesmo assim?"))
            == MsgAnswer::Yes)
            return Conflict::Proceed;
        const MsgAnswer answer = Messages::show(MsgIcon::Warning, MsgButtons::YesCancel,
                                                QStringLiteral("ERRO DE EXCLUSÃO\r\nRegistro está sendo modificado ") + who
                                                    + QStringLiteral("\r\n") + reload);
        return answer == MsgAnswer::Yes ? Conflict::Reload : Conflict::Cancel;
    }
    }
    return Conflict::Cancel;
}

bool clearStamp(Table &table)
{
    try {
        table.edit();
        if (table.state() != Table::State::Edit)
            return false;
        table.setValue(QStringLiteral("ass_opr"), 0);
        table.post();
        table.flush();
        return true;
    } catch (const DbError &) {
        if (table.state() == Table::State::Edit)
            table.cancel();
        return false;
    }
}

} // namespace RecordLocking
