#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;
struct zint_symbol;

// The postal barcode of a CEP: a frame bar, the 8 digits and a check digit of
// five bars each (two tall, three short), a frame bar; 47 bars in all. zint
// encodes it; the bars are drawn as filled rectangles so that they stay
// vectors in a PDF.
class CepNet
{
public:
    CepNet();
    ~CepNet();
    CepNet(const CepNet &) = delete;
    CepNet &operator=(const CepNet &) = delete;

    // The 8 digits of a CEP written "12345-678", "12.345-678", "12345678" or
    // with blanks between; empty for anything else (letters, more or fewer
    // digits).
    static QString digits(const QString &cep);
    // (10 - the sum of the digits mod 10) mod 10.
    static int checkDigit(const QString &digits);

    // The bars for 8 digits (as digits() gives them), left to right, in the
    // symbol's own units (symbolSize()); empty when zint refuses them.
    const QList<QRectF> &bars(const QString &digits);
    QSizeF symbolSize() const { return size_; }

    // The size of the code at its usual print size, in millimetres (bars
    // 1/22 inch apart, tall bars about 3.2 mm).
    static QSizeF nominalSizeMm();

    // Draws the last bars() in target (the painter's units), scaled to fill it.
    void draw(QPainter &painter, const QRectF &target) const;

private:
    zint_symbol *symbol_;
    QList<QRectF> bars_;
    QSizeF size_;
    QString last_;
};
