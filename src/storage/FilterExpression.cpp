/*
 * Turns a filter the user typed into SQL WHERE text with ? placeholders, plus the values to bind
 * to them. The constructor tokenizes the whole text first. It then parses by recursive descent: OR
 * over AND, AND over NOT and parentheses, and those over single comparisons, each join wrapped in
 * parentheses. A comparison looks the field up in the list given, converts the value as storage
 * would, and appends it to the values in placeholder order. Any error throws DbError quoting the
 * whole filter; an empty or blank filter leaves the SQL empty.
 */
#include "storage/FilterExpression.h"

#include "storage/SortKey.h"

#include "storage/DbError.h"
#include "storage/FieldCodec.h"
#include "storage/SqlText.h"

FilterExpression::FilterExpression(const QString &text, const QList<FieldDef> &fields, const QStringList &keyed)
    : text_(text), fields_(fields), keyed_(keyed)
{
    tokenize(text);
    // Only the End token is left, so a blank filter is no filter.
    if (peek().kind == Token::End)
        return;
    sql_ = parseOr();
    // Tokens left after a complete expression are refused, as in a = 1 b.
    if (peek().kind != Token::End)
        fail(QStringLiteral("texto inesperado \"%1\"").arg(peek().text));
}

void FilterExpression::tokenize(const QString &text)
{
    int i = 0;
    const int n = text.size();
    while (i < n) {
        const QChar c = text.at(i);
        if (c.isSpace()) {
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            const int start = i;
            while (i < n && (text.at(i).isLetterOrNumber() || text.at(i) == QLatin1Char('_')))
                ++i;
            tokens_.append({Token::Name, text.mid(start, i - start)});
        } else if (c.isDigit() || (c == QLatin1Char('-') && i + 1 < n && text.at(i + 1).isDigit())) {
            const int start = i++;
            while (i < n && (text.at(i).isDigit() || text.at(i) == QLatin1Char('.')))
                ++i;
            tokens_.append({Token::Number, text.mid(start, i - start)});
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString value;
            ++i;
            for (;;) {
                if (i >= n)
                    fail(QStringLiteral("texto sem aspas de fechamento"));
                if (text.at(i) == c) {
                    if (i + 1 < n && text.at(i + 1) == c) {
                        value += c;
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                value += text.at(i++);
            }
            tokens_.append({Token::Text, value});
        } else {
            // Two-character operators are tried first, so <= is not read as < followed by =.
            static const QStringList twoChar{QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="), QStringLiteral("!=")};
            const QString pair = text.mid(i, 2);
            if (twoChar.contains(pair)) {
                tokens_.append({Token::Symbol, pair});
                i += 2;
            } else if (QStringLiteral("=<>()").contains(c)) {
                tokens_.append({Token::Symbol, QString(c)});
                ++i;
            } else {
                fail(QStringLiteral("caractere inesperado \"%1\"").arg(c));
            }
        }
    }
    tokens_.append({Token::End, QString()});
}

bool FilterExpression::acceptWord(const char *word)
{
    // Keywords match without case, so a field named like a keyword is read as the keyword wherever
    // that keyword is accepted.
    if (peek().kind == Token::Name && peek().text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) {
        ++pos_;
        return true;
    }
    return false;
}

bool FilterExpression::acceptSymbol(const char *symbol)
{
    if (peek().kind == Token::Symbol && peek().text == QLatin1String(symbol)) {
        ++pos_;
        return true;
    }
    return false;
}

QString FilterExpression::parseOr()
{
    QString left = parseAnd();
    // Left-associative: a OR b OR c becomes ((a OR b) OR c). AND binds tighter because each side
    // of OR is a whole AND chain.
    while (acceptWord("OR"))
        left = QStringLiteral("(%1 OR %2)").arg(left, parseAnd());
    return left;
}

QString FilterExpression::parseAnd()
{
    QString left = parseUnary();
    while (acceptWord("AND"))
        left = QStringLiteral("(%1 AND %2)").arg(left, parseUnary());
    return left;
}

QString FilterExpression::parseUnary()
{
    // NOT takes only the next unary, so NOT a AND b is ((NOT a) AND b).
    if (acceptWord("NOT"))
        return QStringLiteral("(NOT %1)").arg(parseUnary());
    if (acceptSymbol("(")) {
        const QString inner = parseOr();
        if (!acceptSymbol(")"))
            fail(QStringLiteral("falta \")\""));
        return inner;
    }
    return parseComparison();
}

QString FilterExpression::parseComparison()
{
    if (peek().kind != Token::Name)
        fail(peek().kind == Token::End ? QStringLiteral("expressão incompleta") : QStringLiteral("esperado nome de campo em \"%1\"").arg(peek().text));
    const QString name = tokens_.at(pos_++).text;
    const FieldDef *field = nullptr;
    // The last field whose name matches wins. The SQL uses the field's own spelling, not the typed
    // one.
    for (const FieldDef &candidate : fields_)
        if (candidate.name.compare(name, Qt::CaseInsensitive) == 0)
            field = &candidate;
    if (!field)
        fail(QStringLiteral("campo \"%1\" não existe").arg(name));
    if (acceptWord("LIKE")) {
        // A pattern with "%" and "_" as wildcards and "\\" escaping them.
        const QVariant pattern = parseValue();
        // Only a quoted text can be a pattern; a number, TRUE, FALSE or NULL is refused.
        if (pattern.typeId() != QMetaType::QString)
            fail(QStringLiteral("LIKE espera um texto após \"%1\"").arg(name));
        // Fields other than Text and Memo match the pattern as typed against their stored column.
        if (field->kind != FieldKind::Text && field->kind != FieldKind::Memo) {
            values_ << pattern;
            return SqlText::quote(field->name) + QStringLiteral(" LIKE ? ESCAPE '\\'");
        }
        // The key keeps "%", "_" and "\\" as they are: the wildcards stay wildcards.
        values_ << SortKey::of(pattern.toString());
        // A keyed field is matched on the key column it keeps. Any other field is matched on the
        // sort-key function applied to its column, so both sides are compared as sort keys.
        const QString compared = keyed_.contains(field->name, Qt::CaseInsensitive)
                                     ? SqlText::quote(SortKey::column(field->name))
                                     : QStringLiteral("%1(%2)").arg(QLatin1String(SortKey::functionName), SqlText::quote(field->name));
        return compared + QStringLiteral(" LIKE ? ESCAPE '\\'");
    }
    // Parentheses are symbols but not operators, so nome ( is refused here.
    if (peek().kind != Token::Symbol || peek().text == QLatin1String("(") || peek().text == QLatin1String(")"))
        fail(QStringLiteral("esperado operador após \"%1\"").arg(name));
    QString op = tokens_.at(pos_++).text;
    // != is written as <> in the SQL.
    if (op == QLatin1String("!="))
        op = QStringLiteral("<>");
    const QVariant raw = parseValue();
    // The value is converted as storage would store it for this field, so the comparison meets the
    // stored form.
    const std::optional<QVariant> stored = FieldCodec::toStorage(*field, raw);
    if (!stored)
        fail(QStringLiteral("valor \"%1\" inválido para o campo %2").arg(raw.toString(), field->name));
    const QString column = SqlText::quote(field->name);
    if (stored->isNull()) {
        // Empty is stored as NULL, so "= ''" means "is empty".
        if (op == QLatin1String("="))
            return column + QLatin1String(" IS NULL");
        if (op == QLatin1String("<>"))
            return column + QLatin1String(" IS NOT NULL");
        // Any other operator against an empty value is refused, since a comparison with NULL
        // matches no row in SQL.
        fail(QStringLiteral("comparação \"%1\" com valor vazio").arg(op));
    }
    values_ << *stored;
    return QStringLiteral("%1 %2 ?").arg(column, op);
}

QVariant FilterExpression::parseValue()
{
    // A value may sit inside any depth of parentheses, as in = ((5)).
    if (acceptSymbol("(")) {
        const QVariant inner = parseValue();
        if (!acceptSymbol(")"))
            fail(QStringLiteral("falta \")\""));
        return inner;
    }
    const Token token = peek();
    if (token.kind == Token::Text) {
        ++pos_;
        return token.text;
    }
    if (token.kind == Token::Number) {
        ++pos_;
        // A dot makes a double, so 3.0 gives 3.0; otherwise the value is a 64-bit integer, so 3
        // gives 3.
        if (token.text.contains(QLatin1Char('.')))
            return token.text.toDouble();
        return token.text.toLongLong();
    }
    if (acceptWord("TRUE"))
        return true;
    if (acceptWord("FALSE"))
        return false;
    if (acceptWord("NULL"))
        return QVariant();
    fail(QStringLiteral("esperado valor"));
}

// Every tokenizing and parsing error passes through here, so each message quotes the whole filter
// as typed.
void FilterExpression::fail(const QString &why) const
{
    throw DbError(QStringLiteral("Erro no filtro \"%1\": %2").arg(text_, why));
}
