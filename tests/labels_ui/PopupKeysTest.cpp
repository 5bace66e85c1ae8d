#include "LabelsUiFixture.h"

#include "labels_ui/UniCfEtq.h"
#include "labels_ui/UniImp.h"
#include "labels_ui/Unietq.h"
#include "testsupport/TestMain.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

// The label windows' keys while a list or a menu of theirs is open: the
// pop-up's own, and the window's again once it is closed.
class LabelPopupKeysTest : public QObject
{
    Q_OBJECT

    // Where the system delivers a key while a pop-up is open.
    static QWidget *popupTarget()
    {
        QWidget *popup = QApplication::activePopupWidget();
        return popup && popup->focusWidget() ? popup->focusWidget() : popup;
    }

private slots:
    void openListTakesEscAndEnter()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        QPointer<TForImp> w = new TForImp;
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        w->Cb_Spool->setChecked(!w->Cb_Spool->isChecked());
        const bool spool = w->Cb_Spool->isChecked();
        w->Cb_Imp->setFocus();
        w->Cb_Imp->setCurrentIndex(0);

        // Esc closes the list only: the window stays with its edits.
        w->Cb_Imp->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(popupTarget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(w && w->isVisible());
        QCOMPARE(w->Cb_Spool->isChecked(), spool);
        QCOMPARE(w->Cb_Imp->currentIndex(), 0);

        // Enter chooses in the list and leaves the focus where it was.
        w->Cb_Imp->showPopup();
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(popupTarget(), Qt::Key_Down);
        QTest::keyClick(popupTarget(), Qt::Key_Return);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QCOMPARE(w->Cb_Imp->currentIndex(), 1);
        QCOMPARE(QApplication::focusWidget(), w->Cb_Imp);

        // The list closed, Esc is the window's again.
        QTest::keyClick(w->Cb_Imp, Qt::Key_Escape);
        QTRY_VERIFY(!w || !w->isVisible());
        delete w;
    }

    // A box's context menu in the selection window: Esc closes the menu,
    // and the window's Esc (a shortcut there) does not fire from it.
    void contextMenuTakesEscInTheSelection()
    {
        LabelsUiFixture f;
        QVERIFY(f.start());
        // No company tables here: the selection tells it cannot read the
        // field titles and opens without them.
        ScriptedMessages boxes;
        TForEtq models;
        QPointer<TForCfEtq> w = new TForCfEtq(&models);
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto *box = w->findChild<QLineEdit *>();
        QVERIFY(box);
        box->setFocus();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, box->rect().center(), box->mapToGlobal(box->rect().center()));
        QApplication::sendEvent(box, &menu);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QTest::keyClick(popupTarget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(w && w->isVisible());
        QTest::keyClick(box, Qt::Key_Escape);
        QTRY_VERIFY(!w || !w->isVisible());
        delete w;
    }
};

REMETIX_TEST(LabelPopupKeysTest)
#include "PopupKeysTest.moc"
