#include "core/IniFile.h"

#include "core/ControlCharacters.h"
#include "core/Cp1252.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Bytes are UTF-8 throughout; the library needs no wide-character layer.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>

struct IniFile::Data
{
    // Multi-key so that a duplicate key keeps its first value, as Windows reads it.
    Data() : ini(true, true, false) { ini.SetSpaces(false); }
    CSimpleIniA ini;
};

namespace {

QByteArray u8(const QString &s) { return s.toUtf8(); }

template <class Names>
QStringList inLoadOrder(Names names)
{
    names.sort(CSimpleIniA::Entry::LoadOrder());
    QStringList list;
    for (const auto &entry : names)
        list << QString::fromUtf8(entry.pItem);
    return list;
}

// Where the text holds a character no configuration line has (a NUL byte, a
// control character other than tab and line ends): ", linha N: ...". The
// parser would stop at a NUL and drop the rest, so such a file is refused
// whole rather than read in part and later written back without its end.
QString notCleanText(const QByteArray &utf8)
{
    const QString text = QString::fromUtf8(utf8);
    int line = 1;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            ++line;
        else if (ControlCharacters::isControl(c) && !ControlCharacters::isLineSpace(c))
            return QStringLiteral(", linha %1: caractere de controle %2; o arquivo não é texto.").arg(line).arg(ControlCharacters::name(c));
    }
    return {};
}

} // namespace

IniFile::IniFile(const QString &path) : path_(path), data_(std::make_unique<Data>()) {}

IniFile::~IniFile() = default;

bool IniFile::exists() const { return QFile::exists(path_); }

bool IniFile::load()
{
    data_ = std::make_unique<Data>();
    error_.clear();
    read_ = false;
    QFile file(path_);
    if (!file.exists()) {
        error_ = QStringLiteral("arquivo não encontrado: ") + path_;
        read_ = true; // nothing there to lose
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = path_ + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error_ = path_ + QStringLiteral(": ") + file.errorString();
        return false;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    else if (!Cp1252::isUtf8(bytes))
        bytes = Cp1252::decode(bytes).toUtf8();
    if (const QString wrong = notCleanText(bytes); !wrong.isEmpty()) {
        error_ = path_ + wrong;
        return false;
    }
    if (data_->ini.LoadData(bytes.constData(), size_t(bytes.size())) < 0) {
        error_ = QStringLiteral("formato inválido: ") + path_;
        return false;
    }
    read_ = true;
    return true;
}

bool IniFile::save()
{
    // What this object holds is all of the file only when it read the file.
    if (!read_ && QFileInfo::exists(path_)) {
        error_ = QStringLiteral("%1 não foi lido por inteiro e não será regravado.").arg(path_);
        return false;
    }
    std::string text;
    if (data_->ini.Save(text, false) < 0) {
        error_ = QStringLiteral("não foi possível montar o arquivo");
        return false;
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly)) {
        error_ = file.errorString();
        return false;
    }
    QByteArray bytes = QByteArray::fromStdString(text);
    bytes.replace("\r\n", "\n");
    bytes.replace("\n", "\r\n");
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        error_ = file.errorString();
        return false;
    }
    return true;
}

QString IniFile::value(const QString &section, const QString &key, const QString &def) const
{
    const char *v = data_->ini.GetValue(u8(section).constData(), u8(key).constData(), nullptr);
    return v ? QString::fromUtf8(v) : def;
}

int IniFile::intValue(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const int v = value(section, key).trimmed().toInt(&ok);
    return ok ? v : def;
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    data_->ini.SetValue(u8(section).constData(), u8(key).constData(), u8(value).constData(), nullptr, true);
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return data_->ini.GetValue(u8(section).constData(), u8(key).constData(), nullptr) != nullptr;
}

void IniFile::removeKey(const QString &section, const QString &key)
{
    data_->ini.Delete(u8(section).constData(), u8(key).constData(), true);
}

void IniFile::removeSection(const QString &section)
{
    data_->ini.Delete(u8(section).constData(), nullptr, true);
}

QStringList IniFile::sections() const
{
    CSimpleIniA::TNamesDepend names;
    data_->ini.GetAllSections(names);
    QStringList list = inLoadOrder(names);
    list.removeAll(QString());
    return list;
}

QStringList IniFile::keys(const QString &section) const
{
    CSimpleIniA::TNamesDepend names;
    data_->ini.GetAllKeys(u8(section).constData(), names);
    QStringList list = inLoadOrder(names);
    list.removeDuplicates();
    return list;
}
