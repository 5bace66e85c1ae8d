/*
 * Draws one client's address on a label at the largest font size, in 0.5-point steps, that fits
 * the label's height and width, with the CEP barcode under the text when the format asks for it.
 * The font is loaded once per process from a fixed file. begin builds the size steps, a width
 * table of the first 256 characters at the largest size, and the step that fits each line count in
 * height. It redoes this only when the device's dpi changes. paint uses these to pick a step,
 * measures the real text only in close calls, and cuts lines that still overflow.
 */
#include "sheets/SheetPainter.h"

#include <QFile>
#include <QFontDatabase>
#include <QPaintDevice>
#include <QPainter>

namespace {

const char *const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct LoadedFont
{
    QString family;
    QString error;
};

const LoadedFont &loaded()
{
    // A function-local static is built once, on the first call. The error text is kept so that
    // loadFont reports it on every later call too.
    static const LoadedFont font = [] {
        LoadedFont f;
        const QString path = QString::fromLatin1(kFontFile);
        const int id = QFile::exists(path) ? QFontDatabase::addApplicationFont(path) : -1;
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty())
            f.error = QStringLiteral("A fonte das etiquetas (%1) não foi encontrada ou não pôde ser lida. "
                                     "Instale o pacote fonts-dejavu-core.")
                          .arg(path);
        else
            f.family = families.first();
        return f;
    }();
    return font;
}

bool blank(const QString &text)
{
    // Any character at or below the space, blanks and controls alike, counts as blank, so a line
    // of spaces alone is dropped.
    for (const QChar c : text)
        if (c.unicode() > ' ')
            return false;
    return true;
}

} // namespace

QString SheetPainter::loadFont() { return loaded().error; }

QString SheetPainter::fontFamily() { return loaded().family; }

SheetPainter::SheetPainter(const SheetFormat &format) : format_(format)
{
    // The code at its usual size, smaller on labels too narrow for it.
    const QSizeF nominal = CepNet::nominalSizeMm();
    const double room = format_.labelWidthMm - 2 * marginMm;
    // room is the label's width less both margins. For example, the nominal width is 93 × 25.4 /
    // 44 ≈ 53.7 mm, so a room of 40 mm scales both sides by about 0.745. A room of zero or less
    // keeps the nominal size.
    const double scale = room > 0 && room < nominal.width() ? room / nominal.width() : 1.0;
    barcodeMm_ = nominal * scale;
}

void SheetPainter::begin(const QPaintDevice *device)
{
    const double dpiX = device->logicalDpiX(), dpiY = device->logicalDpiY();
    if (dpiX == dpiX_ && dpiY == dpiY_ && !steps_.isEmpty())
        return;
    dpiX_ = dpiX;
    dpiY_ = dpiY;
    unitX_ = dpiX / 25.4;
    unitY_ = dpiY / 25.4;
    steps_.clear();
    // For example, with a maximum of 12 pt and a minimum of 8.2 pt, the steps are 12, 11.5 … 8.5,
    // then 8.2, where the loop stops. A maximum below the minimum gives one step at the minimum.
    const double smallest = qMax(0.5, format_.fontMinPt);
    for (double size = qMax(format_.fontMaxPt, smallest);; size -= 0.5) {
        const double pt = qMax(size, smallest);
        QFont font(fontFamily());
        font.setPointSizeF(pt);
        font.setHintingPreference(QFont::PreferNoHinting);
        steps_.append({pt, font, QFontMetricsF(font, device)});
        if (pt <= smallest)
            break;
    }
    const QFontMetricsF &largest = steps_.first().metrics;
    for (int c = 0; c < 256; ++c)
        advance_[c] = QChar(c).isPrint() ? largest.horizontalAdvance(QChar(c)) : -1;
    const double inner = (format_.labelHeightMm - 2 * marginMm) * unitY_;
    const double reserve = (barcodeMm_.height() + barcodeGapMm) * unitY_;
    // heightFit_ holds, for each count of text lines, the step that fits with and without room
    // kept for the bars and their gap.
    for (int lines = 0; lines <= LabelLayout::lineCount; ++lines)
        for (int bar = 0; bar < 2; ++bar)
            heightFit_[lines][bar] = fitStep(lines, inner - (bar ? reserve : 0));
}

int SheetPainter::fitStep(int lines, double heightAvailable)
{
    int step = 0;
    // The step moves down while the line spacings plus one line's height exceed the room. The
    // smallest step is used even when it still does not fit, and zero lines stays at step 0.
    while (step + 1 < steps_.size() && lines > 0
           && (lines - 1) * steps_.at(step).metrics.lineSpacing() + steps_.at(step).metrics.height() > heightAvailable)
        ++step;
    return step;
}

// The sum of the characters' advances: the width without kerning, which
// only ever narrows these capitals by a little; -1 when a character is
// outside the table.
double SheetPainter::estimatedWidth(const QString &text) const
{
    double sum = 0;
    for (const QChar c : text) {
        const double a = c.unicode() < 256 ? advance_[c.unicode()] : -1;
        if (a < 0)
            return -1;
        sum += a;
    }
    return sum;
}

SheetPainter::Barcode SheetPainter::paint(QPainter &painter, const QRectF &rectMm, const LabelClient &client, bool contactLayout)
{
    if (steps_.isEmpty())
        begin(painter.device());
    // lines_ points into the member texts_, so those pointers hold only until the next labelLines
    // call.
    LabelLayout::labelLines(client, contactLayout && !blank(client.con_cli), texts_);
    int count = 0;
    for (const QString &text : texts_)
        if (!blank(text))
            lines_[count++] = &text;

    Barcode barcode = Barcode::NotAsked;
    QString digits;
    if (format_.barcode) {
        digits = CepNet::digits(client.cep_cli);
        // NoCep means the barcode was asked for but the CEP does not give 8 digits; only Drawn
        // reserves room and draws bars.
        barcode = digits.isEmpty() ? Barcode::NoCep : Barcode::Drawn;
    }
    const bool withBars = barcode == Barcode::Drawn;

    const QRectF label(rectMm.x() * unitX_, rectMm.y() * unitY_, rectMm.width() * unitX_, rectMm.height() * unitY_);
    const double left = label.left() + marginMm * unitX_;
    const double width = label.width() - 2 * marginMm * unitX_;
    const double edge = label.width() - marginMm * unitX_; // room up to the label's right edge

    // The widths at the largest size give the others: the font is drawn
    // unhinted, so widths scale with the size; only a close call is measured.
    const Step &largest = steps_.first();
    double widest = 0;
    for (int i = 0; i < count; ++i) {
        double w = estimatedWidth(*lines_[i]);
        // The table estimate is trusted unless a character is missing from it or the line comes
        // within 3% of the room.
        if (w < 0 || w > width * 0.97)
            w = largest.metrics.horizontalAdvance(*lines_[i]);
        widths_[i] = w;
        widest = qMax(widest, w);
    }
    int step = heightFit_[count][withBars ? 1 : 0];
    const int last = int(steps_.size()) - 1;
    // Widths scale with the size. For example, a widest line of 300 units at 12 pt against a width
    // of 260 gives 262.5 at 10.5 pt, which is too wide, and 250 at 10 pt, which fits.
    while (step < last && widest * steps_.at(step).sizePt / largest.sizePt > width)
        ++step;
    const double ratio = steps_.at(step).sizePt / largest.sizePt;
    // A scaled width within 3% of the room is a close call. The real widths are measured at this
    // step, and the loop steps down until they fit or the smallest step is reached.
    if (step > 0 && widest * ratio > width * 0.97) {
        for (;;) {
            widest = 0;
            for (int i = 0; i < count; ++i) {
                widths_[i] = steps_.at(step).metrics.horizontalAdvance(*lines_[i]);
                widest = qMax(widest, widths_[i]);
            }
            if (widest <= width || step == last)
                break;
            ++step;
        }
    } else if (step > 0) {
        for (int i = 0; i < count; ++i)
            widths_[i] *= ratio;
    }
    const Step &chosen = steps_.at(step);

    const double innerBottom = label.bottom() - marginMm * unitY_;
    const double barHeight = barcodeMm_.height() * unitY_;
    // Without bars, text may run down to the label's bottom edge past the margin. With bars, it
    // stops above the bars and their gap.
    const double textLimit = withBars ? innerBottom - barHeight - barcodeGapMm * unitY_ : label.bottom();
    const bool cut = widest > width;
    // The clip is used only when some line will still overflow, and save and restore keep the
    // caller's painter state.
    if (cut) {
        painter.save();
        painter.setClipRect(label);
    }
    if (painter.font() != chosen.font)
        painter.setFont(chosen.font);
    double baseline = label.top() + marginMm * unitY_ + chosen.metrics.ascent();
    for (int i = 0; i < count; ++i, baseline += chosen.metrics.lineSpacing()) {
        // The first line whose descent would pass the limit ends the loop, so it and every line
        // after it are left out.
        if (baseline + chosen.metrics.descent() > textLimit)
            break;
        const QString &text = *lines_[i];
        if (widths_[i] <= width) {
            painter.drawText(QPointF(left, baseline), text);
            continue;
        }
        // The characters that end before the label's edge.
        qsizetype lo = 0, hi = text.size();
        // This is a binary search for the longest prefix that ends within edge. Rounding mid up
        // lets lo grow on each step without looping forever.
        while (lo < hi) {
            const qsizetype mid = (lo + hi + 1) / 2;
            if (chosen.metrics.horizontalAdvance(text, int(mid)) <= edge)
                lo = mid;
            else
                hi = mid - 1;
        }
        if (lo > 0 && text.at(lo - 1).isHighSurrogate())
            --lo; // never half a character
        painter.drawText(QPointF(left, baseline), text.left(lo));
    }
    if (cut)
        painter.restore();

    if (withBars) {
        // bars() reuses the cached bars when the digits repeat, and draw scales them into the box
        // at the text's left and the inner bottom.
        cepNet_.bars(digits);
        cepNet_.draw(painter, QRectF(left, innerBottom - barHeight, barcodeMm_.width() * unitX_, barHeight));
    }
    return barcode;
}
