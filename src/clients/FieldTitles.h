#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The company's field titles (TbTit of its own directory): the names of the
// ten user-defined client fields, which two of them filter the label
// selection, and the titles only sibling programs use. The table holds one
// row at most.
namespace FieldTitles {

// The title columns in the order the window shows them: C01_Tit..C10_Tit,
// then the sibling titles.
QStringList textFields();

struct Titles
{
    bool exists = false;  // the row was there
    QVariantMap text;     // title column -> text, stored exactly as typed
    int filter[2] = {0, 0}; // M01_Tit, M02_Tit: a field number 1..10, 0 none
    int stamp = 0;        // ass_opr

    QString title(int field) const;
    // The same titles and marks (the stamp aside).
    bool sameContent(const Titles &other) const;
};

// A stored filter mark as a field number: 1..10, anything else (a damaged or
// foreign table) 0, no filter.
int filterNumber(qlonglong stored);

// The row of companyDir's TbTit; an empty Titles without a row. Throws DbError.
Titles read(const QString &companyDir);

// The row as a window opens it: read and claimed for the session's operator
// (ass_opr) in one write transaction under the "TbTit" semaphore. The claim
// is taken only when nobody else holds it, unless takeOver (the operator
// chose to go on from what is stored now); the stamp returned tells who holds
// it. A refused semaphore reads the row without claiming it. Throws DbError.
Titles open(const QString &companyDir, bool takeOver = false);
// Gives the claim back when it is still the session operator's.
void release(const QString &companyDir);

enum class Saved {
    Written,
    Busy,    // the semaphore was refused
    Claimed, // another operator holds the row (its stamp in *now)
    Changed, // the row no longer holds what loaded held: saved meanwhile
};
// Writes the titles and marks (and releases the record stamp) under the
// "TbTit" semaphore in one write transaction, deciding there whether the row
// exists: a row another computer appended meanwhile is never doubled, and
// titles another computer saved since loaded was read are never written
// over. loaded: the row as the caller read it before the titles were typed.
// now: the row as it stood when a save was refused. Throws DbError.
Saved save(const QString &companyDir, const Titles &titles, const Titles &loaded, Titles *now = nullptr);

} // namespace FieldTitles
