#include "sheets/CepNet.h"

#include <QPainter>
#include <QVarLengthArray>

#include <algorithm>
#include <cmath>
#include <zint.h>

CepNet::CepNet() : symbol_(ZBarcode_Create()) {}

CepNet::~CepNet() { ZBarcode_Delete(symbol_); }

QString CepNet::digits(const QString &cep)
{
    QString out;
    out.reserve(8);
    for (const QChar c : cep) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            if (out.size() == 8)
                return {};
            out += c;
        } else if (c != QLatin1Char('-') && c != QLatin1Char('.') && c != QLatin1Char(' ')) {
            return {};
        }
    }
    return out.size() == 8 ? out : QString();
}

int CepNet::checkDigit(const QString &digits)
{
    int sum = 0;
    for (const QChar c : digits)
        sum += c.unicode() - '0';
    return (10 - sum % 10) % 10;
}

QSizeF CepNet::nominalSizeMm()
{
    // zint's symbol is 93 modules wide, a bar every two modules; 1/22 inch a bar.
    const double module = 25.4 / 22 / 2;
    return {93 * module, 5.375 * module};
}

const QList<QRectF> &CepNet::bars(const QString &digits)
{
    if (digits == last_ && !bars_.isEmpty())
        return bars_;
    bars_.clear();
    last_ = digits;
    size_ = {};
    ZBarcode_Clear(symbol_);
    symbol_->symbology = BARCODE_CEPNET;
    symbol_->show_hrt = 0;
    const QByteArray data = digits.toLatin1();
    if (digits.size() != 8
        || ZBarcode_Encode_and_Buffer_Vector(symbol_, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()), 0) != 0
        || !symbol_->vector)
        return bars_;
    for (const zint_vector_rect *r = symbol_->vector->rectangles; r; r = r->next)
        bars_.append(QRectF(r->x, r->y, r->width, r->height));
    // zint lists the tall bars before the short ones.
    std::sort(bars_.begin(), bars_.end(), [](const QRectF &a, const QRectF &b) { return a.x() < b.x(); });
    size_ = {symbol_->vector->width, symbol_->vector->height};
    return bars_;
}

void CepNet::draw(QPainter &painter, const QRectF &target) const
{
    if (bars_.isEmpty() || size_.isEmpty())
        return;
    const double sx = target.width() / size_.width();
    const double sy = target.height() / size_.height();
    // One path of all the bars, filled once, their edges on whole device
    // units (crisp on a screen, a few bytes a bar in a PDF, where a unit is
    // a fraction of a millimetre).
    QVarLengthArray<QRectF, 64> rects;
    for (const QRectF &bar : bars_) {
        const double left = std::round(target.x() + bar.x() * sx), top = std::round(target.y() + bar.y() * sy);
        rects.append(QRectF(left, top, std::round(target.x() + bar.right() * sx) - left, std::round(target.y() + bar.bottom() * sy) - top));
    }
    const QPen pen = painter.pen();
    const QBrush brush = painter.brush();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRects(rects.constData(), int(rects.size()));
    painter.setPen(pen);
    painter.setBrush(brush);
}
