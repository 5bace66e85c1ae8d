/*
 * Builds a temporary installation for the application tests, seeds its operator, company and
 * access-level tables, and starts the program and logs in. Every table helper opens a fresh Table
 * on the installation's tables directory through withTable, writes or looks up one record, and
 * lets the table go when it returns. The constructor requires a built installation and writes the
 * standard configuration. It then creates operator MASTER with code 1 and level 0. loggedIn chains
 * start and login with those credentials. ModalDriver polls the active modal widget on a timer
 * until one matches or it gives up.
 */
#include "AppFixture.h"

#include "app/UniApr.h"
#include "app/UniPri.h"
#include "storage/Table.h"
#include "core/UniKernix.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// The table is set to the directory and name, opened, and handed to work; it is destroyed when
// work returns, so no helper keeps a table open between calls.
void withTable(const QString &dir, const QString &name, const std::function<void(Table &)> &work)
{
    Table table;
    table.setDirectory(dir);
    table.setTableName(name);
    table.open();
    work(table);
}

} // namespace

AppFixture::AppFixture()
{
    // Nothing below can work without the built installation, so a failure here ends the whole test
    // run through qFatal.
    if (!inst.initData())
        qFatal("installation not built");
    inst.writeStandardConfig();
    qputenv("USER", "nobody-here");
    // The first operator, as the first start of the program makes it.
    addOperator(1, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"), 0);
    // addOperator stores frs_opr as "N"; this empties it again, and tests that need "N" set it
    // themselves with setOperatorFields.
    setOperatorFields(QStringLiteral("MASTER"), {{QStringLiteral("frs_opr"), QString()}});
}

AppFixture::~AppFixture() = default;

QString AppFixture::readMarker() const
{
    QFile file(markerPath());
    // A marker file that is absent or unreadable reads as an empty string; otherwise its content
    // is returned with surrounding whitespace trimmed.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void AppFixture::setOperatorFields(const QString &name, const QVariantMap &fields) const
{
    withTable(inst.tabelasDir(), QStringLiteral("TbOpr"), [&](Table &t) {
        // The record is found by nom_opr, and a missing operator aborts the run rather than
        // editing whatever record is current.
        if (!t.locate(QStringLiteral("nom_opr"), {name}))
            qFatal("operator missing");
        t.edit();
        // Every map entry becomes one setValue inside a single edit and post, so the keys must be
        // TbOpr column names.
        for (auto it = fields.cbegin(); it != fields.cend(); ++it)
            t.setValue(it.key(), it.value());
        t.post();
    });
}

void AppFixture::addOperator(int code, const QString &name, const QString &password, int level) const
{
    withTable(inst.tabelasDir(), QStringLiteral("TbOpr"), [&](Table &t) {
        t.append();
        t.setValue(QStringLiteral("cod_opr"), code);
        t.setValue(QStringLiteral("nom_opr"), name);
        // The password goes through Kernix::Converte with 8, and only the first 8 characters of
        // the result are stored.
        t.setValue(QStringLiteral("sen_opr"), Kernix::Converte(password, 8).left(8));
        t.setValue(QStringLiteral("niv_opr"), level);
        t.setValue(QStringLiteral("emp_opr"), 0);
        t.setValue(QStringLiteral("frs_opr"), QStringLiteral("N"));
        t.post();
    });
}

void AppFixture::addCompany(int code, const QString &name, int level) const
{
    withTable(inst.tabelasDir(), QStringLiteral("TbEmp"), [&](Table &t) {
        t.append();
        t.setValue(QStringLiteral("cod_emp"), code);
        t.setValue(QStringLiteral("nom_emp"), name);
        t.setValue(QStringLiteral("cen_emp"), 0);
        t.setValue(QStringLiteral("niv_emp"), level);
        t.post();
    });
}

void AppFixture::addLevel(int level, const QString &module, const QString &rights) const
{
    withTable(inst.tabelasDir(), QStringLiteral("TbNiv"), [&](Table &t) {
        // num_niv continues the record count, so with three levels already stored the new row gets
        // number 4.
        const int number = t.recordCount() + 1;
        t.append();
        t.setValue(QStringLiteral("num_niv"), number);
        t.setValue(QStringLiteral("cod_niv"), level);
        t.setValue(QStringLiteral("mod_niv"), module);
        t.setValue(QStringLiteral("ace_niv"), rights);
        t.post();
    });
}

bool AppFixture::presenceExists(int operatorCode) const
{
    bool found = false;
    withTable(inst.tabelasDir(), QStringLiteral("TbOprLog"), [&](Table &t) {
        // Two fields separated by a semicolon are matched against two values, so only a log row
        // for this operator code with system "RX" counts.
        found = t.locate(QStringLiteral("cod_opr;sis_opr"), {operatorCode, QStringLiteral("RX")});
    });
    return found;
}

std::unique_ptr<ProgramEntry> AppFixture::start(const QStringList &arguments)
{
    // The entry is started before it is returned, so callers get a running program.
    auto entry = std::make_unique<ProgramEntry>(inst.programPath(), arguments);
    entry->start();
    return entry;
}

std::unique_ptr<ProgramEntry> AppFixture::loggedIn(const QStringList &arguments)
{
    auto entry = start(arguments);
    login(*entry, QStringLiteral("MASTER"), QStringLiteral("ZELNOK"));
    // A login that does not reach the main window only warns; the 20 ms wait then lets queued
    // events run before the entry is handed back.
    if (!entry->mainWindow()->isVisible())
        qWarning("login did not reach the main window");
    QTest::qWait(20);
    return entry;
}

void AppFixture::login(ProgramEntry &entry, const QString &name, const QString &password)
{
    TForApr *apr = entry.openingWindow();
    // When the program shows no opening window, nothing is filled in and the call returns quietly.
    if (!apr)
        return;
    // The name is chosen by searching the combo box; a name not in the list gives index -1 and
    // leaves no operator selected.
    apr->Ed_Nome->setCurrentIndex(apr->Ed_Nome->findText(name));
    apr->Ed_Senha->setFocus();
    apr->Ed_Senha->setText(password);
    apr->BtSen1->click();
}

ModalDriver::ModalDriver()
{
    // On each timeout the active modal widget is tested with match_; a match sets seen_ and stops
    // the polling, so the callback side sees the window only once.
    connect(&timer_, &QTimer::timeout, this, [this] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && match_(modal)) {
            seen_ = true;
            timer_.stop();
            return;
        }
        // Give up after a while so a missing window fails the test instead
        // of leaving the timer behind.
        if (++ticks_ > 500)
            timer_.stop();
    });
}
