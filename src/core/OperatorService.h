#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Table;

// Who works with the program: the operators in TbOpr and their presence
// records in TbOprLog, on the global data module's cursors. It shows no text
// of its own except where it writes the operator's preferences; each window
// keeps its own words for a wrong password or a missing operator.
namespace OperatorService {

// The stored form of a typed password: upper case, transformed, 8 characters.
QString storedPassword(const QString &typed);

// Positions TbOpr on the operator of that name whose stored password matches
// the typed one; false when there is none.
bool checkPassword(const QString &name, const QString &typedPassword);

// Positions TbOpr on the session's operator: by OperatorCode, so that a
// rename or a new password saved elsewhere does not lose him; by name and
// stored password only without a code.
bool findSessionOperator();

// Holds the operator's presence record of this program in edit on presence
// (appended the first time), as a logged-in copy keeps it for its run. A
// record this cursor held before is let go first. false: another process
// holds it.
bool takePresence(Table &presence, int operatorCode);
// Lets go of and deletes the operator's presence record on presence.
void givePresence(Table &presence, int operatorCode);
// A running copy holds one presence record at a time, on one of the global
// data module's two cursors (TbOprLog, TbOprLog1). A change of operator
// takes the new operator's record on the other one (spare) and only then
// gives back the old one (held), so a refused change leaves the old one
// held. held: the cursor holding a record (TbOprLog when none does); null
// without the global data module.
Table *heldPresence();
Table *sparePresence();
// Whether a running copy of any program of the suite (this process
// included) holds a presence record of the operator.
bool presenceHeld(int operatorCode);

// Copies the operator TbOpr stands on into the session: name, stored
// password, code, level and the working month and year.
void fillSession();

// TbOpr's names in table order (sorted when asked, letter case ignored);
// selected is the last entry equal to the computer's user name (case
// ignored), else the first, -1 when there are none. Leaves TbOpr at its end.
struct OperatorList
{
    QStringList names;
    int selected = -1;
};
OperatorList operatorList(bool sorted);

// MASTER, level 0, code 1, working on companyCode (0: none) in this month:
// appended only when operators is empty. true when it was appended.
bool createFirstOperator(Table &operators, int companyCode = 0);

// The operator's own settings: printer (imp_opr .. pco_opr) and appearance
// (tpf_opr .. frs_opr).
struct Preferences
{
    QString printer, port, address, chequePort, spool, checkState, bulletin, waybillPrinter, waybillPort;
    QString wallpaper, solidColour, solidStyle, gradientStart, gradientEnd, gradientStyle, image, imageStyle;
    QString theme, themeWallpaper, themeIcons, themeSounds, toolBar, phraseOfTheDay;
};
// From the record operators stands on.
Preferences preferences(const Table &operators);
// The session operator's; false when TbOpr has no such operator.
bool readPreferences(Preferences *out);
// Changes the session operator's preferences: only the fields change alters
// are written. Without the global data module nothing happens (false). An absent operator shows notFoundText; a record that cannot
// be written shows "Não foi possível atualizar configuração!". true when
// written.
bool updatePreferences(const std::function<void(Preferences &)> &change, const QString &notFoundText);

} // namespace OperatorService
