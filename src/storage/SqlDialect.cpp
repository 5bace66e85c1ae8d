/*
 * Translates the program's local SQL into SQLite's text in three passes run by translate():
 * tokenize() splits the statement into tokens, markTables() finds table references and swaps in
 * the renderer's table() names, and render() writes the output while rewriting SubString, extract,
 * logical constants, parameters and ORDER BY terms. The helpers kindOf, keyColumn,
 * insertedLogicals and outputNames read the token list and the table definitions that table()
 * recorded, so everything render() decides about columns depends on markTables() having run first.
 * SqlDialect supplies the SQLite choices: attached files under schemas t1, t2…, "?" markers named
 * in order, 1/0 logicals and strftime for extract.
 */
#include "storage/SqlDialect.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SortKey.h"
#include "storage/SqlText.h"
#include "storage/TableFile.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Compares a whole token with a keyword without regard to case, so "from" and "From" both match
// FROM.
bool isWord(const QString &text, const char *word)
{
    return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Writes text as a single-quoted SQL literal, doubling each quote inside: it's becomes 'it''s'.
// render() also uses it for double-quoted texts, which become string literals.
QString literal(const QString &text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + escaped + QLatin1Char('\'');
}

} // namespace

void SqlStatement::translate()
{
    // The order matters: table() records each referenced table's definition during markTables(),
    // and render() needs those definitions to know logical and keyed columns.
    tokenize(original_);
    markTables();
    sql_ = render();
}

void SqlStatement::tokenize(const QString &sql)
{
    // Every character lands in exactly one token, and runs of white space are kept as tokens, so
    // render() reproduces the statement's layout.
    int i = 0;
    const int n = sql.size();
    while (i < n) {
        const QChar c = sql.at(i);
        const int start = i;
        if (c.isSpace()) {
            while (i < n && sql.at(i).isSpace())
                ++i;
            tokens_.append({Token::Space, sql.mid(start, i - start)});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            ++i;
            bool closed = false;
            while (i < n) {
                if (sql.at(i) == c) {
                    // A doubled quote character is one literal quote, so 'a''b' yields the token
                    // text a'b, stored without its surrounding quotes.
                    if (i + 1 < n && sql.at(i + 1) == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += sql.at(i++);
            }
            // A text still open at the end of the statement is an error rather than a token
            // running to the end.
            if (!closed)
                throw DbError(QStringLiteral("Texto sem aspas de fechamento no SQL:\n%1").arg(original_));
            tokens_.append({c == QLatin1Char('\'') ? Token::Single : Token::Double, value});
        } else if (c == QLatin1Char(':') && i + 1 < n && (sql.at(i + 1).isLetter() || sql.at(i + 1) == QLatin1Char('_'))) {
            ++i;
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_')))
                ++i;
            tokens_.append({Token::Parameter, sql.mid(start + 1, i - start - 1)});
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            // A word may continue with digits, underscores and "$" once it starts with a letter or
            // underscore.
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('_') || sql.at(i) == QLatin1Char('$')))
                ++i;
            tokens_.append({Token::Word, sql.mid(start, i - start)});
        } else if (c.isDigit()) {
            // Letters and dots after the first digit stay in the number, so 3.14 and 1e5 are
            // single tokens.
            while (i < n && (sql.at(i).isLetterOrNumber() || sql.at(i) == QLatin1Char('.')))
                ++i;
            tokens_.append({Token::Number, sql.mid(start, i - start)});
        } else {
            ++i;
            // Two-character operators such as <>, <=, != and || are joined; any other character is
            // a one-character symbol.
            if (i < n && QStringLiteral("<>=!|").contains(c) && QStringLiteral("<>=|").contains(sql.at(i)))
                ++i;
            tokens_.append({Token::Symbol, sql.mid(start, i - start)});
        }
    }
}

int SqlStatement::nextSignificant(int i) const
{
    // Starts from the token after i, so passing -1 finds the first significant token; -1 means
    // none is left.
    for (++i; i < tokens_.size(); ++i)
        if (tokens_.at(i).kind != Token::Space)
            return i;
    return -1;
}

int SqlStatement::previousSignificant(int i) const
{
    for (--i; i >= 0; --i)
        if (tokens_.at(i).kind != Token::Space)
            return i;
    return -1;
}

// A table is named right after FROM, JOIN, UPDATE or INTO, or after a comma
// that follows a table (and its alias) in a FROM list. Inside SubString() and
// extract() FROM is part of the function and names no table.
void SqlStatement::markTables()
{
    // Holds the depth outside each open SubString( or extract( call; only tokens directly inside
    // such a call, not in deeper parentheses, count as inFunction.
    QList<int> functionDepths;
    int depth = 0;
    bool tablePosition = false;
    bool inFromList = false;
    int fromDepth = 0;
    for (int i = 0; i < tokens_.size(); ++i) {
        Token &token = tokens_[i];
        if (token.kind == Token::Space)
            continue;
        if (token.kind == Token::Symbol && token.text == QLatin1String("(")) {
            const int before = previousSignificant(i);
            if (before >= 0 && tokens_.at(before).kind == Token::Word
                && (isWord(tokens_.at(before).text, "SUBSTRING") || isWord(tokens_.at(before).text, "EXTRACT")))
                functionDepths.append(depth);
            ++depth;
            tablePosition = false;
            continue;
        }
        if (token.kind == Token::Symbol && token.text == QLatin1String(")")) {
            --depth;
            if (!functionDepths.isEmpty() && functionDepths.last() == depth)
                functionDepths.removeLast();
            // A ")" that closes below the depth of the last FROM ends that FROM's list, as when a
            // subquery closes.
            if (depth < fromDepth)
                inFromList = false;
            continue;
        }
        const bool inFunction = !functionDepths.isEmpty() && functionDepths.last() == depth - 1;
        // The word or double-quoted text right after a table keyword is the table, unless a "."
        // follows it, in which case it is only the first part of a dotted name and is left
        // unmarked.
        if (tablePosition && (token.kind == Token::Double || token.kind == Token::Word)) {
            const int after = nextSignificant(i);
            const bool qualified = after >= 0 && tokens_.at(after).text == QLatin1String(".");
            token.table = !qualified;
            tablePosition = false;
            continue;
        }
        tablePosition = false;
        // FROM opens a list at the current depth; JOIN names a table without ending the list;
        // UPDATE and INTO end any list.
        if (token.kind == Token::Word && !inFunction
            && (isWord(token.text, "FROM") || isWord(token.text, "JOIN") || isWord(token.text, "UPDATE") || isWord(token.text, "INTO"))) {
            tablePosition = true;
            if (isWord(token.text, "FROM")) {
                inFromList = true;
                fromDepth = depth;
            } else if (!isWord(token.text, "JOIN")) {
                inFromList = false;
            }
            continue;
        }
        // These keywords close the FROM list, so a later comma is not followed by a table.
        if (token.kind == Token::Word
            && (isWord(token.text, "WHERE") || isWord(token.text, "ON") || isWord(token.text, "GROUP") || isWord(token.text, "ORDER")
                || isWord(token.text, "SET") || isWord(token.text, "HAVING") || isWord(token.text, "UNION"))) {
            inFromList = false;
            continue;
        }
        // In "FROM a x, b y" the comma at FROM's depth makes b a table; the alias x was a plain
        // word and changed nothing.
        if (inFromList && depth == fromDepth && token.kind == Token::Symbol && token.text == QLatin1String(","))
            tablePosition = true;
    }
    // Replacement waits for the scan to finish, and each marked occurrence calls table() on its
    // own; SqlDialect reuses the schema of a file already referenced.
    for (Token &token : tokens_)
        if (token.table)
            token.text = table(token.text);
}


bool SqlStatement::isLogicalColumn(const QString &name) const
{
    const std::optional<FieldKind> kind = kindOf(name);
    // True only when some referenced table has a field of that name whose kind is Logical.
    return kind && *kind == FieldKind::Logical;
}

std::optional<FieldKind> SqlStatement::kindOf(const QString &column) const
{
    // Tables are searched in the order referenced; when two have a field of that name, the first
    // table's kind wins.
    for (const TableDef &definition : definitions_)
        for (const FieldDef &field : definition.fields)
            if (field.name.compare(column, Qt::CaseInsensitive) == 0)
                return field.kind;
    return std::nullopt;
}

bool SqlStatement::severalStatements() const
{
    // Trailing semicolons and white space alone do not count: only a significant token after a ";"
    // returns true.
    bool ended = false;
    for (const Token &token : tokens_) {
        if (token.kind == Token::Symbol && token.text == QLatin1String(";"))
            ended = true;
        else if (ended && token.kind != Token::Space)
            return true;
    }
    return false;
}

bool SqlStatement::mentions(QStringView word) const
{
    for (const Token &token : tokens_)
        if (token.kind == Token::Word && token.text.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QStringList SqlStatement::outputNames(bool aliasesOnly) const
{
    QStringList names;
    int depth = 0;
    bool inList = false;
    // Token indexes of the select item being read; close() names it and empties it.
    QList<int> item;
    auto close = [&] {
        QString name;
        const int n = int(item.size());
        // "x AS y" gives y. Otherwise a lone word gives itself and "d.nom" gives nom; "*",
        // expressions and calls give an empty name, which keeps each name's index equal to its
        // item's position.
        if (n >= 2 && isWord(tokens_.at(item.at(n - 2)).text, "AS"))
            name = tokens_.at(item.last()).text;
        else if (aliasesOnly)
            ;
        else if (n == 1 && tokens_.at(item.at(0)).kind == Token::Word)
            name = tokens_.at(item.at(0)).text;
        else if (n == 3 && tokens_.at(item.at(1)).text == QLatin1String(".") && tokens_.at(item.at(2)).kind == Token::Word)
            name = tokens_.at(item.at(2)).text;
        names << name;
        item.clear();
    };
    for (int i = 0; i < tokens_.size(); ++i) {
        const Token &token = tokens_.at(i);
        if (token.kind == Token::Space)
            continue;
        // Depth counts every parenthesis so that commas and FROM inside a call or a subquery
        // neither end an item nor end the list.
        if (token.text == QLatin1String("("))
            ++depth;
        else if (token.text == QLatin1String(")"))
            --depth;
        // Only the first SELECT at depth 0 opens the list, and the first FROM at depth 0 closes it
        // and stops the scan.
        if (depth == 0 && token.kind == Token::Word && isWord(token.text, "SELECT") && !inList) {
            inList = true;
            continue;
        }
        if (!inList)
            continue;
        if (depth == 0 && token.kind == Token::Word && isWord(token.text, "FROM")) {
            close();
            break;
        }
        if (depth == 0 && token.text == QLatin1String(","))
            close();
        else if (!(depth == 0 && (isWord(token.text, "DISTINCT") || isWord(token.text, "ALL")) && item.isEmpty()))
            item << i;
    }
    return names;
}

QString SqlStatement::keyColumn(const QString &field) const
{
    if (field.isEmpty())
        return {};
    // The first table that keeps a sort key for the field gives its key column; an unkeyed or
    // empty field gives an empty text.
    for (const TableDef &definition : definitions_)
        for (const QString &keyed : definition.sortKeys)
            if (keyed.compare(field, Qt::CaseInsensitive) == 0)
                return SortKey::column(keyed);
    return {};
}

// The 0s and 1s of an INSERT's VALUES list that fill a logical column, by
// their token.
QSet<int> SqlStatement::insertedLogicals() const
{
    QSet<int> found;
    int k = nextSignificant(-1);
    // Only a statement that starts with INSERT is looked at.
    if (k < 0 || !isWord(tokens_.at(k).text, "INSERT"))
        return found;
    // Skips to the "(" of the column list; reaching VALUES or SELECT first means no column list,
    // so positions cannot be matched to columns.
    while ((k = nextSignificant(k)) >= 0 && tokens_.at(k).text != QLatin1String("("))
        if (isWord(tokens_.at(k).text, "VALUES") || isWord(tokens_.at(k).text, "SELECT"))
            return found;
    QStringList columns;
    while (k >= 0 && (k = nextSignificant(k)) >= 0 && tokens_.at(k).text != QLatin1String(")"))
        if (tokens_.at(k).kind == Token::Word)
            columns << tokens_.at(k).text;
    k = k < 0 ? -1 : nextSignificant(k);
    // Only the first VALUES row that follows the column list is examined.
    if (k < 0 || !isWord(tokens_.at(k).text, "VALUES") || (k = nextSignificant(k)) < 0 || tokens_.at(k).text != QLatin1String("("))
        return found;
    int item = 0;
    int depth = 0;
    QList<int> parts;
    const auto close = [&] {
        // In INSERT INTO t (nome, ativo) VALUES ('x', 1), the second item is the single token 1
        // and ativo is logical, so that token's index is returned; 1+0 or a call is never
        // converted.
        if (parts.size() == 1 && item < columns.size() && isLogicalColumn(columns.at(item)))
            if (const Token &value = tokens_.at(parts.first());
                value.kind == Token::Number && (value.text == QLatin1String("0") || value.text == QLatin1String("1")))
                found.insert(parts.first());
        ++item;
        parts.clear();
    };
    while ((k = nextSignificant(k)) >= 0) {
        const QString &text = tokens_.at(k).text;
        if (text == QLatin1String(")") && depth == 0) {
            close();
            break;
        }
        if (text == QLatin1String(",") && depth == 0) {
            close();
            continue;
        }
        // Nesting is tracked so commas inside a call in a value do not split the item.
        depth += text == QLatin1String("(") ? 1 : text == QLatin1String(")") ? -1 : 0;
        parts << k;
    }
    return found;
}

QString SqlStatement::render()
{
    // A 0 or 1 given to a logical column is the engine's logical constant.
    const QSet<int> insertedLogicals = this->insertedLogicals();
    // The old engine sorted by an output column named without its table even
    // where the name alone is ambiguous (both tables of a join have it);
    // SQLite needs the column's position for that.
    const QStringList outputs = outputNames();
    // depth counts the input's parentheses at the top of the loop; the skipped "(" of SubString
    // and extract is added where they are rewritten.
    int depth = 0;
    bool inOrderBy = false;
    bool orderItemStart = false;
    enum class Open { Plain, SubString, Extract };
    QList<Open> parens;
    QString out;
    // The ORDER BY term being read: going down, and whether it says where NULLs go.
    bool itemDescending = false;
    bool itemNulls = false;
    // Writes the engine's nullsOrder() before the token that ends a term, unless the term states
    // NULLS itself; before is written after it when it is not empty, as the space before LIMIT.
    const auto endItem = [&](const QString &before) {
        const QString nulls = itemNulls ? QString() : nullsOrder(itemDescending);
        if (!nulls.isEmpty())
            out += nulls + before;
        itemDescending = itemNulls = false;
    };
    // Index of the last token already written by a rewrite; the loop passes over tokens up to it.
    int skipUntil = -1;
    for (int i = 0; i < tokens_.size(); ++i) {
        if (i <= skipUntil)
            continue;
        const Token &token = tokens_.at(i);
        // Read before this token changes the stack, so it tells whether the token sits directly
        // inside a SubString call.
        const bool insideSub = !parens.isEmpty() && parens.last() == Open::SubString;
        if (token.kind != Token::Space) {
            const bool itemStart = orderItemStart;
            orderItemStart = false;
            if (token.text == QLatin1String("("))
                ++depth;
            else if (token.text == QLatin1String(")"))
                --depth;
            // BY at depth 0 starts ORDER BY only after ORDER, so GROUP BY ends any ORDER BY state
            // instead.
            if (depth == 0 && token.kind == Token::Word && isWord(token.text, "BY")) {
                const int before = previousSignificant(i);
                inOrderBy = before >= 0 && isWord(tokens_.at(before).text, "ORDER");
                orderItemStart = inOrderBy;
            } else if (inOrderBy && depth == 0 && token.text == QLatin1String(",")) {
                endItem({});
                orderItemStart = true;
            } else if (inOrderBy && depth == 0
                       && ((token.kind == Token::Word && isWord(token.text, "LIMIT")) || token.text == QLatin1String(";"))) {
                endItem(QStringLiteral(" "));
                inOrderBy = false;
            } else if (inOrderBy && depth == 0 && token.kind == Token::Word && isWord(token.text, "DESC")) {
                itemDescending = true;
            } else if (inOrderBy && depth == 0 && token.kind == Token::Word && isWord(token.text, "NULLS")) {
                itemNulls = true;
            }
            if (itemStart && token.kind == Token::Word) {
                const int after = nextSignificant(i);
                // A bare term is a single word ending the term. With SELECT a.cod, b.cod AS x …
                // ORDER BY cod, outputs are cod and x, so cod becomes 1 and the word itself is not
                // written.
                const bool bare = after < 0 || tokens_.at(after).text == QLatin1String(",") || isWord(tokens_.at(after).text, "ASC")
                                  || isWord(tokens_.at(after).text, "DESC") || isWord(tokens_.at(after).text, "LIMIT");
                int column = -1;
                for (int c = 0; bare && c < outputs.size() && column < 0; ++c)
                    if (outputs.at(c).compare(token.text, Qt::CaseInsensitive) == 0)
                        column = c;
                if (column >= 0) {
                    out += QString::number(column + 1);
                    continue;
                }
                // A text people read sorts by its key first (see SortKey):
                // "d.nom_cli" becomes d."nom_cli#k", d.nom_cli.
                const int dot = bare ? -1 : after;
                const bool qualified = dot >= 0 && tokens_.at(dot).text == QLatin1String(".") && dot + 1 < tokens_.size()
                                       && tokens_.at(dot + 1).kind == Token::Word;
                const QString field = qualified ? tokens_.at(dot + 1).text : (bare ? token.text : QString());
                // For "d.nom_cli DESC", dot is the ".", field is nom_cli and end is the DESC
                // token.
                const int end = qualified ? nextSignificant(dot + 1) : after;
                const bool descending = end >= 0 && isWord(tokens_.at(end).text, "DESC");
                // A keyed field gets its key term, direction and nulls order plus ", " before the
                // term as written, so the original column still sorts ties after the key.
                if (const QString key = keyColumn(field); !key.isEmpty()) {
                    out += keyTerm((qualified ? token.text + QLatin1Char('.') : QString()) + SqlText::quote(key))
                           + (descending ? QStringLiteral(" DESC") : QString()) + nullsOrder(descending) + QStringLiteral(", ");
                }
            }
        }
        switch (token.kind) {
        // A space token cannot be 0 or 1, so it falls through and is written unchanged.
        case Token::Space:
        case Token::Number: {
            // In "ativo = 1" op is "=" and column is ativo; if ativo is logical the 1 becomes the
            // engine's true constant, as does a 0 or 1 found by insertedLogicals().
            const int op = previousSignificant(i);
            const int column = op >= 0 ? previousSignificant(op) : -1;
            const bool logical = (token.text == QLatin1String("0") || token.text == QLatin1String("1"))
                                 && (insertedLogicals.contains(i)
                                     || (op >= 0 && (tokens_.at(op).text == QLatin1String("=") || tokens_.at(op).text == QLatin1String("<>"))
                                         && column >= 0 && tokens_.at(column).kind == Token::Word
                                         && isLogicalColumn(tokens_.at(column).text)));
            out += logical ? this->logical(token.text == QLatin1String("1")) : token.text;
            break;
        }
        case Token::Parameter:
            out += parameter(token.text);
            break;
        case Token::Single:
        case Token::Double: {
            if (token.table) {
                out += token.text;
                break;
            }
            const int op = previousSignificant(i);
            // A quoted text right after a "." is a column name, written through quotedColumn().
            if (op >= 0 && tokens_.at(op).text == QLatin1String(".")) {
                out += quotedColumn(token.text);
                break;
            }
            const int column = op >= 0 ? previousSignificant(op) : -1;
            // TRUE or FALSE is converted only when it is compared with "=" or "<>" to a logical
            // column; any other quoted text becomes a single-quoted literal.
            const bool logical = (isWord(token.text, "TRUE") || isWord(token.text, "FALSE")) && op >= 0
                                 && (tokens_.at(op).text == QLatin1String("=") || tokens_.at(op).text == QLatin1String("<>"))
                                 && column >= 0 && tokens_.at(column).kind == Token::Word && isLogicalColumn(tokens_.at(column).text);
            out += logical ? this->logical(isWord(token.text, "TRUE")) : literal(token.text);
            break;
        }
        case Token::Word: {
            if (token.table) {
                out += token.text;
                break;
            }
            const int after = nextSignificant(i);
            // A word is a call only when "(" is its next significant token.
            const bool call = after >= 0 && tokens_.at(after).text == QLatin1String("(");
            if (call && isWord(token.text, "SUBSTRING")) {
                // SubString(x from 2 for 3) becomes substr(x , 2 , 3): the "(" is skipped, and the
                // stack makes its FROM and FOR commas and its ")" plain.
                out += QStringLiteral("substr(");
                parens.append(Open::SubString);
                skipUntil = after;
                ++depth; // its "(" is passed over, its ")" is counted
            } else if (call && isWord(token.text, "EXTRACT")) {
                // extract(month from d) becomes CAST(strftime('%m', d) AS INTEGER); the unit and
                // FROM are skipped, so a missing FROM or another unit is an error.
                const int unit = nextSignificant(after);
                const int from = unit >= 0 ? nextSignificant(unit) : -1;
                if (from < 0 || !isWord(tokens_.at(from).text, "FROM"))
                    throw DbError(QStringLiteral("extract sem FROM no SQL:\n%1").arg(original_));
                const QString part = tokens_.at(unit).text.toUpper();
                if (part != QLatin1String("DAY") && part != QLatin1String("MONTH") && part != QLatin1String("YEAR"))
                    throw DbError(QStringLiteral("extract de \"%1\" não suportado no SQL:\n%2").arg(tokens_.at(unit).text, original_));
                out += extractStart(part);
                parens.append(Open::Extract);
                skipUntil = from;
                ++depth;
            } else if (insideSub && (isWord(token.text, "FROM") || isWord(token.text, "FOR"))) {
                out += QLatin1Char(',');
            } else {
                out += token.text;
            }
            break;
        }
        case Token::Symbol:
            if (token.text == QLatin1String("(")) {
                parens.append(Open::Plain);
                out += token.text;
            } else if (token.text == QLatin1String(")")) {
                // An unmatched ")" counts as plain; closing an extract adds the cast's end.
                const Open kind = parens.isEmpty() ? Open::Plain : parens.takeLast();
                out += kind == Open::Extract ? QStringLiteral(") AS INTEGER)") : QStringLiteral(")");
            } else {
                out += token.text;
            }
            break;
        }
    }
    // A statement that ends inside ORDER BY, with no LIMIT or ";", gets the last term's nulls
    // order here.
    if (inOrderBy)
        endItem({});
    return out;
}

SqlDialect::SqlDialect(const QString &sql, const QString &directory)
    : SqlStatement(sql), directory_(directory)
{
    // translate() runs in this constructor body, after directory_ and attachments_ exist, because
    // from the base constructor the virtual calls would not reach SqlDialect's overrides.
    translate();
}

QString SqlDialect::table(const QString &reference)
{
    QString ref = reference;
    // Backslashes count as separators: with directory_ /data, "sub\TBCLI.db" reads from /data/sub;
    // a name without a folder reads from directory_ and "/x" from the root.
    ref.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const int slash = int(ref.lastIndexOf(QLatin1Char('/')));
    QString dir = slash < 0 ? directory_ : ref.left(slash);
    if (dir.isEmpty())
        dir = QStringLiteral("/");
    else if (QDir::isRelativePath(dir) && slash >= 0)
        dir = QDir(directory_).filePath(dir);
    const QString file = TableFile::path(dir, slash < 0 ? ref : ref.mid(slash + 1));
    // Comparing absolute paths makes two spellings of one file share one attachment.
    const QString canonical = QFileInfo(file).absoluteFilePath();
    for (const Attachment &existing : attachments_)
        if (existing.path == canonical)
            return existing.schema + QLatin1Char('.') + SqlText::quote(existing.definition.name);
    if (!QFileInfo(canonical).isFile())
        throw DbError(QStringLiteral("Tabela não encontrada: %1\nSQL:\n%2").arg(canonical, original()));
    // Schemas are numbered by first reference: t1, t2 and so on.
    Attachment attachment{QStringLiteral("t%1").arg(attachments_.size() + 1), canonical, {}};
    try {
        attachment.definition = TableFile::readDefinition(canonical);
    } catch (const DbError &error) {
        // A definition that cannot be read fails with the statement quoted after the reader's
        // message.
        throw DbError(error.message() + QStringLiteral("\nSQL:\n") + original());
    }
    attachments_.append(attachment);
    // Recorded so that kindOf(), logical columns and sort keys see this table's fields.
    addDefinition(attachment.definition);
    return attachment.schema + QLatin1Char('.') + SqlText::quote(attachment.definition.name);
}

QString SqlDialect::parameter(const QString &name)
{
    // Each occurrence is appended, so a name used twice is bound twice; the i-th name belongs to
    // the i-th "?".
    parameters_ << name;
    return QStringLiteral("?");
}

QString SqlDialect::logical(bool value) const
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

QString SqlDialect::extractStart(const QString &part) const
{
    // The part has been checked to be DAY, MONTH or YEAR, so the last branch is YEAR.
    const char *format = part == QLatin1String("DAY") ? "%d" : part == QLatin1String("MONTH") ? "%m" : "%Y";
    return QStringLiteral("CAST(strftime('%1', ").arg(QLatin1String(format));
}

// SQLite takes a quoted text after "alias." for the column's name.
QString SqlDialect::quotedColumn(const QString &name) const
{
    return literal(name);
}
