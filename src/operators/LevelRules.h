#pragma once

#include <QList>
#include <QString>

class TTabPadroes;

// One row of the rights grid: a module of this program and the four rights
// ("S" or "N") of a level on it: insert, change, delete, search.
struct ModuleRow
{
    QString description;
    QString module;
    QString rights[4] = {QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S"), QStringLiteral("S")};
};

// The levels register's checks and writes over TbNiv, apart from its
// widgets. Each save and each delete of a level is one transaction under the
// TbNiv semaphore: it happens whole or not at all.
class LevelRules
{
public:
    explicit LevelRules(TTabPadroes &global);

    // This program's modules (RX_mod true in TbMod) by description, every
    // right granted.
    QList<ModuleRow> modules();
    // rows with the rights stored for level; a module without a record
    // shows "N" in all four.
    void load(int level, QList<ModuleRow> &rows);
    // The stored ace_niv of a row: position 4 is "S" whenever any of 1-3 is.
    static QString rightsText(const ModuleRow &row);

    bool levelExists(int level);
    // The level box on Enter: Empty (nothing happens), Refused (told), Free.
    enum class NewLevel { Empty, Refused, Free };
    NewLevel checkNewLevel(const QString &text);

    // false when refused or failed (told); the level is then as it was.
    bool insert(int level, const QList<ModuleRow> &rows);
    bool change(int level, const QList<ModuleRow> &rows);
    // The refusal before the delete's question (an operator on the level).
    bool deletable(int level);
    bool remove(int level);

    int levelCount();

private:
    QString dir() const;
    TTabPadroes &g_;
};
