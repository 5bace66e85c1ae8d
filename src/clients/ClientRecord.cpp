/*
 * Keeps a client's field texts by their place in the ClientFields table, with any other name kept
 * in a hash under its lower-case form, and turns them into stored form, checks them and converts
 * them for writing. A caller sets the texts, calls normalise() so masks, dates, flags and letter
 * case take their stored form, then check() for the first problem in table order, then value() for
 * each field to write. known_ and given_ are sized to the table only on the first set of a table
 * field, so every lookup checks their size first. order_ records each field the first time it is
 * set.
 */
#include "clients/ClientRecord.h"

#include "clients/ClientFields.h"
#include "core/ControlCharacters.h"
#include "core/TChecaCGC.h"
#include "core/TChecaCPF.h"
#include "core/UniKernix.h"

#include <QDate>

#include <limits>

namespace {

using ClientFields::Field;
using ClientFields::Kind;
using ClientFields::Mask;

// The default handed to StrToFloatDef, so a result equal to it means the text did not parse;
// check() and value() both test for it.
constexpr qint64 kNotANumber = std::numeric_limits<qint64>::min();

QString title(const Field &f) { return QString::fromUtf8(f.title); }

// The mask's form: digit positions as '9', literals as themselves.
QString maskPattern(Mask mask)
{
    switch (mask) {
    case Mask::Cnpj: return QStringLiteral("99.999.999/9999-99");
    case Mask::Cpf: return QStringLiteral("999999999-99");
    case Mask::Cep: return QStringLiteral("99999-999");
    case Mask::None: break;
    }
    return {};
}

// Text fits only when it has the pattern's length, holds an ASCII digit at each '9' and the same
// literal everywhere else: "01310-100" fits "99999-999" and "01310100" does not. The code-point
// bound rejects digits of other scripts that isDigit() accepts.
bool fitsPattern(const QString &text, const QString &pattern)
{
    if (text.size() != pattern.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool digit = pattern[i] == QLatin1Char('9');
        if (digit ? !text[i].isDigit() || text[i].unicode() > '9' : text[i] != pattern[i])
            return false;
    }
    return true;
}

// Digits typed with or without the usual punctuation take the mask's form;
// nothing but blanks and punctuation is an empty box.
QString masked(const QString &raw, Mask mask)
{
    const QString pattern = maskPattern(mask);
    const QString text = raw.trimmed();
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() <= '9')
            digits += c;
        else if (c != QLatin1Char('.') && c != QLatin1Char('/') && c != QLatin1Char('-') && c != QLatin1Char(' '))
            return text;
    }
    if (digits.isEmpty())
        return QString();
    if (digits.size() != pattern.count(QLatin1Char('9')))
        return text;
    QString out;
    qsizetype d = 0;
    for (const QChar p : pattern)
        out += p == QLatin1Char('9') ? digits[d++] : p;
    return out;
}

QString normalisedDate(const QString &raw)
{
    const QString text = raw.trimmed();
    // A date box holding only slashes, spaces and underscores counts as empty.
    bool blank = true;
    for (const QChar c : text)
        if (c != QLatin1Char('/') && c != QLatin1Char(' ') && c != QLatin1Char('_'))
            blank = false;
    if (blank)
        return QString();
    // "1/2/2020" as "01/02/2020"; anything else stays for the check to name.
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() == 3 && parts[0].size() <= 2 && parts[1].size() <= 2 && parts[2].size() == 4)
        return parts[0].rightJustified(2, QLatin1Char('0')) + QLatin1Char('/') + parts[1].rightJustified(2, QLatin1Char('0'))
            + QLatin1Char('/') + parts[2];
    return text;
}

bool isPriceColumn(const Field &f) { return qstrcmp(f.name, "col_cli") == 0; }
bool isSituation(const Field &f) { return qstrcmp(f.name, "sit_cli") == 0; }

} // namespace

namespace {
// The field's index in the ClientFields table, found by pointer difference; the field must be an
// element of that table or the index is meaningless.
qsizetype placeOf(const Field &f) { return &f - ClientFields::begin(); }

// The fields' names made once: a record is filled a hundred thousand times in an import.
const QString &nameOf(qsizetype place)
{
    // Built on first use and shared by every record afterwards. It holds the table names, so
    // order_ gets the table's spelling rather than the caller's.
    static const QStringList names = [] {
        QStringList out;
        for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f)
            out << QString::fromLatin1(f->name);
        return out;
    }();
    return names.at(place);
}
} // namespace

QString ClientRecord::text(const QString &field) const
{
    const Field *f = ClientFields::find(field);
    // Table fields are found through ClientFields::find; any other name is looked up in others_ by
    // its lower-case form.
    return f ? text(*f) : others_.value(field.toLower());
}

const QString &ClientRecord::text(const Field &field) const
{
    // Returned by reference when the field was never set, so callers get "" without a copy.
    static const QString none;
    const qsizetype at = placeOf(field);
    return at < given_.size() && given_[at] ? known_[at] : none;
}

void ClientRecord::set(const QString &field, const QString &text)
{
    if (const Field *f = ClientFields::find(field)) {
        set(*f, text);
        return;
    }
    const QString key = field.toLower();
    // Only the first spelling of an extra field goes into order_; later sets with another case
    // replace the value under the same key.
    if (!others_.contains(key))
        order_ << field;
    others_.insert(key, text);
}

void ClientRecord::set(const Field &field, const QString &text)
{
    // The first set of a table field sizes both lists to the whole table. Until then given_ is
    // empty, and text() and has() test its size before indexing.
    if (given_.isEmpty()) {
        const qsizetype count = ClientFields::end() - ClientFields::begin();
        known_.resize(count);
        given_.fill(false, count);
    }
    const qsizetype at = placeOf(field);
    // A later set replaces the text but keeps the field's first place in order_.
    if (!given_[at]) {
        given_[at] = true;
        order_ << nameOf(at);
    }
    known_[at] = text;
}

bool ClientRecord::has(const QString &field) const
{
    const Field *f = ClientFields::find(field);
    return f ? has(*f) : others_.contains(field.toLower());
}

bool ClientRecord::has(const Field &field) const
{
    const qsizetype at = placeOf(field);
    return at < given_.size() && given_[at];
}

void ClientRecord::normalise()
{
    // Fields never given are skipped, so they stay absent rather than taking the empty-flag or
    // empty-price defaults here; value() supplies those defaults instead.
    for (qsizetype at = 0; at < given_.size(); ++at) {
        if (!given_[at])
            continue;
        const Field *f = ClientFields::begin() + at;
        QString &v = known_[at];
        switch (f->kind) {
        case Kind::Memo:
            // Observations keep their spaces, tabs and line breaks as typed.
            break;
        case Kind::Date:
            v = normalisedDate(v);
            break;
        case Kind::Flag:
            v = v.trimmed().toUpper();
            if (v.isEmpty())
                v = QStringLiteral("N");
            break;
        case Kind::Text:
            if (f->mask != Mask::None) {
                // A masked value is not trimmed or re-cased separately, because masked() already
                // trims it and produces its only accepted form.
                v = masked(v, f->mask);
                break;
            }
            v = v.trimmed();
            if (f->letters == ClientFields::Letters::Upper)
                v = v.toUpper();
            else if (f->letters == ClientFields::Letters::Lower)
                v = v.toLower();
            if (isPriceColumn(*f) && v.isEmpty())
                v = QStringLiteral("0");
            break;
        case Kind::Code:
        case Kind::Integer:
        case Kind::Number:
            v = v.trimmed();
            break;
        }
    }
}

ClientRecord::Problem ClientRecord::check() const
{
    // Every table field is visited, given or not, so a record that never set nom_cli still fails
    // the name rule. Only the first problem found is returned.
    for (const Field *f = ClientFields::begin(); f != ClientFields::end(); ++f) {
        const QString &v = text(*f);
        if (qstrcmp(f->name, "nom_cli") == 0 && v.trimmed().isEmpty())
            return {QString::fromLatin1(f->name), QStringLiteral("Nome do cliente é obrigatório!")};
        // Apart from the name, an empty value is always accepted.
        if (v.isEmpty())
            continue;
        const QString name = QString::fromLatin1(f->name);
        // A NUL or an ESC is no part of a name or a street: stored, it would
        // reach the label printer as a command and the export as a broken
        // line. Observations keep their line breaks and tabs.
        if (const qsizetype at = ControlCharacters::firstRefused(v, f->kind == Kind::Memo); at >= 0)
            return {name, QStringLiteral("%1: caractere de controle %2 não é permitido.").arg(title(*f), ControlCharacters::name(v.at(at)))};
        switch (f->kind) {
        case Kind::Code: {
            bool ok = false;
            const qlonglong code = v.toLongLong(&ok);
            // A code must parse as an integer of at least 1 and have no more characters than the
            // field's length.
            if (!ok || code < 1 || v.size() > f->length)
                return {name, QStringLiteral("Código de cliente inválido!")};
            break;
        }
        case Kind::Integer: {
            bool ok = false;
            if (v.toLongLong(&ok), !ok)
                return {name, QStringLiteral("%1: \"%2\" não é um número inteiro.").arg(title(*f), v)};
            break;
        }
        case Kind::Number:
            if (Kernix::StrToFloatDef(v, kNotANumber) == kNotANumber)
                return {name, QStringLiteral("%1: \"%2\" não é um número.").arg(title(*f), v)};
            if (v.size() > f->length)
                return {name, QStringLiteral("%1: no máximo %2 caracteres.").arg(title(*f)).arg(f->length)};
            break;
        case Kind::Date:
            if (!Kernix::TestaData(v))
                return {name, QStringLiteral("%1: data inválida (%2).").arg(title(*f), v)};
            break;
        case Kind::Flag:
            // Compared exactly, so this relies on normalise() having upper-cased the flag; an
            // unnormalised "s" is refused.
            if (v != QLatin1String("S") && v != QLatin1String("N"))
                return {name, QStringLiteral("%1: use S ou N.").arg(title(*f))};
            break;
        case Kind::Memo:
            break;
        case Kind::Text:
            switch (f->mask) {
            case Mask::Cpf:
                if (!fitsPattern(v, maskPattern(f->mask)) || !TChecaCPF().Valida(v))
                    return {name, QStringLiteral("C.P.F. inválido!")};
                // A masked value that fits its pattern has a fixed length, so the length,
                // situation and price checks below are skipped for it.
                continue;
            case Mask::Cnpj:
                if (!fitsPattern(v, maskPattern(f->mask)) || !TChecaCGC().Valida(v))
                    return {name, QStringLiteral("C.N.P.J. inválido!")};
                continue;
            case Mask::Cep:
                if (!fitsPattern(v, maskPattern(f->mask)))
                    return {name, QStringLiteral("CEP inválido!")};
                continue;
            case Mask::None:
                break;
            }
            if (v.size() > f->length)
                return {name, QStringLiteral("%1: no máximo %2 caracteres (tem %3).").arg(title(*f)).arg(f->length).arg(v.size())};
            if (isSituation(*f) && v == QLatin1String("&"))
                return {name, QStringLiteral("Situação inválida: \"&\" não é permitido.")};
            if (isPriceColumn(*f) && !QStringLiteral("012345C").contains(v))
                return {name, QStringLiteral("Coluna de preço inválida: use 0 a 5 ou C.")};
            break;
        }
    }
    return {};
}

QVariant ClientRecord::value(const QString &field) const
{
    if (const Field *f = ClientFields::find(field))
        return value(*f);
    const QString v = others_.value(field.toLower());
    return v.isEmpty() ? QVariant() : QVariant(v);
}

QVariant ClientRecord::value(const Field &field) const
{
    const Field *f = &field;
    const QString &v = text(field);
    // Most of a record's fields are empty: nothing to read in them.
    if (v.isEmpty() && f->kind != Kind::Flag && !isPriceColumn(*f))
        return QVariant();
    switch (f->kind) {
    case Kind::Flag:
        return QVariant(v.trimmed().isEmpty() ? QStringLiteral("N") : v.trimmed().toUpper());
    case Kind::Text:
        if (isPriceColumn(*f) && v.trimmed().isEmpty())
            return QVariant(QStringLiteral("0"));
        return v.isEmpty() ? QVariant() : QVariant(v);
    case Kind::Memo:
        return v.isEmpty() ? QVariant() : QVariant(v);
    case Kind::Code:
    case Kind::Integer: {
        bool ok = false;
        // Trimmed here because value() may be called without normalise(); a text that does not
        // parse is written as null.
        const qlonglong n = v.trimmed().toLongLong(&ok);
        return ok ? QVariant(n) : QVariant();
    }
    case Kind::Number: {
        const qint64 scaled = Kernix::StrToFloatDef(v, kNotANumber);
        if (v.trimmed().isEmpty() || scaled == kNotANumber)
            return QVariant();
        // Two decimals, as the boxes show them.
        return QVariant(double(qRound64(double(scaled) / 100.0)) / 100.0);
    }
    case Kind::Date: {
        if (v.isEmpty())
            return QVariant();
        // The text must already be "dd/MM/yyyy", as normalise() pads it; anything QDate cannot
        // read is written as null.
        const QDate d = QDate::fromString(v.trimmed(), QStringLiteral("dd/MM/yyyy"));
        return d.isValid() ? QVariant(d) : QVariant();
    }
    }
    return QVariant();
}
