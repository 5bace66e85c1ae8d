/*
 * Lays out and paints the label print log as a report. paint fixes A4 portrait with 6.35 mm
 * margins and wraps the log into lines_ by measuring characters against the printable width. It
 * then paints each page with a three-line header, a rule, and as many body lines as fit below.
 */
#include "labels_ui/LabelLogReport.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>

LabelLogReport::LabelLogReport(const QString &company, const QDate &date, const QString &log)
    : company_(company), date_(date), log_(log)
{
}

void LabelLogReport::paint(QPrinter *printer)
{
    printer->setPageSize(QPageSize(QPageSize::A4));
    printer->setPageOrientation(QPageLayout::Portrait);
    printer->setPageMargins(QMarginsF(6.35, 6.35, 6.35, 6.35), QPageLayout::Millimeter);
    QPainter painter;
    if (!painter.begin(printer))
        return;
    // Moved to the origin, because the painter's coordinates on a printer start at the printable
    // area's top-left corner.
    const QRectF page = printer->pageLayout().paintRectPixels(printer->resolution()).translated(
        -printer->pageLayout().paintRectPixels(printer->resolution()).topLeft());
    QFont head(QStringLiteral("Times New Roman"), 10);
    head.setBold(true);
    const QFont body(QStringLiteral("Courier New"), 9);
    const QFontMetricsF bodyMetrics(body, printer);
    const qreal line = bodyMetrics.height();

    // Wrapped at characters, as many as the width holds.
    lines_.clear();
    QString text = log_;
    // CRLF becomes LF so no stray '\r' survives the split; one trailing newline is dropped so the
    // last line is not an empty one.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        QString rest = raw;
        // A do-while, so an empty log line still gives one empty output line. n never drops below
        // 1, so each pass takes at least one character, even one wider than the page.
        do {
            int n = int(rest.size());
            while (n > 1 && bodyMetrics.horizontalAdvance(rest.left(n)) > page.width())
                --n;
            lines_ << rest.left(n);
            rest = rest.mid(n);
        } while (!rest.isEmpty());
    }
    // Three header lines, then the rule, then a gap of one body line.
    const qreal headerHeight = QFontMetricsF(head, printer).height() * 3 + line;
    // At least one body line per page, even when the header fills it.
    const int perPage = qMax(1, int((page.height() - headerHeight) / line));
    // Rounds up, with at least one page so an empty log still prints its header: e.g. 130 lines at
    // 60 per page gives 3 pages.
    const int pages = qMax(1, int((lines_.size() + perPage - 1) / perPage));
    for (int p = 0; p < pages; ++p) {
        if (p > 0)
            printer->newPage();
        painter.setFont(head);
        const qreal h = QFontMetricsF(head, printer).height();
        painter.drawText(QRectF(page.left(), page.top(), page.width(), h), Qt::AlignLeft, company_);
        painter.drawText(QRectF(page.left(), page.top(), page.width(), h), Qt::AlignRight,
                         QStringLiteral("Página %1 de %2").arg(p + 1).arg(pages));
        painter.drawText(QRectF(page.left(), page.top() + h, page.width(), h), Qt::AlignHCenter,
                         QStringLiteral("Informações sobre impressão de etiquetas"));
        painter.drawText(QRectF(page.left(), page.top() + 2 * h, page.width(), h), Qt::AlignLeft,
                         QStringLiteral("Data: ") + date_.toString(QStringLiteral("dd/MM/yyyy")));
        painter.drawLine(QPointF(page.left(), page.top() + 3 * h), QPointF(page.right(), page.top() + 3 * h));
        painter.setFont(body);
        qreal y = page.top() + headerHeight;
        // Page p draws lines p * perPage up to (p + 1) * perPage - 1; the last page may be
        // shorter.
        for (int i = p * perPage; i < qMin(int(lines_.size()), (p + 1) * perPage); ++i, y += line)
            painter.drawText(QRectF(page.left(), y, page.width(), line), Qt::AlignLeft, lines_.at(i));
    }
}
