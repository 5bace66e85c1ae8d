/*
 * Computes the sort key of a text in three ways. ASCII letters are upper-cased directly.
 * Characters up to U+024F come from a table built once by the general rule. Anything beyond hands
 * the rest of the text to the general rule. The same key is given to SQLite connections as a
 * deterministic function, which has a byte-by-byte path for pure ASCII, and keyedFields picks the
 * fields of a table that keep a key column.
 */
#include "storage/SortKey.h"

#include <QVarLengthArray>

#include <sqlite3.h>

#include <array>

namespace SortKey {

namespace {

const QString suffix = QStringLiteral("#k");

// What each character from U+0080 to U+024F (the Latin letters an office
// writes) becomes, worked out once by the general rule below.
constexpr char16_t tableEnd = 0x250;

QString general(const QString &text)
{
    // Decomposing first splits "Ã" into "A" and a combining tilde, so dropping marks leaves "A";
    // "ç" becomes "c", then "C" after toUpper.
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (!c.isMark())
            kept += c;
    return kept.toUpper();
}

const std::array<QString, tableEnd> &latinTable()
{
    // Built on first use as a function-local static; entries below 0x80 are filled too, though
    // of() handles those characters itself.
    static const std::array<QString, tableEnd> table = [] {
        std::array<QString, tableEnd> t;
        for (char16_t c = 0; c < tableEnd; ++c)
            t[c] = general(QString(QChar(c)));
        return t;
    }();
    return table;
}

} // namespace

QString of(const QString &text)
{
    const std::array<QString, tableEnd> &table = latinTable();
    QString key;
    key.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c < 0x80) {
            // Subtracting 32 maps "a".."z" to "A".."Z"; other ASCII stays as it is.
            key += QChar(c >= 'a' && c <= 'z' ? char16_t(c - 32) : c);
        } else if (c < tableEnd) {
            key += table[c];
        } else {
            // Beyond the Latin letters: the rule over the rest of the text at
            // once, so marks that follow their letter go with it.
            key += general(text.mid(i));
            break;
        }
    }
    return key;
}

QString column(const QString &field) { return field + suffix; }

QString fieldOf(const QString &column)
{
    return column.endsWith(suffix) && column.size() > suffix.size() ? column.chopped(suffix.size()) : QString();
}

QStringList keyedFields(const TableDef &definition)
{
    QStringList keyed;
    for (const FieldDef &field : definition.fields) {
        if (field.kind != FieldKind::Text)
            continue;
        for (const IndexDef &index : definition.indexes)
            if (!index.code && index.fields.contains(field.name, Qt::CaseInsensitive) && !keyed.contains(field.name)) {
                keyed << field.name;
                break;
            }
    }
    return keyed;
}

namespace {

void sortKeyFunction(sqlite3_context *context, int, sqlite3_value **arguments)
{
    if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *bytes = sqlite3_value_text(arguments[0]);
    const int size = sqlite3_value_bytes(arguments[0]);
    // Plain ASCII, most names: upper case byte by byte.
    QVarLengthArray<char, 128> ascii(size);
    bool plain = true;
    // The loop stops at the first byte of 0x80 or above, and the partly filled ascii is then not
    // used.
    for (int i = 0; i < size && plain; ++i) {
        const unsigned char c = bytes[i];
        plain = c < 0x80;
        ascii[i] = char(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    if (plain) {
        sqlite3_result_text(context, ascii.constData(), size, SQLITE_TRANSIENT);
        return;
    }
    // Any non-ASCII byte sends the whole text through of(), decoded from UTF-8 and encoded back.
    const QByteArray key = of(QString::fromUtf8(reinterpret_cast<const char *>(bytes), size)).toUtf8();
    sqlite3_result_text(context, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

} // namespace

void registerFunction(sqlite3 *db)
{
    sqlite3_create_function_v2(db, functionName, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, sortKeyFunction, nullptr, nullptr,
                               nullptr);
}

} // namespace SortKey
