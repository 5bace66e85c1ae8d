#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

// A client as the register's boxes or an import line hold it: the text of
// each of its own fields (see ClientFields), by name without regard to case.
// Dates are "dd/mm/yyyy", numbers Brazilian ("1.234,56"), flags "S"/"N",
// masked values with or without their literal characters.
namespace ClientFields {
struct Field;
}

class ClientRecord
{
public:
    // "" when the field was not given.
    QString text(const QString &field) const;
    void set(const QString &field, const QString &text);
    bool has(const QString &field) const;
    // The same for a client field already found (an import sets a hundred
    // thousand rows by the columns of one header).
    const QString &text(const ClientFields::Field &field) const;
    void set(const ClientFields::Field &field, const QString &text);
    bool has(const ClientFields::Field &field) const;
    // The fields given, in the order they were first set.
    QStringList fields() const { return order_; }

    // Brings every value to the form it is stored in: text trimmed and in the
    // field's case; masked values with their literals ("01310100" ->
    // "01310-100"), and empty while only the blank pattern (or nothing but
    // spaces and literals) is left; an empty flag reads "N"; an empty price
    // column "0". A value that cannot be brought there stays as it is for
    // check() to name.
    void normalise();

    struct Problem
    {
        QString field;   // empty: none
        QString message; // Portuguese, for the user
        explicit operator bool() const { return !field.isEmpty(); }
    };
    // After normalise(): the first field whose value cannot be stored, in the
    // order of ClientFields (name required; lengths; a CPF or CNPJ whose check
    // digits are wrong; a date that is not a calendar date; a number that is
    // not one; a situation "&"; a flag or price column out of its values; a
    // control character: none in a text, tab and line breaks only in the
    // observation).
    Problem check() const;

    // The value to write for field, in the program's form: QString, qlonglong,
    // double, QDate; a null QVariant for an empty value.
    QVariant value(const QString &field) const;
    QVariant value(const ClientFields::Field &field) const;

private:
    // The client fields by their place in ClientFields, given_ marking those
    // set; any other name by its lower-case form.
    QList<QString> known_;
    QList<bool> given_;
    QHash<QString, QString> others_;
    QStringList order_;
};
