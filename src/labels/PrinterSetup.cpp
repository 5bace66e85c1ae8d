/*
 * Reads and saves the label program's printer settings and applies them to a TPrintFast engine.
 * The settings come from one of two places, and configure() picks between them. When the program's
 * INI file has ESTACAO set to "S", the workstation's own values in section CONFIGURACOES are used.
 * Otherwise the operator's preferences from OperatorService are used, and only CARACTER is taken
 * from the INI. The same file also keeps a per-printer calibration offset in sections named by
 * offsetSection(). Saving for the operator resets ESTACAO to "N", so the next configure() reads
 * the operator's preferences again.
 */
#include "labels/PrinterSetup.h"

#include "core/IniFile.h"
#include "core/Messages.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UserFiles.h"
#include "printing/TPrintFast.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace PrinterSetup {

namespace {

// The one section that holds every workstation key; the calibration offsets live in sections of
// their own.
const QString kSection = QStringLiteral("CONFIGURACOES");

// Every yes/no key is stored as "S" or "N", and the readers treat anything other than "S" as no.
QString flag(bool on) { return on ? QStringLiteral("S") : QStringLiteral("N"); }

// The settings' folder, made before the file is written: per user it may
// not exist yet.
void makeFolder(const QString &exeDir)
{
    // Any text the call reports is dropped; a folder that cannot be made shows up later, when the
    // save fails.
    QString ignored;
    UserFiles::forProgram(exeDir).makeConfigDir(&ignored);
}

} // namespace

QStringList keys()
{
    // The full key list that ensureIni() writes blank into a new file.
    return {QStringLiteral("ESTACAO"),      QStringLiteral("IMPRESSORA"),   QStringLiteral("PORTA"),
            QStringLiteral("ENDERECO"),     QStringLiteral("SPOOL"),        QStringLiteral("ESTADO"),
            QStringLiteral("CARACTER"),     QStringLiteral("BOLETIM"),      QStringLiteral("DARF_NORMAL"),
            QStringLiteral("DARF_SIMPLES"), QStringLiteral("IMPRESSORA_CON"), QStringLiteral("PORTA_CON")};
}

QString iniFile(const QString &exeDir) { return UserFiles::forProgram(exeDir).printerSettingsFile(); }

// Creates the file only when it is missing, with every key present and empty; an existing file is
// left exactly as it is.
bool ensureIni(const QString &exeDir)
{
    makeFolder(exeDir);
    IniFile ini(iniFile(exeDir));
    if (ini.exists())
        return true;
    ini.load();
    for (const QString &key : keys())
        ini.setValue(kSection, key, QString());
    if (ini.save())
        return true;
    Messages::error(QStringLiteral("Erro na criação do arquivo de configurações de impressora!"));
    return false;
}

bool workstationRules(const QString &exeDir)
{
    IniFile ini(iniFile(exeDir));
    return ini.load() && ini.value(kSection, QStringLiteral("ESTACAO")) == QLatin1String("S");
}

// An empty IMPRESSORA gives position -1. A non-integer, such as "3a", shows an error and returns
// false with out left untouched, because *out is only assigned at the end.
bool readWorkstation(const QString &exeDir, Settings *out)
{
    IniFile ini(iniFile(exeDir));
    ini.load();
    const auto value = [&](const char *key) { return ini.value(kSection, QString::fromLatin1(key)); };
    Settings s;
    s.workstation = value("ESTACAO") == QLatin1String("S");
    const QString model = value("IMPRESSORA").trimmed();
    bool number = true;
    s.position = model.isEmpty() ? -1 : model.toInt(&number);
    if (!number) {
        Messages::error(QStringLiteral("'%1' não é um valor inteiro válido").arg(value("IMPRESSORA")));
        return false;
    }
    s.port = value("PORTA");
    s.address = value("ENDERECO");
    s.spool = value("SPOOL") == QLatin1String("S");
    s.checkState = value("ESTADO") == QLatin1String("S");
    s.specialChars = value("CARACTER") == QLatin1String("S");
    *out = s;
    return true;
}

// The operator's record gives the printer name, and the position is looked up from that name
// rather than stored. A missing record shows notFoundText followed by the operator's name.
bool readOperator(const QString &exeDir, Settings *out, const QString &notFoundText)
{
    OperatorService::Preferences p;
    if (!OperatorService::readPreferences(&p)) {
        Messages::plain(notFoundText + Session::values().OperatorName);
        return false;
    }
    IniFile ini(iniFile(exeDir));
    ini.load();
    Settings s;
    s.printerName = p.printer;
    s.position = PrinterModels::position(p.printer);
    s.port = p.port;
    s.address = p.address;
    s.chequePort = p.chequePort;
    s.spool = p.spool == QLatin1String("S");
    s.checkState = p.checkState == QLatin1String("S");
    s.specialChars = ini.value(kSection, QStringLiteral("CARACTER")) == QLatin1String("S");
    *out = s;
    return true;
}

// A file that fails to load only aborts the save when it exists; a missing file is written fresh.
// ESTACAO is taken from s, so this is also where workstation rules are switched on or off.
bool saveWorkstation(const QString &exeDir, const Settings &s)
{
    makeFolder(exeDir);
    IniFile ini(iniFile(exeDir));
    if (!ini.load() && ini.exists()) {
        Messages::error(QStringLiteral("Não foi possível gravar a configuração:\r\n") + ini.errorText());
        return false;
    }
    ini.setValue(kSection, QStringLiteral("IMPRESSORA"), QString::number(s.position));
    ini.setValue(kSection, QStringLiteral("PORTA"), s.port);
    ini.setValue(kSection, QStringLiteral("ENDERECO"), s.address);
    ini.setValue(kSection, QStringLiteral("ESTACAO"), flag(s.workstation));
    ini.setValue(kSection, QStringLiteral("SPOOL"), flag(s.spool));
    ini.setValue(kSection, QStringLiteral("ESTADO"), flag(s.checkState));
    ini.setValue(kSection, QStringLiteral("CARACTER"), flag(s.specialChars));
    if (ini.save())
        return true;
    Messages::error(QStringLiteral("Não foi possível gravar a configuração:\r\n") + ini.errorText());
    return false;
}

// The operator's preferences are written first, and if that fails the INI is not touched. The
// printer is stored by name, converted from the position.
bool saveOperator(const QString &exeDir, const Settings &s)
{
    const bool written = OperatorService::updatePreferences(
        [&s](OperatorService::Preferences &p) {
            p.printer = PrinterModels::name(s.position);
            p.port = s.port;
            p.address = s.address;
            p.chequePort = s.chequePort;
            p.spool = flag(s.spool);
            p.checkState = flag(s.checkState);
            p.bulletin = QStringLiteral("N");
        },
        QStringLiteral("Operador não encontrado : ") + Session::values().OperatorName);
    if (!written)
        return false;
    makeFolder(exeDir);
    IniFile ini(iniFile(exeDir));
    if (!ini.load() && ini.exists()) {
        Messages::error(QStringLiteral("Não foi possível gravar a configuração:\r\n") + ini.errorText());
        return false;
    }
    // Forcing ESTACAO to "N" makes configure() read the operator's preferences from now on.
    ini.setValue(kSection, QStringLiteral("ESTACAO"), QStringLiteral("N"));
    ini.setValue(kSection, QStringLiteral("CARACTER"), flag(s.specialChars));
    if (ini.save())
        return true;
    Messages::error(QStringLiteral("Não foi possível gravar a configuração:\r\n") + ini.errorText());
    return false;
}

// Names with control characters or brackets would break a section header, so they get no section.
// Example: "  Lab1 " gives "CALIBRACAO Lab1".
QString offsetSection(const QString &printer)
{
    const QString name = printer.trimmed();
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('[') || c == QLatin1Char(']'))
            return {};
    return name.isEmpty() ? QString() : QStringLiteral("CALIBRACAO ") + name;
}

namespace {

const char *const kOffsetKeys[] = {"X", "Y"};

bool inRange(double mm) { return mm >= -maxOffsetMm && mm <= maxOffsetMm; }

} // namespace

// An invalid name or an unreadable file gives a zero offset.
Offset readOffset(const QString &exeDir, const QString &printer)
{
    const QString section = offsetSection(printer);
    IniFile ini(iniFile(exeDir));
    if (section.isEmpty() || !ini.load())
        return {};
    Offset o;
    double *const values[] = {&o.x, &o.y};
    for (int i = 0; i < 2; ++i) {
        bool ok = false;
        // Hand-written files may use the decimal comma.
        const double mm = ini.value(section, QString::fromLatin1(kOffsetKeys[i])).trimmed().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        *values[i] = ok && inRange(mm) ? std::round(mm * 100) / 100 : 0;
    }
    return o;
}

// Both axes are checked before the file is loaded, so an out-of-range value changes nothing on
// disk.
bool saveOffset(const QString &exeDir, const QString &printer, Offset offset)
{
    const QString section = offsetSection(printer);
    if (section.isEmpty()) {
        Messages::error(QStringLiteral("Nome de impressora inválido para a calibração: \"%1\".").arg(printer));
        return false;
    }
    const double values[] = {offset.x, offset.y};
    for (double mm : values)
        if (!inRange(mm)) {
            Messages::error(QStringLiteral("O deslocamento da calibração deve estar entre -20,00 e 20,00 mm."));
            return false;
        }
    IniFile ini(iniFile(exeDir));
    if (!ini.load() && ini.exists()) {
        Messages::error(QStringLiteral("Não foi possível gravar a configuração:\r\n") + ini.errorText());
        return false;
    }
    // Written with two decimals and a dot, for example 1.236 becomes "1.24"; readOffset() reads
    // this form back.
    for (int i = 0; i < 2; ++i)
        ini.setValue(section, QString::fromLatin1(kOffsetKeys[i]), QString::number(std::round(values[i] * 100) / 100, 'f', 2));
    if (ini.save())
        return true;
    Messages::error(QStringLiteral("Não foi possível gravar a configuração:\r\n") + ini.errorText());
    return false;
}

// The key for calibration: the trimmed address when there is one, otherwise the trimmed port.
QString offsetPrinter(const Settings &settings)
{
    return settings.address.trimmed().isEmpty() ? settings.port.trimmed() : settings.address.trimmed();
}

// The operator code is padded to three digits, so operator 7 spools to "RX007.tmp" in the
// program's temporary folder.
QString spoolFile(const QString &exeDir, const QString &program, int operatorCode)
{
    const QString dir = UserFiles::forProgram(exeDir).tempDir() + program;
    QDir().mkpath(dir);
    return QDir(dir).filePath(QStringLiteral("RX%1.tmp").arg(operatorCode, 3, 10, QLatin1Char('0')));
}

void apply(TPrintFast &pf, const Settings &s, TPrinterName model, const QString &spool)
{
    // An empty port or address falls back to "LPT1".
    pf.setPrinterPort(s.port.isEmpty() ? QStringLiteral("LPT1") : s.port);
    pf.setPrinterAdr(s.address.isEmpty() ? QStringLiteral("LPT1") : s.address);
    // A spool path is passed only when spooling is on.
    pf.setSpool(s.spool, s.spool ? spool : QString());
    pf.setCheckPrinterStatus(s.checkState);
    // "CARACTER" is kept for the settings window; the engine's & rule stays
    // as the engine has it (labels print & as "e").
    pf.setPrinterName(model);
}

bool configure(TPrintFast &pf)
{
    const SessionValues &session = Session::values();
    // When the session has no ExeDir, the program's own folder is used instead.
    const QString exeDir = session.ExeDir.isEmpty() ? QCoreApplication::applicationDirPath() : session.ExeDir;
    Settings s;
    TPrinterName model = pfNenhuma;
    if (workstationRules(exeDir)) {
        if (!readWorkstation(exeDir, &s))
            return false;
        model = PrinterModels::modelAt(s.position);
    } else {
        if (!readOperator(exeDir, &s, QStringLiteral("Operador não encontrado : ")))
            return false;
        // An operator printer name with no known model leaves the engine on pfNenhuma rather than
        // failing.
        if (!PrinterModels::modelForOperatorName(s.printerName, &model))
            model = pfNenhuma;
    }
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    // The spool file and its folder are only made when spooling is on.
    apply(pf, s, model, s.spool ? spoolFile(exeDir, program, session.OperatorCode) : QString());
    pf.setUserDirs(UserFiles::forProgram(exeDir).settingsDir(), UserFiles::forProgram(exeDir).tempDir());
    return true;
}

} // namespace PrinterSetup
