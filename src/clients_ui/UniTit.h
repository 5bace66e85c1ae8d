#pragma once

#include "clients/FieldTitles.h"
#include "core/RecordLocking.h"
#include "ui/KeyHook.h"

#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTabWidget;

// "Títulos de Campos": the working company's titles of the ten user-defined
// client fields, the two of them that filter the label selection, and the
// titles sibling programs use.
class TForTit : public QWidget
{
    Q_OBJECT
public:
    explicit TForTit(QWidget *parent = nullptr);
    ~TForTit() override;

    bool ready() const { return ready_; }
    QLineEdit *box(const QString &name) const;

    QTabWidget *Pagina;
    QListWidget *Cb_Filtro;
    QPushButton *BtTit1;
    QPushButton *BtTit2;

    void BtTit1Click();
    void BtTit2Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The boxes from the stored row, claimed for this operator when free
    // (takeOver: whoever holds it).
    void load(bool takeOver);
    RecordLocking::Conflict changeRefused(int holder);
    void filterTicked(QListWidgetItem *item);
    bool filterKey(QKeyEvent *event);
    void focusNext(QWidget *from, bool forward);

    KeyHookHold hook_;
    bool ready_ = false;
    bool opened_ = false;
    FieldTitles::Titles loaded_; // the row as the boxes were filled from it
};
