#pragma once

#include "ui/KeyHook.h"
#include "utilities/CalcEngine.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "Calculadora": a desk calculator with one memory, a log of finished
// calculations and "T", which copies the display into the box that had the
// focus in the window used before. A window of its own (not a child of the
// main window); every opening makes a new one with its own state.
class TForCalc : public QWidget
{
    Q_OBJECT
public:
    explicit TForCalc(QWidget *parent = nullptr);
    ~TForCalc() override;

    // A new calculator, shown centred on the desktop; it frees itself on
    // close, at the latest with owner (it stays a window of its own).
    static TForCalc *open(QWidget *owner = nullptr);

    static constexpr int kFullWidth = 532;
    static constexpr int kWideWidth = 522;
    static constexpr int kNarrowWidth = 313;

    QLineEdit *EdDisplay;
    QLabel *LbMemoria;
    QPlainTextEdit *mLog;
    QPushButton *BtSair;
    QPushButton *button(const QString &name) const { return buttons_.value(name); }
    const CalcEngine &engine() const { return engine_; }
    // The box T writes into.
    QWidget *target() const { return target_; }

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void buildKeys(QWidget *pad);
    void press(CalcEngine::Key key);
    void toggleLog();
    void copyToTarget();
    bool filterKey(QKeyEvent *event);
    void focusChanged(QWidget *old, QWidget *now);

    CalcEngine engine_;
    QHash<QString, QPushButton *> buttons_;
    QHash<QChar, QPushButton *> keys_;
    QPointer<QWidget> target_;
    QWidget *title_ = nullptr;
    QPoint dragFrom_;
    bool closeAllowed_ = false; // activated since the last close request
    KeyHookHold hook_;
};
