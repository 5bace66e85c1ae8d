#pragma once

#include "storage/TableDef.h"

#include <QSet>
#include <QStringList>

#include <optional>

// The program's local SQL, as the old engine took it, read once for any
// engine: its tokens, the table references (a "TbCli.db", "dir\TBCLI.db" or
// a bare TBMOD after FROM, JOIN, UPDATE or INTO), the output columns. An
// engine's renderer says what differs (how a table, a parameter, a logical
// constant and extract() are written); the rest is rendered alike:
// - SubString(x from a for n) becomes substr(x, a, n);
// - other double-quoted texts are string literals, and "TRUE"/"FALSE"
//   compared with a logical column become the engine's logical constants,
//   as does a 0 or 1 compared with or given to one (SET, INSERT's VALUES);
// - ORDER BY an output column named without its table becomes its position;
// - ORDER BY a text field that keeps a sort key orders by the key first;
// - each ORDER BY term ends with the engine's nullsOrder().
class SqlStatement
{
public:
    virtual ~SqlStatement() = default;

    const QString &sql() const { return sql_; }
    // The parameters' names in the order the engine binds them.
    const QStringList &parameters() const { return parameters_; }
    // The kind of a result column by its name, looked up in the referenced tables.
    std::optional<FieldKind> kindOf(const QString &column) const;
    // The names of the first select list's columns as written: the alias,
    // else (unless aliasesOnly) the column name without its table; empty for
    // an expression and a "*", which may stand for any number of columns.
    QStringList outputNames(bool aliasesOnly = false) const;
    // Whether a second statement follows a ";".
    bool severalStatements() const;
    // Whether the statement names word (a column, a function) outside texts.
    bool mentions(QStringView word) const;

protected:
    explicit SqlStatement(const QString &sql) : original_(sql) {}
    // Reads and renders the statement; called by the renderer's constructor.
    void translate();

    // The engine's name for the referenced table; records its definition
    // with addDefinition(). Throws DbError when there is no such table.
    virtual QString table(const QString &reference) = 0;
    // The marker of the named parameter, recording it in parameters_.
    virtual QString parameter(const QString &name) = 0;
    virtual QString logical(bool value) const = 0;
    // What replaces "extract(part from": part is DAY, MONTH or YEAR; the
    // call ends in ") AS INTEGER)".
    virtual QString extractStart(const QString &part) const = 0;
    // A double-quoted column name after a table's alias (d."nom_cli#k").
    virtual QString quotedColumn(const QString &name) const = 0;
    // What ends a term of ORDER BY so that empty values (NULL) sort as the
    // table files sort them: first going up, last going down.
    virtual QString nullsOrder(bool descending) const
    {
        Q_UNUSED(descending);
        return {};
    }
    // A sort key column as a term of ORDER BY (see SortKey).
    virtual QString keyTerm(const QString &column) const { return column; }

    void addDefinition(const TableDef &definition) { definitions_.append(definition); }
    const QString &original() const { return original_; }
    QStringList parameters_;

private:
    struct Token
    {
        enum Kind { Space, Word, Single, Double, Number, Parameter, Symbol } kind;
        QString text;
        bool table = false;
    };

    void tokenize(const QString &sql);
    void markTables();
    bool isLogicalColumn(const QString &name) const;
    QSet<int> insertedLogicals() const;
    // The sort key column of a keyed text field of a referenced table.
    QString keyColumn(const QString &field) const;
    QString render();
    int nextSignificant(int i) const;
    int previousSignificant(int i) const;

    QString original_;
    QList<Token> tokens_;
    QList<TableDef> definitions_;
    QString sql_;
};

// The local SQL for SQLite: the tables are those of attached files of the
// directory, parameters are positional "?" bound by name without case,
// logicals are 1/0 and extract() reads the part of the ISO date.
class SqlDialect : public SqlStatement
{
public:
    struct Attachment
    {
        QString schema;
        QString path;
        TableDef definition;
    };

    // Throws DbError (naming the file and quoting the statement) when a
    // referenced table file does not exist or is not a table.
    SqlDialect(const QString &sql, const QString &directory);

    const QList<Attachment> &attachments() const { return attachments_; }

private:
    QString table(const QString &reference) override;
    QString parameter(const QString &name) override;
    QString logical(bool value) const override;
    QString extractStart(const QString &part) const override;
    QString quotedColumn(const QString &name) const override;

    QString directory_;
    QList<Attachment> attachments_;
};
