/*
 * Tests the client register's "Localizar" button (BtCli6). Each test builds a fresh installation
 * through ClientWindowFixture, writes nine clients whose addresses hold tricky characters, and
 * opens TForCli. When the current column is the address, a zero-delay timer queued before the
 * click finds the modal TForLocalizaCliente once its event loop runs, drives it, and closes it
 * with BtSair. For the name column, TypingLocate takes the place of the generic locate window and
 * records what it was asked. cleanup destroys the window before the fixture, so the register
 * closes while the company tables still exist.
 */
#include "ClientWindowFixture.h"

#include "clients_ui/UniCli.h"
#include "clients_ui/UniLocalizaCliente.h"
#include "core/UniTabEmpresa.h"
#include "storage/Table.h"
#include "testsupport/RecordedProgress.h"
#include "testsupport/TestMain.h"
#include "ui/RegisterGrid.h"
#include "ui/UniLocaliza.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The generic locate window as a script: types each text in turn and notes
// the column it was given and the client it stands on after each.
class TypingLocate : public LocateWindow
{
public:
    // Holding a ScopedSeam on itself makes this object the locate window the register reaches, for
    // as long as it lives.
    explicit TypingLocate(QStringList texts) : texts_(std::move(texts)), seam_(*this) {}
    void locate(const QString &field, Table &table, const QString &caption) override
    {
        // Records the field and then the caption, so one call leaves {field, caption}, for example
        // {"NOM_CLI", "Nome"}.
        fields << field << caption;
        LocateColumn column;
        column.field = field;
        // Each text is searched from wherever the previous one left the table, and the name under
        // the cursor is noted after each. For example, in name order "SIL" lands on SILVA and
        // "SILVA" stays there.
        for (const QString &text : texts_) {
            TForLocaliza::locateText(table, column, text);
            names << table.asString(QStringLiteral("nom_cli"));
        }
    }
    QStringList fields, names;

private:
    QStringList texts_;
    ScopedSeam<LocateWindow> seam_;
};

} // namespace

class ClientSearchTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<ClientWindowFixture> fx;
    std::unique_ptr<TForCli> window;

    // Codes 1 to 9 follow this order. "RUA 10%" next to "RUA 10" and "RUA A_B" next to "RUA AXB"
    // show whether % and _ are matched literally rather than as wildcards.
    const char *const addresses[9] = {"RUA XV NORTE 10", "AV XV 200", "RUA XAVIER 5", "RUA 10%",
                                      "RUA A_B", "RUA AXB", "TRAVESSA D'AVILA", "RUA 10", "LARGO DA CONCEIÇÃO 7"};

    void start()
    {
        fx = std::make_unique<ClientWindowFixture>();
        QVERIFY(fx->start());
        int code = 0;
        // Incremented before use, so the clients are 1 "CLIENTE 1" to 9 "CLIENTE 9".
        for (const char *address : addresses) {
            ++code;
            fx->addClient(code, QStringLiteral("CLIENTE %1").arg(code), {{QStringLiteral("edr_cli"), QString::fromUtf8(address)}});
        }
        window = std::make_unique<TForCli>();
        // Closing then only hides the window, so the unique_ptr stays its only owner and cleanup's
        // reset deletes it exactly once.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        QApplication::setActiveWindow(window.get());
    }
    Table &clients() { return TTabEmpresa::instance()->TbCli; }
    // Reads the table as the register currently sees it, so a filter in force limits the list. The
    // sort makes comparisons independent of grid order.
    QStringList shown()
    {
        QStringList list;
        for (clients().first(); !clients().eof(); clients().next())
            list << clients().asString(QStringLiteral("edr_cli"));
        list.sort();
        return list;
    }
    // "Localizar" on the given column, acting in the address search while it is open.
    void search(const QString &field, const std::function<void(TForLocalizaCliente &)> &act)
    {
        RegisterGrid *grid = window->grid();
        // Moves the current cell across row 0 until its field matches, ignoring case. If none
        // matches, the last column stays current.
        for (int column = 0; column < grid->model()->columnCount(); ++column) {
            grid->setCurrentIndex(grid->model()->index(0, column));
            if (grid->currentField().compare(field, Qt::CaseInsensitive) == 0)
                break;
        }
        bool opened = false;
        // The click blocks in the dialog's modal loop, so this timer fires inside it. The
        // by-reference captures stay valid because search does not return before the dialog
        // closes.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<TForLocalizaCliente *>(QApplication::activeModalWidget());
            opened = dialog != nullptr;
            if (!dialog)
                return;
            act(*dialog);
            dialog->BtSair->click();
        });
        window->button(QStringLiteral("BtCli6"))->click();
        QVERIFY(opened);
    }
    void type(TForLocalizaCliente &d, const QString &text)
    {
        // Cleared first so each text replaces the previous one instead of being appended.
        d.Edit->clear();
        QTest::keyClicks(d.Edit, text);
    }

private slots:
    void cleanup()
    {
        window.reset();
        fx.reset();
    }

    void theAddressSearchFiltersByTheTextAnywhere()
    {
        start();
        RecordedProgress progress;
        QStringList xv, percent, underscore, quote, accents, nothing, cleared;
        QString emptyStatus;
        search(QStringLiteral("edr_cli"), [&](TForLocalizaCliente &d) {
            type(d, QStringLiteral("xv")); // typed in capitals
            // Return filters just as Bt_Filtrar does.
            QTest::keyClick(d.Edit, Qt::Key_Return);
            xv = shown();
            type(d, QStringLiteral("%"));
            d.Bt_Filtrar->click();
            percent = shown();
            type(d, QStringLiteral("A_B"));
            d.Bt_Filtrar->click();
            underscore = shown();
            type(d, QStringLiteral("D'A"));
            d.Bt_Filtrar->click();
            quote = shown();
            type(d, QStringLiteral("conceicao"));
            d.Bt_Filtrar->click();
            accents = shown();
            type(d, QStringLiteral("ZZZ"));
            d.Bt_Filtrar->click();
            nothing = shown();
            // Taken before Limpar, which empties the status text (checked at the end).
            emptyStatus = progress.texts.last();
            d.Bt_Limpar->click();
            cleared = shown();
        });
        // Matched anywhere in the address, not only at the start, and "RUA XAVIER 5" is left out.
        QCOMPARE(xv, (QStringList{QStringLiteral("AV XV 200"), QStringLiteral("RUA XV NORTE 10")}));
        // A literal %, so "RUA 10" is not included.
        QCOMPARE(percent, QStringList{QStringLiteral("RUA 10%")});
        QCOMPARE(underscore, QStringList{QStringLiteral("RUA A_B")});
        QCOMPARE(quote, QStringList{QStringLiteral("TRAVESSA D'AVILA")});
        // Typed without accents, found with them.
        QCOMPARE(accents, QStringList{QString::fromUtf8("LARGO DA CONCEIÇÃO 7")});
        // Nothing matched: an empty grid, and the status bar says what was searched.
        QVERIFY(nothing.isEmpty());
        QCOMPARE(emptyStatus, QStringLiteral("Nenhum cliente com \"ZZZ\" em Endereço Completo"));
        // Limpar brings back all nine clients.
        QCOMPARE(cleared.size(), 9);
        QVERIFY(progress.texts.last().isEmpty());
    }

    // The filter is the search condition: a matching client saved elsewhere
    // afterwards shows at the next reading, and closing the register ends it.
    void theFilterOutlivesTheSearchUntilTheRegisterCloses()
    {
        start();
        RecordedProgress progress;
        search(QStringLiteral("edr_cli"), [&](TForLocalizaCliente &d) {
            type(d, QStringLiteral("XV"));
            d.Bt_Filtrar->click();
        });
        // The filter is still in force after the dialog has closed.
        QVERIFY(clients().filtered());
        QCOMPARE(clients().recordCount(), 2);
        // Code 10 is written straight to the file. Only refresh makes it visible, and the count
        // goes from 2 to 3 because "PRACA XV 1" matches.
        fx->addClient(10, QStringLiteral("NOVO"), {{QStringLiteral("edr_cli"), QStringLiteral("PRACA XV 1")}});
        clients().refresh();
        QCOMPARE(clients().recordCount(), 3);
        // Destroying the register drops the filter and clears the status text.
        window.reset();
        QVERIFY(!clients().filtered());
        QVERIFY(progress.texts.last().isEmpty());
    }

    // "Localizar" orders the grid by the column and searches that same
    // column, in the new order.
    void theGenericLocateSearchesTheColumnItOrdered()
    {
        start();
        // In code order SILVEIRA (20) comes before SILVA (21). A search that kept code order would
        // stop at SILVEIRA for "SIL", so finding SILVA shows the search used name order.
        for (const auto &[code, name] : {std::pair{20, "SILVEIRA"}, std::pair{21, "SILVA"}, std::pair{22, "ANA"}})
            fx->addClient(code, QString::fromLatin1(name));
        // Starts from code order, so the locate has to reorder by name itself.
        clients().setIndexFieldNames(QStringLiteral("cod_cli"));
        clients().refresh();
        TypingLocate locate({QStringLiteral("SIL"), QStringLiteral("SILVA")});
        // Column 2 is the name column, as the recorded field NOM_CLI confirms.
        window->grid()->setCurrentIndex(window->grid()->model()->index(0, 2));
        window->button(QStringLiteral("BtCli6"))->click();
        QCOMPARE(locate.fields, (QStringList{QStringLiteral("NOM_CLI"), QStringLiteral("Nome")}));
        QCOMPARE(locate.names, (QStringList{QStringLiteral("SILVA"), QStringLiteral("SILVA")}));
    }

    // Other columns keep the generic locate window.
    void otherColumnsDoNotOpenTheAddressSearch()
    {
        start();
        bool opened = false;
        // Closes whatever modal window opened, so the click returns. Only the dialog's type is
        // checked.
        QTimer::singleShot(0, this, [&] {
            QWidget *modal = QApplication::activeModalWidget();
            opened = qobject_cast<TForLocalizaCliente *>(modal) != nullptr;
            if (modal)
                modal->close();
        });
        // No TypingLocate exists here, so the real generic locate window opens on the name column.
        window->grid()->setCurrentIndex(window->grid()->model()->index(0, 2));
        window->button(QStringLiteral("BtCli6"))->click();
        QVERIFY(!opened);
    }
};

REMETIX_TEST(ClientSearchTest)
#include "ClientSearchTest.moc"
