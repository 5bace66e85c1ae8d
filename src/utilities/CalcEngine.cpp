/*
 * Drives a pocket calculator: press routes each key to a handler and catches any Failure thrown
 * inside, returning its text as the outcome's error instead of letting it escape. display_ is the
 * text shown; exact_ tells whether exactValue_ holds the number behind it, so a computed result is
 * not re-read from its rounded text. A binary operator keeps the display in operand_ and evaluates
 * the pending operation once a second number has been typed; =, % and the unary keys end a
 * calculation and add its tape line to the outcome's log. Numbers are written with a comma decimal
 * separator and up to 15 significant digits.
 */
#include "utilities/CalcEngine.h"

#include <algorithm>
#include <cmath>

namespace {

QString trimFraction(QString s)
{
    // Only zeros after a point are stripped: "100" stays, "2.500" becomes "2.5" and "3.000"
    // becomes "3".
    if (!s.contains(QLatin1Char('.')))
        return s;
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s;
}

int exponentOf(double value)
{
    // The exponent is taken after rounding to 15 significant digits, so a value that rounds up to
    // the next power of ten gets the larger exponent and the decimals derived from it match what
    // is shown.
    const QString s = QString::number(value, 'e', 14);
    return s.mid(s.indexOf(QLatin1Char('e')) + 1).toInt();
}

// "1,5E-7": the mantissa with fractionDigits digits, trailing zeros dropped.
QString exponentForm(double value, int fractionDigits)
{
    const QString s = QString::number(value, 'e', fractionDigits);
    const int e = s.indexOf(QLatin1Char('e'));
    // toInt drops the plus sign and leading zeros of the exponent, so "e+07" becomes "7" and
    // "e-07" becomes "-7".
    return trimFraction(s.left(e)).replace(QLatin1Char('.'), QLatin1Char(',')) + QLatin1Char('E')
           + QString::number(s.mid(e + 1).toInt());
}

QString fixedForm(double value, int decimals)
{
    QString s = trimFraction(QString::number(value, 'f', decimals));
    // A small negative value rounded to no digits prints as "-0", shown as plain "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s.replace(QLatin1Char('.'), QLatin1Char(','));
}

const QString kDivisionByZero = QStringLiteral("Divisão por zero.");
const QString kInvalid = QStringLiteral("Operação de ponto flutuante inválida.");
const QString kOverflow = QStringLiteral("Estouro de ponto flutuante.");

bool isOperator(QChar c)
{
    return c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/');
}

} // namespace

QString CalcEngine::numberText(double value)
{
    // Both positive and negative zero print as "0".
    if (value == 0)
        return QStringLiteral("0");
    const int exponent = exponentOf(value);
    // Example: 1e15 becomes "1E15"; 0.00001 has exponent -5 and stays "0,00001"; 0.000001 becomes
    // "1E-6".
    if (exponent >= 15 || exponent < -5)
        return exponentForm(value, 14);
    // 14 - exponent decimals keep 15 significant digits: exponent 2 gives 12 decimals, exponent -3
    // gives 17.
    return fixedForm(value, std::max(0, 14 - exponent));
}

QString CalcEngine::fittedText(double value, int width)
{
    const QString general = numberText(value);
    if (general.size() <= width)
        return general;
    if (!general.contains(QLatin1Char('E'))) {
        // The whole part is everything before the comma, a minus sign included; when it is wider
        // than width the fixed forms are skipped.
        const int whole = int(general.section(QLatin1Char(','), 0, 0).size());
        // A whole part of exactly width characters still shows, without its comma.
        for (int decimals = std::max(0, width - whole - 1); decimals >= 0 && whole <= width; --decimals) {
            const QString text = fixedForm(value, decimals);
            // "0" is refused so that a small nonzero value falls through to exponent form instead
            // of showing as zero.
            if (text.size() <= width && text != QLatin1String("0"))
                return text;
        }
    }
    for (int digits = 14; digits > 0; --digits) {
        const QString text = exponentForm(value, digits);
        if (text.size() <= width)
            return text;
    }
    // The last resort may still be wider than width.
    return exponentForm(value, 0);
}

bool CalcEngine::readNumber(const QString &text, double *value)
{
    QString s = text.trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = s.toDouble(&ok);
    // Infinite or NaN results are refused, so the caller never receives them.
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

double CalcEngine::value() const
{
    // A computed result is returned exactly rather than parsed back from its rounded text.
    if (exact_)
        return exactValue_;
    double v = 0;
    if (!readNumber(display_, &v))
        throw Failure{QStringLiteral("'%1' não é um valor numérico válido.").arg(display_)};
    return v;
}

void CalcEngine::showNumber(double value, const QString &text)
{
    display_ = text;
    exact_ = true;
    exactValue_ = value;
}

void CalcEngine::editDisplay(const QString &text)
{
    display_ = text;
    exact_ = false;
}

CalcEngine::Outcome CalcEngine::press(Key key)
{
    Outcome out;
    // out_ points at the local outcome only while press runs, so handlers without an outcome
    // parameter can reach it.
    out_ = &out;
    try {
        switch (key) {
        case Key::Comma:
            digit(QLatin1Char(','), out);
            break;
        case Key::Add:
            binaryOperator(1, QStringLiteral("+"));
            break;
        case Key::Subtract:
            binaryOperator(2, QStringLiteral("-"));
            break;
        case Key::Multiply:
            binaryOperator(3, QStringLiteral("*"));
            break;
        case Key::Divide:
            binaryOperator(4, QStringLiteral("/"));
            break;
        case Key::Reciprocal:
            unaryOperator(5);
            break;
        case Key::SquareRoot:
            unaryOperator(6);
            break;
        case Key::Percent:
            percent();
            break;
        case Key::Equals:
            equals();
            break;
        case Key::ChangeSign:
            if (display_.startsWith(QLatin1Char('-'))) {
                // editDisplay clears exactness, so an exact value is restored negated after the
                // sign is toggled as text.
                const bool exact = exact_;
                editDisplay(display_.mid(1));
                if (exact)
                    showNumber(-exactValue_, display_);
            } else {
                const bool exact = exact_;
                editDisplay(QLatin1Char('-') + display_);
                if (exact)
                    showNumber(-exactValue_, display_);
            }
            break;
        case Key::Backspace:
            // Backspace edits the text and makes it inexact, so after a result it trims the
            // rounded digits; an emptied display shows "0".
            editDisplay(display_.left(display_.size() - 1));
            if (display_.isEmpty())
                display_ = QStringLiteral("0");
            break;
        case Key::ClearEntry:
            // The display returns to operand_, operand_ falls back to savedOperand_, and the next
            // digit starts a new entry.
            showNumber(operand_, numberText(operand_));
            operand_ = savedOperand_;
            newEntry_ = true;
            break;
        case Key::Clear:
            // Memory is not cleared here.
            editDisplay(QStringLiteral("0"));
            operand_ = savedOperand_ = 0;
            operation_ = 0;
            newEntry_ = pendingOperand_ = awaitingOperand_ = false;
            tape_.clear();
            break;
        case Key::MemoryAdd:
        case Key::MemorySubtract: {
            // value() can throw, and then the memory keeps its old value.
            const double sum = key == Key::MemoryAdd ? memory_ + value() : memory_ - value();
            if (!std::isfinite(sum))
                throw Failure{kOverflow};
            memory_ = sum;
            memoryShown_ = true;
            newEntry_ = true;
            break;
        }
        case Key::MemoryRecall:
            showNumber(memory_, numberText(memory_));
            // A second recall with no digit, operator, % or = in between shows the memory and then
            // clears it.
            if (recallPressed_) {
                memory_ = 0;
                memoryShown_ = false;
            }
            recallPressed_ = true;
            break;
        default:
            // Digit keys are taken as consecutive from D0, so the offset from D0 is the digit.
            digit(QLatin1Char('0' + (int(key) - int(Key::D0))), out);
            break;
        }
    } catch (const Failure &failure) {
        out.error = failure.text;
    }
    out_ = nullptr;
    return out;
}

void CalcEngine::digit(QChar c, Outcome &out)
{
    recallPressed_ = false;
    operatorLast_ = false;
    // A lone "0" is replaced, so "0" then "7" shows "7"; a comma after it still gets its leading
    // zero below.
    if (display_ == QLatin1String("0"))
        editDisplay(QString());
    if (afterResult_) {
        // A new calculation: nothing of the last one carries over.
        operand_ = savedOperand_ = 0;
        operation_ = 0;
        tape_.clear();
        afterResult_ = false;
        newEntry_ = true;
        pendingOperand_ = false;
    }
    if (newEntry_) {
        editDisplay(QString());
        newEntry_ = false;
    }
    // awaitingOperand_ is set by a binary operator; the first digit after it marks that a second
    // operand exists.
    if (awaitingOperand_) {
        pendingOperand_ = true;
        awaitingOperand_ = false;
    }
    if (display_.size() >= kEntryLimit) {
        // A full display refuses more characters and asks for a beep.
        out.beep = true;
        return;
    }
    // A second comma is ignored without a beep.
    if (c == QLatin1Char(',') && display_.contains(QLatin1Char(',')))
        return;
    // A leading comma gets a zero, so ",5" shows "0,5".
    if (c == QLatin1Char(',') && display_.isEmpty())
        display_ = QStringLiteral("0");
    editDisplay(display_ + c);
}

void CalcEngine::binaryOperator(int code, const QString &caption)
{
    recallPressed_ = false;
    // After an operator or %, the display is already on the tape and is not written again.
    if (!operatorLast_)
        tape_ += QLatin1Char(' ') + display_;
    const bool tapeHasOperator = std::any_of(tape_.cbegin(), tape_.cend(), isOperator);
    // Example: 2 + 3 then *: the tape " 2 + 3" holds an operator, so 5 is computed, "2 + 3 = 5" is
    // logged and the tape restarts as "5"; the final step clears pendingOperand_, so the next
    // evaluate is skipped.
    if (tapeHasOperator && pendingOperand_)
        evaluate(true, false, *out_);
    operation_ = code;
    if (pendingOperand_)
        evaluate(false, false, *out_);
    operatorEnd(code, caption);
    awaitingOperand_ = true;
}

void CalcEngine::unaryOperator(int code)
{
    recallPressed_ = false;
    // The unary key replaces the tape, so "4" then square root logs "Sqrt(4) = 2".
    tape_ = code == 5 ? QStringLiteral("1/") + display_ : QStringLiteral("Sqrt(") + display_ + QLatin1Char(')');
    operand_ = value();
    operation_ = code;
    evaluate(true, false, *out_);
    operatorEnd(code, QString());
    // The result stands like the one of "=": a digit starts anew.
    afterResult_ = true;
}

void CalcEngine::percent()
{
    // The percentage replaces the pending operation: 200 + 10 % shows 20, ten per cent of 200, and
    // logs "200 + 10% = 20".
    operation_ = 7;
    recallPressed_ = false;
    tape_ += display_ + QLatin1Char('%');
    evaluate(true, false, *out_);
    // The result is on the tape already.
    operatorLast_ = true;
}

void CalcEngine::equals()
{
    recallPressed_ = false;
    tape_ += QLatin1Char(' ') + display_;
    // Without an operator nothing is computed, but the line is still logged, as "5 = 5".
    evaluate(true, true, *out_);
    newEntry_ = true;
    // The tape starts empty: an operator that follows writes the result.
    operatorLast_ = false;
}

void CalcEngine::evaluate(bool final, bool clearTape, Outcome &out)
{
    if (operation_ != 0) {
        // For binary operations v is the second number and operand_ the first, so 8 / 2 computes
        // operand_ / v = 4; the unary ones use operand_ alone.
        const double v = operation_ == 5 || operation_ == 6 ? operand_ : value();
        double result = 0;
        switch (operation_) {
        case 1:
            result = v + operand_;
            break;
        case 2:
            result = operand_ - v;
            break;
        case 3:
            result = v * operand_;
            break;
        case 4:
            if (v == 0)
                throw Failure{operand_ == 0 ? kInvalid : kDivisionByZero};
            result = operand_ / v;
            break;
        case 5:
            if (operand_ == 0)
                throw Failure{kDivisionByZero};
            result = 1 / operand_;
            break;
        case 6:
            if (operand_ < 0)
                throw Failure{kInvalid};
            result = std::sqrt(operand_);
            break;
        case 7:
            result = v * operand_ / 100;
            break;
        default:
            result = v;
        }
        if (!std::isfinite(result))
            throw Failure{kOverflow};
        // The text is fitted to the display width, while exactValue_ keeps the full result.
        showNumber(result, fittedText(result));
    }
    if (final) {
        savedOperand_ = 0;
        newEntry_ = true;
        afterResult_ = true;
        pendingOperand_ = false;
        awaitingOperand_ = false;
        tape_ += QStringLiteral(" = ") + display_;
        out.logLines << tape_.trimmed();
        // Only = clears the tape; otherwise the result starts the next line.
        tape_ = clearTape ? QString() : display_;
    } else {
        operand_ = value();
        // savedOperand_ keeps this operand for ClearEntry.
        savedOperand_ = operand_;
    }
}

void CalcEngine::operatorEnd(int code, const QString &caption)
{
    operand_ = value();
    newEntry_ = true;
    afterResult_ = false;
    operation_ = code;
    // The caption goes on the tape unless it already ends with an operator
    // (a second operator key replaces the first one).
    const bool endsWithOperator = tape_.size() >= 2 && tape_.endsWith(QLatin1Char(' ')) && isOperator(tape_.at(tape_.size() - 2));
    if (!tape_.isEmpty() && !endsWithOperator && code != 5 && code != 6)
        tape_ += QLatin1Char(' ') + caption + QLatin1Char(' ');
    operatorLast_ = true;
}
