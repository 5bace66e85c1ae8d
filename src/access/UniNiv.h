#pragma once

#include "operators/LevelRules.h"
#include "ui/RegisterWindow.h"

#include <functional>
#include <memory>

class QLineEdit;
class QTableWidget;
class Table;

// "Cadastro de Níveis de Acesso": the rights of each password level, module
// by module. Only operators of level 0 open it.
class TForNiv : public RegisterWindow
{
    Q_OBJECT
public:
    explicit TForNiv(QWidget *parent = nullptr);
    ~TForNiv() override;

    // false: the level table could not be opened (told); the window must
    // not show.
    bool ready() const { return ready_; }

    QLineEdit *Ed_Niv = nullptr;
    QTableWidget *Grade = nullptr;
    // The levels, one row each.
    Table &levels() { return *levels_; }

    void BtNiv1Click();
    void BtNiv2Click();
    void BtNiv3Click();
    void BtNiv4Click();
    void BtNiv5Click();
    void BtNiv6Click();
    void BtNiv7Click();

protected:
    void showEvent(QShowEvent *event) override;
    bool canLeaveFicha() override { return false; }
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void showModel(const QList<ModuleRow> &rows);
    QList<ModuleRow> model() const;
    bool levelEntered();
    bool gridEntered();
    void setActionButtons(bool browse);
    void backToBrowse();
    int currentLevel() const;
    // A step of the window run so that a table failure is told and the
    // window goes back to browsing.
    void guarded(const std::function<void()> &step);

    std::unique_ptr<Table> levels_;
    LevelRules rules_;
    // The level being changed: the grid's cursor may move to another level
    // when a re-read no longer finds this one.
    int changingLevel_ = 0;
    bool ready_ = true;
};
