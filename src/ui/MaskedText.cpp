/*
 * Translates the records' mask notation into QLineEdit's and reads the boxes back. inputMask swaps
 * the digit codes and escapes the other Qt mask letters. stored and storedDate turn a box's text
 * into the value to keep, which is empty when nothing was typed. apply sets a mask on a box and
 * adds, once, a ClickGuard event filter. The filter uses qtSlots and firstFreeAfterTyped to keep
 * the cursor where typing continues.
 */
#include "ui/MaskedText.h"

#include "core/UniKernix.h"

#include <QLineEdit>
#include <QMouseEvent>

namespace {

QString pattern(const QString &mask)
{
    // "!99999-999;1;_" gives "99999-999".
    QString body = mask.section(QLatin1Char(';'), 0, 0);
    if (body.startsWith(QLatin1Char('!')))
        body.remove(0, 1);
    return body;
}

bool isSlot(QChar c) { return c == QLatin1Char('9') || c == QLatin1Char('0') || c == QLatin1Char('#'); }

// Which positions of a box's input mask (QLineEdit's own syntax) take a
// character; the others show literals.
QList<bool> qtSlots(const QString &inputMask)
{
    QList<bool> takes;
    const QString body = inputMask.section(QLatin1Char(';'), 0, 0);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        // An escaped character is one literal position, while the case and blank switches take
        // none, so the list lines up with displayText.
        if (c == QLatin1Char('\\')) {
            ++i;
            takes << false;
        } else if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!')) {
            continue;
        } else {
            takes << QStringLiteral("AaNnXx90Dd#HhBb").contains(c);
        }
    }
    return takes;
}

// The first position after the last typed character: where typing goes on.
int firstFreeAfterTyped(const QLineEdit &box)
{
    const QList<bool> takes = qtSlots(box.inputMask());
    const QString shown = box.displayText();
    const QString blanks = box.inputMask().section(QLatin1Char(';'), 1, 1);
    const QChar blank = blanks.isEmpty() ? QLatin1Char(' ') : blanks.at(0);
    // With "00000-000;_" showing "123__-___", the last typed slot is position 2, so next is 3;
    // with nothing typed it stays 0.
    int next = 0;
    for (int i = 0; i < qMin(takes.size(), shown.size()); ++i)
        if (takes.at(i) && shown.at(i) != blank)
            next = i + 1;
    return next;
}

class ClickGuard : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // After the box placed the cursor where the click fell.
        if (event->type() != QEvent::MouseButtonRelease || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
            return false;
        auto *box = static_cast<QLineEdit *>(watched);
        if (box->inputMask().isEmpty() || box->hasSelectedText())
            return false;
        const int next = firstFreeAfterTyped(*box);
        if (box->cursorPosition() > next)
            box->setCursorPosition(next);
        return false;
    }
};

} // namespace

namespace MaskedText {

QString inputMask(const QString &mask)
{
    QString out;
    // The records' 9 is an optional digit, which QLineEdit writes as 0, and their required 0 is
    // Qt's 9. So "!99999-999;1;_" becomes "00000-000;_", and the second section is not carried
    // over.
    for (QChar c : pattern(mask)) {
        if (c == QLatin1Char('9') || c == QLatin1Char('#'))
            out += QLatin1Char('0');
        else if (c == QLatin1Char('0'))
            out += QLatin1Char('9');
        else if (QStringLiteral("AaNnXxHhBb>!<{}[]\\").contains(c))
            out += QLatin1Char('\\') + QString(c);
        else
            out += c;
    }
    const QString blank = mask.section(QLatin1Char(';'), 2, 2);
    return out + QLatin1Char(';') + (blank.isEmpty() ? QStringLiteral("_") : blank.left(1));
}

QString stored(const QString &text, const QString &mask)
{
    // A masked box's text drops its blanks, so positions do not line up with
    // the mask: any character that is not one of the mask's literals was typed.
    const QString body = pattern(mask);
    const QString blank = mask.section(QLatin1Char(';'), 2, 2).left(1);
    for (QChar c : text) {
        // Digit codes never count as literals, so a typed 9 still counts even in a mask made of
        // 9s. "12345-678" comes back whole, while "-" alone or "  /  /" gives an empty value.
        const bool literal = !isSlot(c) && body.contains(c);
        if (!literal && !c.isSpace() && (blank.isEmpty() || c != blank.at(0)))
            return text;
    }
    return {};
}

QDate storedDate(const QString &text)
{
    const QString value = stored(text, date());
    if (value.isEmpty() || !Kernix::TestaData(value))
        return {};
    return QDate::fromString(value, QStringLiteral("dd/MM/yyyy"));
}

void apply(QLineEdit *box, const QString &mask)
{
    // The text is read before the mask changes and set again afterwards, so the content is carried
    // into the new mask.
    const QString current = box->text();
    box->setInputMask(inputMask(mask));
    box->setText(current);
    keepClicksInReach(box);
}

void keepClicksInReach(QLineEdit *box)
{
    static const char *const name = "MaskedText::ClickGuard";
    // The object name marks the guard, so a second call adds no second filter.
    if (box->findChild<QObject *>(QLatin1String(name), Qt::FindDirectChildrenOnly))
        return;
    auto *guard = new ClickGuard(box);
    guard->setObjectName(QLatin1String(name));
    box->installEventFilter(guard);
}

} // namespace MaskedText
