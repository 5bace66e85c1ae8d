#pragma once

#include "labels/SheetFormat.h"

#include <QByteArray>
#include <QList>
#include <QString>

class Table;
struct ControlCodes;

// One kind of label stock, as a record of Tbetq holds it: a text model
// (continuous forms or sheets on a printer that takes raw text, laid out in
// characters and lines) or a sheet model (a page of labels drawn through the
// system's printers or into a PDF, laid out in millimetres).
struct LabelModel
{
    enum class Kind { Text, Sheet }; // tip_etq: "F" sheet, anything else text

    QString name;
    Kind kind = Kind::Text;
    int columns = 0;         // qcl_etq, the columns of both kinds
    int topMargin = 0;       // qli_etq: blank lines before the first row of a page
    int leftMargin = 0;      // mge_etq: characters
    int linesBetween = 0;    // lee_etq: blank lines after each row
    int charsBetween = 0;    // cee_etq: blank characters between columns
    double widthCm = 0;      // lge_etq
    int labelsPerColumn = 0; // epc_etq: rows per page or sheet
    bool contact = true;     // flg_etq "S"
    QString pitch = QStringLiteral("12"); // cpp_etq: "10", "12" or "20"
    // A sheet model's geometry: columns and rows are qcl_etq and epc_etq
    // (kept equal to columns and labelsPerColumn); the page from pag_etq,
    // A4 and Letter at their sizes, CUSTOM at lpg_etq x apg_etq.
    SheetFormat sheet;
    QString preset; // pre_etq: the sheet code the geometry was filled from

    bool isSheet() const { return kind == Kind::Sheet; }

    // The record the cursor stands on.
    static LabelModel fromTable(const Table &models);

    // The label width in characters at the model's pitch (the fraction dropped).
    int width() const;
    // The pitch sequences a run sends once at its start, in order.
    QList<QByteArray> pitchCodes(const ControlCodes &codes) const;
    // The one sequence the test print sends.
    QByteArray testPitchCode(const ControlCodes &codes) const;

    // Why labels cannot be laid out on this model (a zero count would skip
    // clients, loop for ever or print blank labels; a sheet's labels must
    // not overlap nor run off the page); empty when they can. Names the box
    // to correct through box when asked.
    QString refusal(QString *box = nullptr) const;

    // The sheet's page sizes for its page word (A4, LETTER); CUSTOM and
    // unknown words keep the sizes given.
    static void applyPage(SheetFormat &sheet);
    // The font sizes a sheet model accepts, in points.
    static constexpr double kFontMinPt = 4;
    static constexpr double kFontMaxPt = 36;

private:
    QString sheetRefusal(QString *box) const;
};
