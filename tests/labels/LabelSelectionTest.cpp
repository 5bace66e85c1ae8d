/*
 * Tests how a LabelSelection turns the label form's boxes into a parameterised statement, checks
 * its input and writes its log lines. The first cases call statement(), checkGroup(), check() and
 * logLines() directly. The fixture cases build a demo installation through the command-line tool
 * and add clients 9001 on with SelectionFixture::add. They then run the query that codes()
 * prepares and compare the client codes it returns. The last case starts two shell processes that
 * each print labels six times, once with record locking off and once on, and counts the log
 * entries.
 */
#include "LabelTestSupport.h"

#include "labels/LabelLog.h"
#include "labels/LabelSelection.h"
#include "storage/Query.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QProcess>
#include <QTest>

namespace {

// The demo installation with a few clients of its own (codes 9001 on) whose
// names start with "ZZ", so the cases below see only them.
class SelectionFixture
{
public:
    SelectionFixture()
    {
        // ok is true only if init --demo exited with 0; each fixture case checks it first, since
        // add() and codes() need the demo tables in place.
        ok = runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--demo"),
                     QStringLiteral("--data-root"), inst.dataRoot()})
                 .exitCode
             == 0;
    }
    // This is company 001's table folder, which holds TbCli, TbCli2 and the label log that
    // LabelLog reads and clears.
    QString dir() const { return inst.tabelasDir() + QStringLiteral("001/"); }
    // Writes one client as two records sharing cod_cli, the main row in TbCli and the user fields
    // in TbCli2, so the RIGHT JOIN in the statement sees both. Every added client gets city
    // ZZCIDADE, the value zz() filters on.
    void add(int code, const QString &name, const QDate &birth, const QDate &registered, double field9 = 0,
             const QString &route = {})
    {
        Table t;
        t.setDirectory(dir());
        t.setTableName(QStringLiteral("TbCli"));
        t.open();
        t.append();
        t.setValue(QStringLiteral("cod_cli"), code);
        t.setValue(QStringLiteral("nom_cli"), name);
        t.setValue(QStringLiteral("cid_cli"), QStringLiteral("ZZCIDADE"));
        // A default (invalid) QDate leaves the date column unwritten, so a client can have no
        // birth or registration date.
        if (birth.isValid())
            t.setValue(QStringLiteral("ani_cli"), birth);
        if (registered.isValid())
            t.setValue(QStringLiteral("cad_cli"), registered);
        t.setValue(QStringLiteral("rot_cli"), route);
        t.post();
        Table extra;
        extra.setDirectory(dir());
        extra.setTableName(QStringLiteral("TbCli2"));
        extra.open();
        extra.append();
        extra.setValue(QStringLiteral("cod_cli"), code);
        extra.setValue(QStringLiteral("C09_cli"), field9);
        extra.setValue(QStringLiteral("C01_cli"), QStringLiteral("ZZ"));
        extra.post();
    }
    // The codes the selection picks, in its order.
    QList<int> codes(const LabelSelection &s) const
    {
        Query q;
        q.setDirectory(dir());
        // prepare fills the query's text and bound values from the selection, and the loop below
        // takes column 0 of each row as the client code.
        s.prepare(q);
        q.open();
        QList<int> found;
        for (; !q.eof(); q.next())
            found << q.value(0).toInt();
        return found;
    }

    TempInstallation inst;
    bool ok = false;
};

// Narrows a selection to the fixture's own clients by their shared city and orders by code, so the
// expected lists read in ascending code order.
LabelSelection zz()
{
    LabelSelection s;
    s.city = QStringLiteral("ZZCIDADE");
    s.order = LabelSelection::Order::Code;
    return s;
}

// Splits "d/m/y" into the six boxes of a date group. QStringList::value gives an empty string for
// a missing part, so "10//" fills only the day, like a form with blank month and year boxes.
DateGroupInput dates(const char *from, const char *to)
{
    DateGroupInput g;
    const QStringList f = QString::fromLatin1(from).split(QLatin1Char('/'));
    const QStringList t = QString::fromLatin1(to).split(QLatin1Char('/'));
    g.day1 = f.value(0), g.month1 = f.value(1), g.year1 = f.value(2);
    g.day2 = t.value(0), g.month2 = t.value(1), g.year2 = t.value(2);
    return g;
}

} // namespace

class LabelSelectionTest : public QObject
{
    Q_OBJECT
private slots:
    void statementLinesInOrder()
    {
        LabelSelection s;
        s.name = QStringLiteral("ABC");
        s.codeFrom = 10;
        s.codeTo = 20;
        QStringList lines = s.statement().lines;
        // The checks index into this list, so inserting or moving a statement line shifts every
        // expected position below.
        QCOMPARE(lines.size(), 10);
        QCOMPARE(lines.at(4), QStringLiteral("From \"TbCli2.db\" d1 RIGHT JOIN \"TbCli.db\" D"));
        QCOMPARE(lines.mid(7), (QStringList{QStringLiteral(" and ( d.\"nom_cli#k\" like :Cliente escape '\\' )"),
                                            QStringLiteral("and d.cod_cli >= :cod_inicial and d.cod_cli <= :cod_final"),
                                            QStringLiteral("Order by d.nom_cli")}));
        // The name's key as a prefix; LIKE signs typed in the box match only themselves.
        QCOMPARE(s.statement().values.value(QStringLiteral("Cliente")), QVariant(QStringLiteral("ABC%")));
        // Trace: the blanks are trimmed and "jó" becomes "JO". Then _, % and the backslash each
        // get an escaping backslash, so LIKE matches them literally, and a single % is appended as
        // the prefix wildcard.
        s.name = QString::fromUtf8("  jó_%\\ ");
        QCOMPARE(s.statement().values.value(QStringLiteral("Cliente")), QVariant(QStringLiteral("JO\\_\\%\\\\%")));

        // With chooseClients set, the name and code-range lines are gone. The IN list takes one
        // line per code, and only the last code closes the parenthesis.
        s.chooseClients = true;
        s.clients = {3, 7, 9};
        s.order = LabelSelection::Order::Code;
        lines = s.statement().lines;
        QCOMPARE(lines.mid(7), (QStringList{QStringLiteral(" AND ( d.COD_CLI IN( "), QStringLiteral("3, "), QStringLiteral("7, "),
                                            QStringLiteral("9)"), QStringLiteral(")"), QStringLiteral("Order by d.cod_cli")}));

        LabelSelection d;
        // With only the day boxes filled, the filter compares the day of ani_cli alone, and the
        // bound limits are ints (DiaAni2 is 20, not "20").
        d.dates[LabelSelection::Birth] = dates("10//", "20//");
        d.route = QStringLiteral("R1");
        const LabelSelection::Statement st = d.statement();
        QCOMPARE(st.lines.mid(7, 3), (QStringList{QStringLiteral("and extract(day from d.ani_cli)>=:DiaAni1 "),
                                                  QStringLiteral("and extract(day from d.ani_cli)<=:DiaAni2 "),
                                                  QStringLiteral("and (d.rot_cli = :Rota)")}));
        QCOMPARE(st.values.value(QStringLiteral("Rota")), QVariant(QStringLiteral("R1")));
        QCOMPARE(st.values.value(QStringLiteral("DiaAni2")), QVariant(20));
    }

    // In each row the box index counts 0-2 for the from day, month and year and 3-5 for the to
    // ones. A valid group gives an empty message with box -1. Messages are compared exactly,
    // spelling included.
    void dateGroupMessages_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("box");
        QTest::newRow("day 32") << "32//" << "//" << "Dia inválido!" << 0;
        QTest::newRow("month 13") << "/13/" << "/13/" << "Mes inválido!" << 1;
        QTest::newRow("year 0") << "//0" << "//0" << "Ano inválido!" << 2;
        // With days alone, 20 to 10 runs backwards and is blamed on the to-day box.
        QTest::newRow("day back") << "20//" << "10//" << "Dia inválido!" << 3;
        QTest::newRow("month back, no year") << "/5/" << "/4/" << "Mês inválido!" << 4;
        QTest::newRow("same month, day back") << "20/5/" << "10/5/" << "Dia inválido!" << 3;
        QTest::newRow("year back") << "//2001" << "//2000" << "Ano inválido!" << 5;
        QTest::newRow("same year, month back") << "/5/2000" << "/4/2000" << "Mes inválido!" << 4;
        // 31/2/2000 is no real date, so it fails on the from-day box even though the range itself
        // runs forward.
        QTest::newRow("31/02") << "31/2/2000" << "1/3/2000" << "Dia inválido!" << 0;
        // A to-day with an empty from-day is reported on the from-day box, ahead of the year
        // comparison.
        QTest::newRow("to-box without its from-box") << "//2000" << "10//2001" << "Dia inválido!" << 0;
        // Day and month compared together let 25/03 to 05/04 pass although the to-day is smaller.
        QTest::newRow("25/03 to 05/04") << "25/3/" << "5/4/" << "" << -1;
        QTest::newRow("from 10/12/2020 to 05/01/2021") << "10/12/2020" << "5/1/2021" << "" << -1;
    }
    void dateGroupMessages()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(int, box);
        // The group number passed in comes back in p.group only when there is a problem; otherwise
        // it is -1.
        const LabelSelection::Problem p = LabelSelection::checkGroup(dates(from.toLatin1(), to.toLatin1()), 1);
        QCOMPARE(p.message, message);
        QCOMPARE(p.box, box);
        QCOMPARE(p.group, message.isEmpty() ? -1 : 1);
    }

    // Each order its clause; only the order by CEP is named in the log, so
    // the entries of the other two read as they always have.
    void orderClauseAndLogLine()
    {
        const struct
        {
            LabelSelection::Order order;
            const char *clause;
            bool logged;
        } cases[] = {
            {LabelSelection::Order::Alphabetical, "Order by d.nom_cli", false},
            {LabelSelection::Order::Code, "Order by d.cod_cli", false},
            {LabelSelection::Order::Cep, "Order by d.cep_cli, d.nom_cli, d.cod_cli", true},
        };
        for (const auto &c : cases) {
            LabelSelection s;
            s.order = c.order;
            QCOMPARE(s.statement().lines.last(), QString::fromLatin1(c.clause));
            // A fixed time makes the first line exact. Every entry ends with an empty line, which
            // keeps entries apart in the log.
            const QStringList log = s.logLines(QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)));
            QStringList expected{QStringLiteral("DATA: 05/03/2026 HORA: 14:07:09"), QString()};
            if (c.logged)
                expected.insert(1, QStringLiteral("ORDEM: CEP"));
            QCOMPARE(log, expected);
        }
    }

    // The start and the copies are whole numbers 1..9999, checked before
    // anything else, a chosen list of clients included.
    void startAndCopiesAreChecked()
    {
        const struct
        {
            int startAt, copies;
            const char *message;
        } cases[] = {
            {1, 1, ""},
            {9999, 9999, ""},
            {0, 1, "\"Iniciar na etiqueta\" deve ser um número inteiro de 1 a 9999."},
            {10000, 1, "\"Iniciar na etiqueta\" deve ser um número inteiro de 1 a 9999."},
            {1, 0, "\"Cópias\" deve ser um número inteiro de 1 a 9999."},
            {1, -3, "\"Cópias\" deve ser um número inteiro de 1 a 9999."},
            {5, 10000, "\"Cópias\" deve ser um número inteiro de 1 a 9999."},
        };
        for (const auto &c : cases) {
            LabelSelection s;
            s.chooseClients = true;
            // One chosen client keeps the rest of the selection valid, so the rows with an empty
            // message show that startAt and copies alone decide the outcome.
            s.clients = {1};
            s.startAt = c.startAt;
            s.copies = c.copies;
            QCOMPARE(s.check().message, QString::fromUtf8(c.message));
        }
    }

    void logEntryLines()
    {
        LabelSelection s;
        s.name = QStringLiteral(" ANA");
        s.uf = QStringLiteral("SP");
        s.route = QStringLiteral("R1");
        s.district = QStringLiteral("CENTRO");
        s.dates[LabelSelection::Registered] = dates("1/1/2024", "31/1/2024");
        // A code range starting at 0 writes no CÓDIGOS line, while 5 to 50 does. Route and
        // district are set but absent from the expected lines, and the name keeps its leading
        // blank.
        s.codeFrom = 0;
        s.codeTo = 50;
        s.cep = QStringLiteral("01310-000");
        const QDateTime at(QDate(2026, 3, 5), QTime(14, 7, 9));
        QCOMPARE(s.logLines(at), (QStringList{QStringLiteral("DATA: 05/03/2026 HORA: 14:07:09"), QStringLiteral("NOME:  ANA"),
                                              QStringLiteral("UF: SP"),
                                              QStringLiteral("DATA DE CADASTRO: 1 / 1 / 2024 a 31 / 1 / 2024"),
                                              QStringLiteral("CEP: 01310-000"), QString()}));
        s.codeFrom = 5;
        QVERIFY(s.logLines(at).contains(QStringLiteral("CÓDIGOS: 5 a 50")));
    }

    void filtersSelectWhatTheySay()
    {
        SelectionFixture f;
        QVERIFY(f.ok);
        // Birthdays 25/03, 05/04, 06/04 and 24/03: the range 25/03..05/04 keeps 9001 and 9002 and
        // leaves out 9003, a day after the end, and 9004, a day before the start.
        f.add(9001, QStringLiteral("ZZ ANA"), QDate(1980, 3, 25), QDate(2020, 1, 10), 5);
        f.add(9002, QStringLiteral("ZZ BETO"), QDate(1990, 4, 5), QDate(2021, 6, 1), 5.5);
        f.add(9003, QStringLiteral("ZZ CAIO"), QDate(1980, 4, 6), QDate(2020, 2, 1), 12, QStringLiteral("R1"));
        f.add(9004, QStringLiteral("ZZ DORA"), QDate(1985, 3, 24), QDate(2022, 1, 1), 0);

        LabelSelection s = zz();
        QCOMPARE(f.codes(s), (QList<int>{9001, 9002, 9003, 9004}));
        // Day and month as one key: 25/03 to 05/04 crosses the month.
        s.dates[LabelSelection::Birth] = dates("25/3/", "5/4/");
        QCOMPARE(f.codes(s), (QList<int>{9001, 9002}));
        // Two whole-date ranges at once, each with its own dates.
        s = zz();
        s.dates[LabelSelection::Birth] = dates("1/1/1980", "31/12/1985");
        s.dates[LabelSelection::Registered] = dates("1/1/2020", "31/12/2020");
        // Birth in 1980-1985 keeps 9001, 9003 and 9004, and registration in 2020 keeps 9001 and
        // 9003. Both must hold, which leaves 9001 and 9003.
        QCOMPARE(f.codes(s), (QList<int>{9001, 9003}));
        // Month and year as one key.
        s = zz();
        s.dates[LabelSelection::Registered] = dates("/2/2020", "/1/2022");
        // With month and year only, 01/2020 (9001) falls before 02/2020, while 06/2021, 02/2020
        // and 01/2022 fall inside with both ends included.
        QCOMPARE(f.codes(s), (QList<int>{9002, 9003, 9004}));
        // A name typed with blanks around it.
        s = zz();
        s.name = QStringLiteral("  ZZ B ");
        // Trimmed to "ZZ B", the prefix matches ZZ BETO alone.
        QCOMPARE(f.codes(s), (QList<int>{9002}));
        // A numeric user field compares as a number.
        s = zz();
        // Field 9 is C09_cli, written from add()'s field9. "5", "5,00" and "5.0" all read as 5, so
        // 5.5 (9002) and 12 (9003) stay out.
        s.filter1Field = 9;
        for (const char *typed : {"5", "5,00", "5.0"}) {
            s.filter1 = QString::fromLatin1(typed);
            QCOMPARE(f.codes(s), (QList<int>{9001}));
        }
        s.filter1 = QStringLiteral("5,5");
        QCOMPARE(f.codes(s), (QList<int>{9002}));
        s.filter1 = QStringLiteral("abc");
        // check() rejects a non-numeric value for a numeric field before any query is built.
        QCOMPARE(s.check().message, QStringLiteral("'abc' não é um valor numérico válido"));
        s = zz();
        s.route = QStringLiteral("R1");
        QCOMPARE(f.codes(s), (QList<int>{9003}));

        // Quotes typed in any box are text to compare, never part of the statement.
        const QStringList attacks{QStringLiteral("A\" OR \"1\"=\"1"), QStringLiteral("A' OR '1'='1"),
                                  QStringLiteral("x\") OR 1=1 --"), QStringLiteral("x') OR 1=1 --"), QStringLiteral(":Cidade")};
        for (const QString &attack : attacks) {
            QString *const boxes[] = {&s.name, &s.city, &s.uf, &s.situation, &s.district, &s.route, &s.cep, &s.filter1, &s.filter2};
            for (QString *box : boxes) {
                // A fresh selection per box has no city filter, so the empty result covers the
                // whole table, demo clients included. Filter fields 1 and 2 put the two user-field
                // boxes into play too.
                s = LabelSelection();
                s.filter1Field = 1;
                s.filter2Field = 2;
                *box = attack;
                QVERIFY2(f.codes(s).isEmpty(), qPrintable(attack));
            }
        }
        s = zz();
        s.chooseClients = true;
        // The absent code 9999 is simply not returned; no error is raised for it.
        s.clients = {9002, 9004, 9999};
        QCOMPARE(f.codes(s), (QList<int>{9002, 9004}));
    }

    // Runs at once from two processes, locking off and on: every entry kept.
    void twoProcessesLogging()
    {
        SelectionFixture f;
        QVERIFY(f.ok);
        for (const bool locking : {false, true}) {
            // Clearing first makes the count below cover only this round's runs.
            QVERIFY(LabelLog::clear(f.dir()));
            writeLockingConfig(f.inst, locking);
            QList<QProcess *> runs;
            constexpr int each = 6;
            for (int p = 0; p < 2; ++p) {
                auto *run = new QProcess(this);
                QStringList script;
                for (int i = 0; i < each; ++i)
                    script << QStringLiteral("'%1' --exe-dir '%2' labels --company 001 --model 'ETIQUETA 1 COLUNA' --uf SP --no-page-wait >/dev/null || exit 1")
                                  .arg(binaryPath(QStringLiteral("remetix-cli")), f.inst.exeDir());
                run->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script.join(QLatin1Char('\n'))});
                runs << run;
            }
            for (QProcess *run : runs) {
                QVERIFY(run->waitForFinished(60000));
                QCOMPARE(run->exitCode(), 0);
            }
            // Each run appends one entry that starts with "DATA: ". Twelve entries mean no write
            // from one process overwrote the other's.
            QCOMPARE(LabelLog::read(f.dir()).count(QStringLiteral("DATA: ")), 2 * each);
            // The processes are parented to the test object but are deleted here so each round
            // starts with none.
            qDeleteAll(runs);
        }
    }
};

REMETIX_TEST(LabelSelectionTest)
#include "LabelSelectionTest.moc"
