#pragma once

#include "labels/LabelModel.h"
#include "labels/SheetPresets.h"

#include <QString>

#include <optional>

class Table;

// What the label models window's boxes hold, as typed.
struct LabelModelForm
{
    QString name;
    QString columns, topMargin, leftMargin, linesBetween, charsBetween, width, labelsPerColumn;
    bool contact = true;
    QString pitchItem = QStringLiteral("12 CPP"); // "10 CPP", "12 CPP" or "20 CPP"
    // A sheet model's: the page word ("A4", "LETTER", "CUSTOM"), lengths in
    // mm and font sizes in points with a decimal comma, the preset's code.
    bool sheet = false;
    QString page = QStringLiteral("A4");
    QString pageWidth, pageHeight, labelWidth, labelHeight, top, left, pitchX, pitchY;
    QString fontMax = QStringLiteral("10,00"), fontMin = QStringLiteral("6,00");
    bool barcode = false;
    QString preset;

    // Empty numbers count as 0; decimals are read with a comma and kept to two.
    LabelModel model() const;
    static LabelModelForm fromModel(const LabelModel &model);
    // A decimal as the boxes show it: two decimals with a comma.
    static QString widthText(double widthCm);
    // The page, layout, label size, margins and pitches of a preset, and
    // its code; fonts and barcode stay.
    void applyPreset(const SheetPreset &preset);
};

// The label model register's checks and writes on Tbetq, apart from its
// widgets. Messages go through the message service; a refusal names the box
// the cursor belongs in.
class LabelModelRules
{
public:
    explicit LabelModelRules(Table &models) : t_(models) {}

    struct Refusal
    {
        QString box;
        explicit operator bool() const { return !box.isEmpty(); }
    };

    // The checks of "&Ok" before anything is written.
    Refusal validate(const LabelModelForm &form);
    // A new model; refused when invalid or the name exists.
    Refusal insert(const LabelModelForm &form);

    enum class ChangeResult { Written, Reloaded, Cancelled, Refused, Lost };
    // The model remembered when the change began takes the boxes' values.
    // Refused: the name belongs to another model (cursor back on remembered);
    // Lost: remembered is gone.
    ChangeResult change(const LabelModelForm &form, const QString &remembered);

    // The change's record stamp (ass_opr) on the model the cursor stands on:
    // taken after the edit-conflict check, given back when it is ours.
    bool claim();
    void releaseClaim();
    // The stamp taken without asking: the operator chose to go on whoever
    // held the model (a delete "mesmo assim").
    bool takeClaim();

    // The model of that name as Tbetq in tabelasDir holds it now, read
    // through a cursor of its own; none when no model has the name. Throws
    // DbError.
    static std::optional<LabelModel> stored(const QString &tabelasDir, const QString &name);

    // Puts the cursor on the model of that name (refreshing first); false
    // when it is gone.
    bool makeCurrent(const QString &name);
    enum class RemoveResult { Removed, Reload, Stopped };
    // The delete of the model named, after the confirmation: the delete
    // variant of the edit-conflict check, then the row. Reload: the operator
    // chose to start the delete again; Stopped: nothing deleted (the user has
    // been told why, or cancelled).
    RemoveResult remove(const QString &name);

private:
    void write(const LabelModelForm &form, bool inserting);
    bool nameTaken(const QString &name);
    // The same look-up after a failed write, which may fail again itself.
    bool takenAfterFailure(const QString &name);

    Table &t_;
};
