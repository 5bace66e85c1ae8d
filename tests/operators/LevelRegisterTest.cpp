// The levels register: the rights grid from this program's modules, its
// editing, and each save and delete of a level as one whole.
#include "OperatorFixture.h"

#include "access/UniNiv.h"
#include "storage/SortKey.h"
#include "storage/Table.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QLineEdit>
#include <QProcess>
#include <QTableWidget>
#include <QTest>

#include <algorithm>

#include <memory>

// Each test builds a new fixture in init; cleanup destroys the window before the fixture that owns
// the installation and global module the window was opened on.
class LevelRegisterTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<OperatorFixture> fx;
    std::unique_ptr<TForNiv> window;

    // Replaces any earlier window, shows it and waits until it is active so key clicks reach it;
    // if it never becomes active the test only warns and goes on.
    TForNiv &open()
    {
        window = std::make_unique<TForNiv>();
        // The window is owned by the unique_ptr, so Qt must not also delete it when it closes.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::setActiveWindow(window.get());
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("register not active");
        return *window;
    }
    // Scans the grid for the row whose column 5 holds the module code; -1 means the module is not
    // shown, as the first test expects for a module of another program.
    int row(const QString &module) const
    {
        for (int r = 0; r < window->Grade->rowCount(); ++r)
            if (window->Grade->item(r, 5)->text() == module)
                return r;
        return -1;
    }
    // Joins the four rights columns 1 to 4, so cells N, S, N, S give "NSNS", the same form that
    // ace_niv stores and the steps table expects.
    QString rights(const QString &module) const
    {
        const int r = row(module);
        QString text;
        for (int c = 1; c <= 4; ++c)
            text += window->Grade->item(r, c)->text();
        return text;
    }
    // ace_niv of (level, module) as stored; empty when there is no record.
    QString stored(int level, const QString &module) const
    {
        Table t;
        t.setDirectory(fx->inst.tabelasDir());
        t.setTableName(QStringLiteral("TbNiv"));
        t.open();
        // A cursor of its own reads what was posted to TbNiv rather than the window's state; the
        // values follow the order of the composite key cod_niv;mod_niv.
        return t.locate(QStringLiteral("cod_niv;mod_niv"), {level, module}) ? t.asString(QStringLiteral("ace_niv"))
                                                                             : QString();
    }
    void key(const QString &module, int column, Qt::Key k)
    {
        // The grid gets the focus first so the click goes to the chosen cell; the column may also
        // be a name column (0 or 5), to check that those cells take no change.
        window->Grade->setFocus();
        window->Grade->setCurrentCell(row(module), column);
        QTest::keyClick(window->Grade, k);
    }

private slots:
    void init() { fx = std::make_unique<OperatorFixture>(); }
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    // Only the modules flagged for this program, by description; a new
    // level starts with every right.
    void gridComesFromThisProgramsModules()
    {
        // A module flagged false belongs to another program and must not get a row in the grid.
        fx->addModule(QStringLiteral("OUT_SIS"), QStringLiteral("Aaa de outro programa"), false);
        TForNiv &w = open();
        // Starts a new level, which fills the grid.
        w.BtNiv1Click();
        QCOMPARE(row(QStringLiteral("OUT_SIS")), -1);
        QVERIFY(row(QStringLiteral("CAD_CLI")) >= 0);
        // Column 0 holds the descriptions, in the order the grid shows them.
        QStringList descriptions;
        for (int r = 0; r < w.Grade->rowCount(); ++r)
            descriptions << w.Grade->item(r, 0)->text();
        QStringList sorted = descriptions;
        // In the order people read (accents and case aside), as the description index gives it.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            // Equal sort keys are ordered by the raw text, so the expected order is fully
            // determined.
            return std::pair(SortKey::of(a), a) < std::pair(SortKey::of(b), b);
        });
        QCOMPARE(descriptions, sorted);
        // A new level starts with S in all four rights.
        QCOMPARE(rights(QStringLiteral("CAD_EMP")), QStringLiteral("SSSS"));
    }

    // S and N (either case) replace a right, other keys do nothing, the
    // name columns take none; saved, position 4 follows any of 1-3.
    void editingAndSavingANewLevel()
    {
        TForNiv &w = open();
        w.BtNiv1Click();
        QTest::keyClicks(w.Ed_Niv, QStringLiteral("3"));
        QTest::keyClick(w.Ed_Niv, Qt::Key_Return);
        // Enter in the level box moves to row 0, column 1, the first right; Enter on a right moves
        // one column to the right.
        QCOMPARE(w.Grade->currentRow(), 0);
        QCOMPARE(w.Grade->currentColumn(), 1);
        QTest::keyClick(w.Grade, Qt::Key_Return);
        QCOMPARE(w.Grade->currentColumn(), 2);
        // From a name column Enter goes to the row's first right.
        w.Grade->setCurrentCell(1, 0);
        QTest::keyClick(w.Grade, Qt::Key_Return);
        QCOMPARE(w.Grade->currentRow(), 1);
        QCOMPARE(w.Grade->currentColumn(), 1);

        // Each step presses one key on one cell and gives the module's whole rights afterwards:
        // CAD_EMP goes from SSSS to NSSS, then N in column 3 gives NSNS, while X and presses on
        // columns 0 and 5 leave NSNS.
        const struct
        {
            const char *module;
            int column;
            Qt::Key key;
            const char *rights;
        } steps[] = {{"CAD_EMP", 1, Qt::Key_N, "NSSS"}, {"CAD_EMP", 3, Qt::Key_N, "NSNS"},
                     {"CAD_EMP", 2, Qt::Key_X, "NSNS"}, {"CAD_EMP", 0, Qt::Key_N, "NSNS"},
                     {"CAD_EMP", 5, Qt::Key_N, "NSNS"}, {"CAD_CLI", 1, Qt::Key_N, "NSSS"},
                     {"CAD_CLI", 2, Qt::Key_N, "NNSS"}, {"CAD_CLI", 3, Qt::Key_N, "NNNS"},
                     {"CAD_CLI", 4, Qt::Key_N, "NNNN"}, {"CAD_CLI", 4, Qt::Key_S, "NNNS"},
                     {"BAC_GER", 1, Qt::Key_N, "NSSS"}, {"BAC_GER", 2, Qt::Key_N, "NNSS"},
                     {"BAC_GER", 3, Qt::Key_N, "NNNS"}, {"BAC_GER", 4, Qt::Key_N, "NNNN"},
                     {"BAC_GER", 2, Qt::Key_S, "NSNN"}};
        for (const auto &s : steps) {
            key(QString::fromLatin1(s.module), s.column, s.key);
            QCOMPARE(rights(QString::fromLatin1(s.module)), QString::fromLatin1(s.rights));
        }
        // The N pressed on column 0 left the description as it was.
        QCOMPARE(w.Grade->item(row(QStringLiteral("CAD_EMP")), 0)->text(), QStringLiteral("Cadastro de empresas"));
        // On save the grid's NSNN for BAC_GER is stored as NSNS because position 2 is S, while
        // CAD_CLI's NNNS already had S in position 4.
        w.BtNiv5Click();
        // Any message shown is joined into the failure text.
        QVERIFY2(fx->messages.texts().isEmpty(), qPrintable(fx->messages.texts().join(QLatin1Char('|'))));
        QCOMPARE(stored(3, QStringLiteral("CAD_EMP")), QStringLiteral("NSNS"));
        QCOMPARE(stored(3, QStringLiteral("CAD_CLI")), QStringLiteral("NNNS"));
        QCOMPARE(stored(3, QStringLiteral("BAC_GER")), QStringLiteral("NSNS")); // 4 follows 2
        // CAD_TIT was never touched but is still written, with the default SSSS.
        QCOMPARE(stored(3, QStringLiteral("CAD_TIT")), QStringLiteral("SSSS"));
        // One TbNiv record per grid row: every module of this program is written, whether it was
        // edited or not.
        QCOMPARE(fx->count(QStringLiteral("TbNiv"), QStringLiteral("cod_niv"), 3), w.Grade->rowCount());
        // After saving a new level the register stays in Insert with the level box cleared, ready
        // for the next level.
        QCOMPARE(w.mode(), RegisterWindow::Mode::Insert);
        QVERIFY(w.Ed_Niv->text().isEmpty());

        // The same level again, by the box and by the save.
        QTest::keyClicks(w.Ed_Niv, QStringLiteral("3"));
        QTest::keyClick(w.Ed_Niv, Qt::Key_Return);
        // The duplicate is refused when the level box is left with Enter and again at the save,
        // and no records are added.
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Nível já cadastrado!"));
        w.BtNiv5Click();
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Nível já cadastrado!"));
        QCOMPARE(fx->count(QStringLiteral("TbNiv"), QStringLiteral("cod_niv"), 3), w.Grade->rowCount());
    }

    // A change reads the stored rights, shows N for a module without a
    // record and creates it on save.
    void changeLoadsAndWritesEveryModule()
    {
        // Level 2 gets records for two modules only; BAC_GER has none.
        fx->addLevel(2, QStringLiteral("CAD_CLI"), QStringLiteral("SNNS"));
        fx->addLevel(2, QStringLiteral("CAD_EMP"), QStringLiteral("NNNS"));
        TForNiv &w = open();
        // Two module records of one level show as a single level in the register's list.
        QCOMPARE(w.levels().recordCount(), 1);
        w.BtNiv2Click();
        QCOMPARE(rights(QStringLiteral("CAD_CLI")), QStringLiteral("SNNS"));
        // A module with no record shows NNNN, unlike a new level's SSSS.
        QCOMPARE(rights(QStringLiteral("BAC_GER")), QStringLiteral("NNNN"));
        // S in column 3 turns CAD_EMP's NNNS into NNSS.
        key(QStringLiteral("CAD_EMP"), 3, Qt::Key_S);
        w.BtNiv5Click();
        // Saving a change returns the register to Browse.
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
        QCOMPARE(stored(2, QStringLiteral("CAD_EMP")), QStringLiteral("NNSS"));
        // The save creates the missing BAC_GER record with the rights the grid showed.
        QCOMPARE(stored(2, QStringLiteral("BAC_GER")), QStringLiteral("NNNN"));
    }

    // A record held in edit elsewhere, by another cursor of this program or
    // by another program, stops the change: nothing is written.
    void heldRecordLeavesTheLevelAsItWas_data()
    {
        // The test runs twice: the record is held either by a second cursor in this process or by
        // core_peer in another process.
        QTest::addColumn<bool>("otherProgram");
        QTest::newRow("this program") << false;
        QTest::newRow("another program") << true;
    }
    void heldRecordLeavesTheLevelAsItWas()
    {
        QFETCH(bool, otherProgram);
        fx->addLevel(2, QStringLiteral("CAD_CLI"), QStringLiteral("SNNS"));
        fx->addLevel(2, QStringLiteral("CAD_EMP"), QStringLiteral("NNNS"));
        TForNiv &w = open();
        w.BtNiv2Click();
        // Both edits would change stored records, so a partial write would show in CAD_CLI.
        key(QStringLiteral("CAD_CLI"), 2, Qt::Key_S);
        key(QStringLiteral("CAD_EMP"), 2, Qt::Key_S);
        // Both are declared outside the branches so whichever one is used still exists through the
        // save and its release.
        Table holder;
        QProcess peer;
        if (otherProgram) {
            // CAD_EMP's record is the second one added.
            peer.start(binaryPath(QStringLiteral("core_peer")),
                       {QStringLiteral("hold"), fx->inst.tabelasDir(), QStringLiteral("TbNiv"), QStringLiteral("num_niv"),
                        QStringLiteral("2")});
            // The peer has up to 60 s to report that it holds the record in edit.
            QVERIFY(peer.waitForReadyRead(60000));
            QCOMPARE(peer.readLine().trimmed(), QByteArray("held"));
        } else {
            holder.setDirectory(fx->inst.tabelasDir());
            holder.setTableName(QStringLiteral("TbNiv"));
            holder.open();
            QVERIFY(holder.locate(QStringLiteral("cod_niv;mod_niv"), {2, QStringLiteral("CAD_EMP")}));
            // Puts CAD_EMP's record into edit through a second cursor of this program.
            holder.edit();
        }
        w.BtNiv5Click();
        if (otherProgram) {
            // The peer's input is closed and the test then waits for it to exit.
            peer.closeWriteChannel();
            QVERIFY(peer.waitForFinished(60000));
        } else {
            // Cancelling the edit releases the record.
            holder.cancel();
        }
        QCOMPARE(fx->messages.lastText(),
                 QStringLiteral("Não foi possível travar registro para alteração. Processo cancelado!"));
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
        // CAD_CLI was not held but is unchanged too, and BAC_GER still has no record: the save
        // writes all of its records or none.
        QCOMPARE(stored(2, QStringLiteral("CAD_CLI")), QStringLiteral("SNNS"));
        QCOMPARE(stored(2, QStringLiteral("CAD_EMP")), QStringLiteral("NNNS"));
        QCOMPARE(stored(2, QStringLiteral("BAC_GER")), QString());
    }

    // The level being changed is deleted on another computer and the window
    // re-read: the save must not fall on the level the grid moved to.
    void changeOfALevelDeletedElsewhereTouchesNoOther()
    {
        // Levels 1 to 3 each get a CAD_CLI record; only level 2 differs, with NNNS.
        for (int level : {1, 2, 3})
            fx->addLevel(level, QStringLiteral("CAD_CLI"), level == 2 ? QStringLiteral("NNNS") : QStringLiteral("SSSS"));
        TForNiv &w = open();
        // The window's level cursor is set on level 2 before the change starts.
        QVERIFY(w.levels().locate(QStringLiteral("cod_niv"), {2}));
        w.BtNiv2Click();
        QCOMPARE(w.mode(), RegisterWindow::Mode::Change);
        {
            // This cursor exists only inside the block, where it deletes every record of level 2
            // found by the locate.
            Table other;
            other.setDirectory(fx->inst.tabelasDir());
            other.setTableName(QStringLiteral("TbNiv"));
            other.open();
            QVERIFY(other.locate(QStringLiteral("cod_niv"), {2}));
            other.remove();
        }
        // Hiding and showing the window again re-reads its table, so its cursor moves off the
        // deleted level.
        w.hide();
        w.show();
        w.BtNiv5Click();
        // The save reports the missing record instead of writing onto level 1 or 3, which keep
        // SSSS.
        QCOMPARE(fx->messages.lastText(), QStringLiteral("Registro não encontrado!"));
        QCOMPARE(stored(1, QStringLiteral("CAD_CLI")), QStringLiteral("SSSS"));
        QCOMPARE(stored(3, QStringLiteral("CAD_CLI")), QStringLiteral("SSSS"));
        // The save does not recreate level 2.
        QCOMPARE(fx->count(QStringLiteral("TbNiv"), QStringLiteral("cod_niv"), 2), 0);
        QCOMPARE(w.mode(), RegisterWindow::Mode::Browse);
    }

    // A level an operator uses is kept and the operator named; another goes
    // with every module row.
    void deleteRefusesALinkedLevelAndRemovesWholeLevels()
    {
        // Levels 2 and 5 each get the same three module records.
        for (const char *module : {"CAD_CLI", "CAD_EMP", "BAC_GER"}) {
            fx->addLevel(2, QString::fromLatin1(module), QStringLiteral("SSSS"));
            fx->addLevel(5, QString::fromLatin1(module), QStringLiteral("SSSS"));
        }
        // ANA uses level 5.
        fx->addOperator(2, QStringLiteral("ANA"), QStringLiteral("A"), 5);
        TForNiv &w = open();
        QVERIFY(w.levels().locate(QStringLiteral("cod_niv"), {5}));
        // Deleting level 5 is refused with one message naming ANA, before any confirmation is
        // asked.
        w.BtNiv3Click();
        QCOMPARE(fx->messages.texts(),
                 QStringList{QStringLiteral("Este nível está vinculado ao operador ANA.\r\nExclusão impossível!")});
        QCOMPARE(fx->count(QStringLiteral("TbNiv"), QStringLiteral("cod_niv"), 5), 3);

        fx->messages.clear();
        // The scripted Yes answers the confirmation question.
        fx->messages.answer(MsgAnswer::Yes);
        QVERIFY(w.levels().locate(QStringLiteral("cod_niv"), {2}));
        w.BtNiv3Click();
        QCOMPARE(fx->messages.texts(), QStringList{QStringLiteral("Deseja realmente excluir este nível de senha?")});
        // All three module records of level 2 go, level 5 keeps its three, and the list shows one
        // level.
        QCOMPARE(fx->count(QStringLiteral("TbNiv"), QStringLiteral("cod_niv"), 2), 0);
        QCOMPARE(fx->count(QStringLiteral("TbNiv"), QStringLiteral("cod_niv"), 5), 3);
        QCOMPARE(w.levels().recordCount(), 1);
    }
};

REMETIX_TEST(LevelRegisterTest)
#include "LevelRegisterTest.moc"
