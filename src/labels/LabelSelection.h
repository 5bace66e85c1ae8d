#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>

class Query;

// One date filter of the selection: the six boxes as typed, "1" the from
// boxes and "2" the to boxes.
struct DateGroupInput
{
    QString day1, month1, year1, day2, month2, year2;

    bool anyFilled() const;
    // The box of a group by number: 0..2 from day, month, year; 3..5 to.
    QString box(int index) const;
};

// The filters of the label selection, as the window's boxes (or the
// command line's options) hold them.
struct LabelSelection
{
    enum DateGroup { Birth, Registered, Purchase };
    static constexpr int dateGroups = 3;
    // The postal code box when nothing is typed in it (the mask kept).
    static QString emptyCep() { return QStringLiteral("     -   "); }

    QString name, city, uf, situation, district, route;
    QString cep = emptyCep();
    // The user fields chosen as filters (1..10 of TbCli2, from TbTit; other
    // values: no such filter) and the texts typed for them.
    int filter1Field = 0, filter2Field = 0;
    QString filter1, filter2;
    DateGroupInput dates[dateGroups];
    int codeFrom = 0, codeTo = 0;
    // "Selecionar Clientes": these codes only, every other filter ignored.
    bool chooseClients = false;
    QList<qint64> clients;
    // The order the labels come out in: by name as people read it (the
    // sort key), by code, or by CEP (then name, then code) as the post
    // office's bulk services ask for mail.
    enum class Order { Alphabetical, Code, Cep };
    Order order = Order::Alphabetical;
    // "Iniciar na etiqueta" and "Cópias": the run begins at label startAt
    // of the first sheet (counted row by row, the ones before it left blank
    // as if already used) and prints each client's label copies times.
    static constexpr int maxCount = 9999;
    int startAt = 1;
    int copies = 1;
    bool continuousForm = true;
    bool ejectAfter = true;
    bool log = true;

    struct Problem
    {
        QString message; // empty: none
        int group = -1;  // DateGroup, or -1 for a user filter
        int box = -1;    // DateGroupInput::box index, or 1/2 for the user filters
        explicit operator bool() const { return !message.isEmpty(); }
    };
    // The text filters as the window's boxes hold what is typed into them:
    // letters in capitals where the box turns them so, cut to the box's
    // length. The command line's values go through it as the window's do.
    LabelSelection normalised() const;

    // The start and the copies (whole numbers 1..maxCount); every date
    // group checked as the boxes are checked when left, plus the whole dates
    // of the full-date ranges; and numbers in the numeric user filters. The
    // first problem found.
    Problem check() const;
    static Problem checkGroup(const DateGroupInput &group, int index);
    // The rule of box (DateGroupInput::box index) as it is left, the rest of
    // the group as it stands; none for an empty box.
    static Problem checkLeaving(const DateGroupInput &group, int index, int box);

    // The statement's lines and the values of its parameters, in the order
    // the conditions are added; check() must have passed.
    struct Statement
    {
        QStringList lines;
        QVariantMap values;
    };
    Statement statement() const;
    // Sets query up with the statement (its directory is the caller's).
    void prepare(Query &query) const;
    static void prepare(Query &query, const Statement &statement);

    // The print log entry: lines without their ends, the last one empty.
    QStringList logLines(const QDateTime &now) const;

    // The TbCli2 field a user filter names (1..10 → "C01_cli".."C10_cli");
    // empty outside that range.
    static QString userField(int number);
    static bool numericUserField(int number) { return number == 9 || number == 10; }

    // The company's two user filters as its field titles choose them: the
    // field numbers (0 when none) and their captions (first letter upper,
    // the next 14 lower). Throws DbError.
    struct UserFilters
    {
        int field[2] = {0, 0};
        QString caption[2];
    };
    static UserFilters userFilters(const QString &companyDir);
};
