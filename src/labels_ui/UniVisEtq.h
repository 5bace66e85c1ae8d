#pragma once

#include "labels/LabelRowSource.h"
#include "sheets/SheetRun.h"

#include <QList>
#include <QPointF>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class SheetJob;

// The system print queue sheet runs go to: the address of this
// workstation's printer settings (the operator's when the workstation's
// file does not rule) when it names a queue, with the calibration kept for it.
struct SheetQueue
{
    QString name;
    QPointF offsetMm;
    QString problem; // why there is none, for the user; empty when there is

    static SheetQueue fromSettings();
};

// "Visualização das Etiquetas": the sheets of a run, one at a time (each
// drawn as it is shown) with the buttons to move between them; "Imprimir" sends the same
// clients, on the same sheet from the same start, to the settings' queue.
class TForVisEtq : public QWidget
{
    Q_OBJECT
public:
    // Takes the clients of a preview run that has printed.
    explicit TForVisEtq(const SheetJob &run, QWidget *parent = nullptr);

    QLabel *Lb_Folha; // "Folha 1 de 3"
    QLabel *Im_Folha;
    QPushButton *BtPrimeira, *BtAnterior, *BtProxima, *BtUltima, *BtImprimir, *BtFechar;

    int pageCount() const { return pages_; }
    int page() const { return page_; }
    void showPage(int page);
    void BtImprimirClick();

protected:
    // The sheet is drawn again to fit its view's new size.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class QScrollArea *scroll_ = nullptr;
    QList<LabelClient> clients_;
    int pages_ = 0;
    SheetFormat format_;
    SheetRun::Options options_;
    QString title_;
    int page_ = 0;
};

namespace SheetSummary {
// "N etiquetas em P folhas → DESTINO", with the clients left without a
// barcode for want of a valid CEP when the sheet prints one.
QString of(const SheetJob &run);
} // namespace SheetSummary
