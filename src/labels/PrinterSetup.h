#pragma once

#include "printing/PrinterModels.h"

#include <QString>
#include <QStringList>

class TPrintFast;

// The text printer's settings, per workstation in "Impressoras.ini" beside
// the program (when its "ESTACAO" says "S") or else in the operator's
// record, and the set-up that applies them to an engine before every job.
namespace PrinterSetup {

// The keys of section "CONFIGURACOES", in the order a new file lists them.
QStringList keys();
QString iniFile(const QString &exeDir);

struct Settings
{
    bool workstation = false;   // "ESTACAO" is "S"
    int position = -1;          // place in PrinterModels' list, -1: none
    QString printerName;        // the operator's stored model name
    QString port, address;
    QString chequePort;         // the operator's only
    bool spool = false;
    bool checkState = false;
    bool specialChars = false;  // "CARACTER": & printed as it is
};

// Makes "Impressoras.ini" with every key empty when it is missing; false
// (the user told) when it cannot be written.
bool ensureIni(const QString &exeDir);
// Whether the workstation's file rules (a missing file: no).
bool workstationRules(const QString &exeDir);
// The file's settings; false (the user told) when "IMPRESSORA" is not a number.
bool readWorkstation(const QString &exeDir, Settings *out);
// The session operator's settings (special characters from the file); false
// when the operator is gone, the user told with notFoundText + name.
bool readOperator(const QString &exeDir, Settings *out, const QString &notFoundText);
// Writes the file's keys from settings; false (the user told) on failure.
bool saveWorkstation(const QString &exeDir, const Settings &settings);
// Writes the operator's fields, then "ESTACAO" "N" and "CARACTER" to the file.
bool saveOperator(const QString &exeDir, const Settings &settings);

// The calibration of sheet runs on one printer of this workstation: the
// whole page moved x mm to the right and y mm down (negative: left, up),
// in hundredths of a millimetre, within ±maxOffsetMm. Kept in the file's
// section offsetSection(printer), whoever's settings rule; text runs
// ignore it.
struct Offset
{
    double x = 0, y = 0;
    bool operator==(const Offset &) const = default;
};
constexpr double maxOffsetMm = 20;
// "CALIBRACAO <printer>"; empty for a name no section can hold (empty,
// a control character, brackets).
QString offsetSection(const QString &printer);
// The offset kept for printer; 0 for what is not kept, or is no number
// within the range.
Offset readOffset(const QString &exeDir, const QString &printer);
// Keeps offset for printer, rounded to hundredths; false (the user told)
// for a printer name no section can hold, a value out of range, or a file
// that cannot be written.
bool saveOffset(const QString &exeDir, const QString &printer, Offset offset);
// The printer an offset belongs to in the settings: the address (a system
// queue) when there is one, else the port.
QString offsetPrinter(const Settings &settings);

// ExeDir/Temp/<program>/RX<operator "000">.tmp, the folder made.
QString spoolFile(const QString &exeDir, const QString &program, int operatorCode);
// Puts settings on engine: model, port and address ("LPT1" when empty),
// spool file, status check. The engine's CaracterEspecial is left alone.
void apply(TPrintFast &engine, const Settings &settings, TPrinterName model, const QString &spoolFile);

// The set-up before a job, from the session: the workstation's file when it
// rules, else the operator's record. false when nothing was set (the user
// has been told why).
bool configure(TPrintFast &engine);

} // namespace PrinterSetup
