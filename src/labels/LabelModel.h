#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Table;
struct ControlCodes;

// One kind of label stock, as a record of Tbetq holds it.
struct LabelModel
{
    QString name;
    int columns = 0;         // qcl_etq
    int topMargin = 0;       // qli_etq: blank lines before the first row of a page
    int leftMargin = 0;      // mge_etq: characters
    int linesBetween = 0;    // lee_etq: blank lines after each row
    int charsBetween = 0;    // cee_etq: blank characters between columns
    double widthCm = 0;      // lge_etq
    int labelsPerColumn = 0; // epc_etq: rows per page or sheet
    bool contact = true;     // flg_etq "S"
    QString pitch = QStringLiteral("12"); // cpp_etq: "10", "12" or "20"

    // The record the cursor stands on.
    static LabelModel fromTable(const Table &models);

    // The label width in characters at the model's pitch (the fraction dropped).
    int width() const;
    // The pitch sequences a run sends once at its start, in order.
    QList<QByteArray> pitchCodes(const ControlCodes &codes) const;
    // The one sequence the test print sends.
    QByteArray testPitchCode(const ControlCodes &codes) const;

    // Why labels cannot be laid out on this model (a zero count would skip
    // clients, loop for ever or print blank labels); empty when they can.
    // names the box to correct through box when asked.
    QString refusal(QString *box = nullptr) const;
};
