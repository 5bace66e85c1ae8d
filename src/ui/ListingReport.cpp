/*
 * Prints a table's rows as a paged list. readRows first copies each record's column texts into
 * rows_, so paint only has strings to lay out. Paint works out the rows per page and the column
 * positions from the page size and the weights. It then draws the header, the rows and the
 * page-number foot on each page, counting the pages in pages_. The company logo is loaded once, at
 * construction.
 */
#include "ui/ListingReport.h"

#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/DbError.h"
#include "storage/Table.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>

ListingReport::ListingReport(const QString &name, const QString &title, const QString &company, const QDate &date,
                             const QList<Column> &columns)
    : name_(name), title_(title), company_(company), logo_(companyLogo()), date_(date), columns_(columns)
{
}

QImage ListingReport::companyLogo()
{
    const SessionValues &session = Session::values();
    TTabPadroes *global = TTabPadroes::instance();
    // A null image results when there is no defaults instance or no company directory; a missing
    // company row or any DbError also gives a null image.
    if (!global || session.CompanyDir.isEmpty())
        return {};
    // A cursor of its own: the listing may be running over TbEmp itself.
    try {
        Table companies;
        companies.setDirectory(global->TbEmp.directory());
        companies.setTableName(QStringLiteral("TbEmp"));
        companies.open();
        if (!companies.locate(QStringLiteral("cod_emp"), {session.CompanyCode}))
            return {};
        return QImage::fromData(companies.value(QStringLiteral("imag_emp")).toByteArray());
    } catch (const DbError &) {
        return {};
    }
}

void ListingReport::readRows(Table &table)
{
    rows_.clear();
    QList<QList<int>> fields;
    for (const Column &c : columns_) {
        QList<int> parts;
        // A name the table lacks gives index -1, which is read as an empty text.
        for (const QString &name : c.field.split(QLatin1Char(';')))
            parts << table.fieldIndex(name);
        fields << parts;
    }
    // Rows are read by index through displayTextAt rather than by moving the table's cursor.
    for (int row = 0; row < table.recordCount(); ++row) {
        QStringList line;
        for (const QList<int> &parts : fields) {
            QStringList texts;
            // Empty parts are skipped before joining, so "CURITIBA" with an empty state gives
            // "CURITIBA", not "CURITIBA/".
            for (int f : parts)
                if (const QString text = f < 0 ? QString() : table.displayTextAt(row, f).trimmed(); !text.isEmpty())
                    texts << text;
            line << texts.join(QLatin1Char('/'));
        }
        rows_ << line;
    }
}

void ListingReport::paint(QPrinter *printer)
{
    QPainter painter;
    // The count is reset before begin, so a printer that cannot be opened leaves pagesPainted at
    // zero.
    pages_ = 0;
    if (!painter.begin(printer))
        return;
    // The paint rectangle is moved to the origin, because the painter's coordinates start at its
    // top left.
    const QRectF area = printer->pageLayout().paintRectPixels(printer->resolution()).translated(
        -printer->pageLayout().paintRectPixels(printer->resolution()).topLeft());
    QFont body(QStringLiteral("Sans Serif"), 8);
    QFont bold = body;
    bold.setBold(true);
    QFont big = bold;
    big.setPointSize(12);
    painter.setFont(body);
    const qreal line = QFontMetricsF(body, printer).height() * 1.25;
    const qreal headerHeight = QFontMetricsF(big, printer).height() * 2 + line * 3;
    const qreal footHeight = line * 2;
    // With a line of 20 and a large-font height of 30, the header takes 60 + 60 = 120 and the foot
    // 40. A 1000-high area then fits (1000 - 160) / 20 = 42 rows, and 100 rows need 3 pages. An
    // empty table still prints one page with its header.
    const int perPage = qMax(1, int((area.height() - headerHeight - footHeight) / line));
    const int pageCount = qMax(1, int((rows_.size() + perPage - 1) / perPage));

    int totalWeight = 0;
    for (const Column &c : columns_)
        totalWeight += c.weight;
    QList<qreal> xs;
    qreal x = area.left();
    for (const Column &c : columns_) {
        xs << x;
        // Each column gets its weight's share of the width: weights 6 and 94 over a width of 1000
        // give 60 and 940. xs holds one more entry than there are columns (the right edge), so
        // xs[i + 1] always closes column i. Each cell stops 4 short of the next column.
        x += area.width() * c.weight / qMax(1, totalWeight);
    }
    xs << area.right();

    for (int page = 0; page < pageCount; ++page) {
        if (page > 0)
            printer->newPage();
        qreal y = area.top();
        qreal textLeft = area.left();
        if (!logo_.isNull()) {
            const qreal height = line * 3.3;
            // The logo keeps its aspect ratio at 3.3 lines high but never exceeds a quarter of the
            // width. The title and company text start one line to its right.
            const qreal width = qMin(area.width() / 4, logo_.width() * height / qMax(1, logo_.height()));
            painter.drawImage(QRectF(area.left(), y, width, height), logo_);
            textLeft += width + line;
        }
        painter.setFont(big);
        painter.drawText(QRectF(textLeft, y, area.right() - textLeft, line * 1.6), Qt::AlignLeft | Qt::AlignVCenter, title_);
        painter.setFont(body);
        painter.drawText(QRectF(area.left(), y, area.width(), line * 1.6), Qt::AlignRight | Qt::AlignVCenter,
                         date_.toString(QStringLiteral("dd/MM/yyyy")));
        y += line * 1.8;
        painter.drawText(QRectF(textLeft, y, area.right() - textLeft, line), Qt::AlignLeft | Qt::AlignVCenter, company_);
        y += line * 1.5;
        painter.setFont(bold);
        for (int i = 0; i < columns_.size(); ++i)
            painter.drawText(QRectF(xs[i], y, xs[i + 1] - xs[i] - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                             columns_[i].title);
        y += line;
        painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        y += line * 0.3;
        painter.setFont(body);
        const int end = qMin(int(rows_.size()), (page + 1) * perPage);
        for (int r = page * perPage; r < end; ++r) {
            for (int i = 0; i < columns_.size() && i < rows_[r].size(); ++i)
                painter.drawText(QRectF(xs[i], y, xs[i + 1] - xs[i] - 4, line), Qt::AlignLeft | Qt::AlignVCenter,
                                 rows_[r][i]);
            y += line;
        }
        const qreal foot = area.bottom() - line;
        painter.drawLine(QPointF(area.left(), foot - line * 0.3), QPointF(area.right(), foot - line * 0.3));
        painter.drawText(QRectF(area.left(), foot, area.width(), line), Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("Página %1 de %2").arg(page + 1).arg(pageCount));
        ++pages_;
    }
    painter.end();
}
