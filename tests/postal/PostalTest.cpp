/*
 * Exercises the postal import and lookup from start to finish. Sources are written under a
 * temporary installation and fed to PostalImport::run, then the resulting Cep table is read back
 * through a read session in lookup order, checked for stale sort keys and checked for leftover
 * scratch files. Data-driven cases cover moving one entry into a client's address boxes and
 * splitting one delimited line. Other cases drive CepTableWriter directly: one checks that only
 * one writer runs at a time, another that a postal_peer process keeps reading the old table until
 * the new one is in place. init gives each case a fresh installation, so no case sees another's
 * table.
 */
#include "core/DictionaryText.h"
#include "postal/AddressTransfer.h"
#include "postal/CepTableWriter.h"
#include "postal/PostalImport.h"
#include "storage/DbError.h"
#include "storage/SortKey.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

Q_DECLARE_METATYPE(PostalEntry)
Q_DECLARE_METATYPE(ClientAddress)

namespace {

// Turns a UTF-8 literal into Latin-1 bytes, one byte per accented letter, so a test line carries
// its accents as a single-byte file would; characters outside Latin-1 do not survive toLatin1.
QByteArray cp1252(const char *utf8) { return QString::fromUtf8(utf8).toLatin1(); }

// One Cep row as the checks see it, all seven fields read as text; the defaulted == compares them
// field by field, which lets QCOMPARE compare whole lists of rows.
struct Row
{
    QString cep, uf, cid, desc, titulo, tipo, bai;
    bool operator==(const Row &) const = default;
};

// As the installation makes it from the dictionary: indexes without names.
TableDef cepDefinition()
{
    // The dictionary resource must hold a CEP entry, since the found entry is used directly.
    TableDef def = DictionaryText::load(QStringLiteral(":/data/dictionary.txt")).find(QStringLiteral("CEP"))->definition;
    // Clearing every name leaves the indexes nameless, as the installation builds them.
    for (IndexDef &index : def.indexes)
        index.name.clear();
    return def;
}

// QTest prints a Row through this when a comparison fails: the seven fields joined by '|', e.g.
// 01310-100|SP|SÃO PAULO|PAULISTA||AVENIDA|BELA VISTA.
char *toString(const Row &r)
{
    return QTest::toString(QStringList{r.cep, r.uf, r.cid, r.desc, r.titulo, r.tipo, r.bai}.join(QLatin1Char('|')));
}

} // namespace

// Each case runs on its own installation made in init; the helpers write sources under its root
// and read the Cep table back.
class PostalTest : public QObject
{
    Q_OBJECT
    std::unique_ptr<TempInstallation> inst;

    // Writes bytes under the installation root, making missing folders first, and returns the full
    // path for the import; name may hold folders, as in dne/LOG_BAIRRO.TXT.
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString path = inst->root() + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    // Imports the given files or folders into the installation's Tabelas folder with the
    // nameless-index definition.
    PostalImport::Report import(const QStringList &sources)
    {
        return PostalImport::run(inst->tabelasDir(), cepDefinition(), sources);
    }
    // Every row of Cep in the lookup's order (state, city, street by their
    // sort keys, then rowid).
    QList<Row> rows()
    {
        // A read-only session on Cep alone; column names come from the session's mapping rather
        // than being written by hand, and each keyed field has its own key column.
        const auto db = TableSession::open(inst->tabelasDir(), {QStringLiteral("Cep")}, TableSession::Access::Read);
        const FileColumns &t = db->columns();
        const QStringList fields{"cep", "uf", "cid", "desc", "titulo", "tipo", "bai"};
        QStringList columns;
        for (const QString &f : fields)
            columns << t.col(f);
        QStringList order;
        // Each sort field gives its key column, then its text, so rows with equal keys fall back
        // to the text and finally to rowid, giving one fixed order.
        for (const char *f : {"uf", "cid", "desc"})
            order << t.keyCol(QLatin1String(f)) << t.col(QLatin1String(f));
        const QList<QVariantList> found = db->rows(QStringLiteral("SELECT %1 FROM %2 ORDER BY %3, rowid")
                                                       .arg(columns.join(u','), t.sql, order.join(u',')));
        QList<Row> out;
        for (const QVariantList &r : found) {
            const auto f = [&](int i) { return r[i].toString(); };
            out << Row{f(0), f(1), f(2), f(3), f(4), f(5), f(6)};
        }
        return out;
    }
    // The keyed texts whose stored key is not their text's.
    QStringList staleKeys()
    {
        const auto db = TableSession::open(inst->tabelasDir(), {QStringLiteral("Cep")}, TableSession::Access::Read);
        const FileColumns &t = db->columns();
        QStringList stale;
        // Every keyed field of every row: a non-null text whose key column differs from
        // SortKey::of of that text is listed as field=text, so an empty list means each key was
        // written with its text; null texts are skipped.
        for (const QString &field : t.keyed)
            for (const QVariantList &r : db->rows(QStringLiteral("SELECT %1, %2 FROM %3").arg(t.col(field), t.keyCol(field), t.sql)))
                if (!r[0].isNull() && r[1].toString() != SortKey::of(r[0].toString()))
                    stale << field + QLatin1Char('=') + r[0].toString();
        return stale;
    }
    // Files matching *.tmp* in Tabelas, hidden ones included; a writer that finished or failed
    // must leave none of them.
    QStringList scratchFiles() const
    {
        return QDir(inst->tabelasDir()).entryList({QStringLiteral("*.tmp*")}, QDir::Files | QDir::Hidden);
    }

private slots:
    // A fresh installation with its Tabelas folder for every case, so no table or scratch file
    // carries over.
    void init()
    {
        inst = std::make_unique<TempInstallation>();
        inst->makeTabelas();
    }

    // Each row gives a looked-up entry, the boxes as typed before, and the boxes expected after;
    // entries list cep, uf, cid, desc, titulo, tipo, bai, and boxes cep, street, district, city,
    // state.
    void transferIntoTheAddressBoxes_data()
    {
        QTest::addColumn<PostalEntry>("entry");
        QTest::addColumn<ClientAddress>("before");
        QTest::addColumn<ClientAddress>("after");
        const ClientAddress typed{QStringLiteral("99999-999"), QStringLiteral("AV BRASIL"), QStringLiteral("CENTRO"),
                                  QStringLiteral("CURITIBA"), QStringLiteral("PR")};
        // The street is built as type, title, description: AVENIDA, DOUTOR and ARNALDO give
        // AVENIDA DOUTOR ARNALDO, and every typed box is replaced.
        QTest::newRow("type, title and description replace the street")
            << PostalEntry{"01310-100", "SP", "SÃO PAULO", "ARNALDO", "DOUTOR", "AVENIDA", "CONSOLAÇÃO"} << typed
            << ClientAddress{"01310-100", "AVENIDA DOUTOR ARNALDO", "CONSOLAÇÃO", "SÃO PAULO", "SP"};
        QTest::newRow("empty type and title: the description alone")
            << PostalEntry{"01310-200", "SP", "SÃO PAULO", "PAULISTA", "", "", "BELA VISTA"} << typed
            << ClientAddress{"01310-200", "PAULISTA", "BELA VISTA", "SÃO PAULO", "SP"};
        QTest::newRow("empty boxes")
            << PostalEntry{"90010-100", "RS", "PORTO ALEGRE", "ANDRADAS", "", "", ""} << ClientAddress{}
            << ClientAddress{"90010-100", "ANDRADAS", "", "PORTO ALEGRE", "RS"};
        // Bare digits 01310100 come back as 01310-100, sp becomes SP, and each box is cut to its
        // width: 60 Cs stay 60, RUA plus a blank plus 56 Ds makes 60, and 50 Bs become 20.
        QTest::newRow("cut to the boxes, code in its mask's form")
            << PostalEntry{"01310100", "sp", QString(60, u'C'), QString(100, u'D'), "", "rua", QString(50, u'B')} << ClientAddress{}
            << ClientAddress{"01310-100", "RUA " + QString(56, u'D'), QString(20, u'B'), QString(60, u'C'), "SP"};
        // With no description the entry covers a whole city under one code: only code, city and
        // state change, and the typed street and district stay.
        QTest::newRow("a city's single code keeps the street typed")
            << PostalEntry{"85555-000", "PR", "PALMAS", "", "", "", ""} << typed
            << ClientAddress{"85555-000", "AV BRASIL", "CENTRO", "PALMAS", "PR"};
    }
    void transferIntoTheAddressBoxes()
    {
        QFETCH(PostalEntry, entry);
        QFETCH(ClientAddress, before);
        QFETCH(ClientAddress, after);
        const ClientAddress got = AddressTransfer::apply(entry, before);
        QCOMPARE(QStringList({got.cep, got.street, got.district, got.city, got.state}),
                 QStringList({after.cep, after.street, after.district, after.city, after.state}));
    }

    // Lines are split on ';'; when ok is false the line is refused, and its fields are not
    // compared.
    void splitsOneLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<QByteArray>>("fields");
        QTest::newRow("plain") << QByteArray("a;b;;c") << true << QList<QByteArray>{"a", "b", "", "c"};
        // A quoted field may hold the separator and a doubled quote, which becomes one quote; the
        // trailing separator adds a last empty field, three in all.
        QTest::newRow("quoted separator and quote") << QByteArray("\"a;1\";\"x \"\"y\"\"\";") << true
                                                    << QList<QByteArray>{"a;1", "x \"y\"", ""};
        // A quote inside an unquoted field, an unclosed quote, and text after a closing quote each
        // refuse the whole line.
        QTest::newRow("stray quote inside a field") << QByteArray("a;b\"c;d") << false << QList<QByteArray>{};
        QTest::newRow("quote never closed") << QByteArray("a;\"b;c") << false << QList<QByteArray>{};
        QTest::newRow("text after the closing quote") << QByteArray("\"a\"b;c") << false << QList<QByteArray>{};
    }
    void splitsOneLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, ok);
        QFETCH(QList<QByteArray>, fields);
        QList<QByteArray> got;
        QCOMPARE(PostalImport::splitLine(line, ';', got), ok);
        if (ok)
            QCOMPARE(got, fields);
    }

    // Columns in any order, "," separator, UTF-8 and cp1252 lines; a stray
    // quote or a short line costs only its own line.
    void importsADelimitedTextFile()
    {
        QByteArray text = "uf,cep,cid,desc,tipo,bai,titulo\r\n";
        // A lower-case state and a UTF-8 ã are stored as SP and SÃO PAULO, as the expected rows
        // show.
        text += QByteArray("sp,01310-100,S\xC3\xA3o Paulo,Paulista,Avenida,Bela Vista,\r\n");
        text += "SP,01310-200,\"SAO PAULO\",AUGUSTA \"X,RUA,CONSOLACAO,\r\n";  // stray quote
        text += "SP,01310-300,SAO PAULO,ANTONIA\r\n";                          // short
        text += "SP,1234,SAO PAULO,X,RUA,,\r\n";                               // bad code
        // Latin-1 bytes in the same file; the quoted field keeps its comma, giving ANDRADAS, DOS.
        text += cp1252("RS,90010100,Porto Alegre,\"Andradas, dos\",Rua,Centro Histórico,\r\n");
        text += "\r\n";
        text += "SP,01310-400,SAO PAULO,\"CONSOLAÇÃO\",RUA,,\r\n";
        const PostalImport::Report report = import({write(QStringLiteral("ceps.csv"), text)});
        QCOMPARE(report.status, PostalImport::Status::Imported);
        QCOMPARE(report.ceps, 3);
        // Three codes stored: 01310-100, 90010-100 and 01310-400.
        QCOMPARE(report.localities, 3); // SÃO PAULO and SAO PAULO are spelled apart
        QCOMPARE(report.malformed, 3);
        QList<qint64> lines;
        for (const PostalImport::Malformed &m : report.firstMalformed) {
            QCOMPARE(m.file, QStringLiteral("ceps.csv"));
            lines << m.line;
        }
        QCOMPARE(lines, (QList<qint64>{3, 4, 5}));
        // Rows come in rows() order, state first, so the RS entry leads; titulo is empty because
        // the source left that column empty.
        QCOMPARE(rows(), (QList<Row>{{"90010-100", "RS", "PORTO ALEGRE", "ANDRADAS, DOS", "", "RUA", "CENTRO HISTÓRICO"},
                                     {"01310-400", "SP", "SAO PAULO", "CONSOLAÇÃO", "", "RUA", ""},
                                     {"01310-100", "SP", "SÃO PAULO", "PAULISTA", "", "AVENIDA", "BELA VISTA"}}));
        // The imported file is a table as the program writes it: the sort keys
        // of its indexed texts are in place (the integrity check finds none to
        // write), and it is sound for the standard tools.
        const QString file = TableFile::path(inst->tabelasDir(), QStringLiteral("Cep"));
        // The stored definition must list cid and desc among the fields with sort keys, in any
        // letter case.
        const QStringList keyed = TableFile::readDefinition(file).sortKeys;
        QVERIFY2(keyed.contains(QStringLiteral("cid"), Qt::CaseInsensitive) && keyed.contains(QStringLiteral("desc"), Qt::CaseInsensitive),
                 qPrintable(keyed.join(QLatin1Char(','))));
        QCOMPARE(staleKeys(), QStringList());
        // On the file engine only: refreshing the keys rewrites none (0), and the integrity check
        // reports nothing.
        if (!TestEngine::server()) {
            QCOMPARE(TableFile::refreshSortKeys(file), 0);
            QCOMPARE(TableFile::integrityCheck(file), QStringList());
        }
        QVERIFY(scratchFiles().isEmpty());
        // The lookup takes the code without its dash, and a code never imported yields no entry.
        const auto found = PostalLookup::find(inst->tabelasDir(), QStringLiteral("90010100"));
        QVERIFY(found);
        QCOMPARE(found->desc, QStringLiteral("ANDRADAS, DOS"));
        QVERIFY(!PostalLookup::find(inst->tabelasDir(), QStringLiteral("90010-999")));
    }

    // A folder of '@'-separated national files: localities, districts and one state's streets;
    // LEIAME.TXT adds no malformed line and does not stop the run.
    void importsTheNationalDirectory()
    {
        const QString dir = inst->root() + QStringLiteral("dne/");
        // Locality 20 carries its own code 85555000 and becomes a row with city and state alone;
        // the report counts two localities from these lines.
        write(QStringLiteral("dne/LOG_LOCALIDADE.TXT"),
              "LOC_NU@UFE_SG@LOC_NO@CEP@LOC_IN_SIT@LOC_IN_TIPO_LOC@LOC_NU_SUB@LOC_NO_ABREV@MUN_NU\r\n"
                  + cp1252("10@SP@São Paulo@@1@M@@S Paulo@3550308\r\n")
                  + cp1252("20@PR@Palmeira das Missões@85555000@0@M@@Palmeira@4117800\r\n")
                  + "30@PR@Distrito@@0@D@20@Dist@\r\n");
        write(QStringLiteral("dne/LOG_BAIRRO.TXT"), cp1252("5@SP@10@Bela Vista@B Vista\r\n6@SP@10@Consolação@Consol\r\n"));
        write(QStringLiteral("dne/LOG_LOGRADOURO_SP.TXT"),
              cp1252("1@SP@10@5@@Paulista@- lado par@01310100@Avenida@S@Paulista\r\n")
                  + "2@SP@10@6@@Augusta \"x@@01310200@Rua@S@Augusta\r\n"   // stray quote
                  + "3@SP@10@6@@Haddock Lobo@@01310300\r\n"                 // short
                  + "4@SP@99@6@@Perdida@@01310400@Rua@S@Perdida\r\n"        // unknown locality
                  + "5@SP@10@@@Frei Caneca@@01310500@Rua@S@F Caneca\r\n");
        write(QStringLiteral("dne/LEIAME.TXT"), "not a postal file");
        const PostalImport::Report report = import({dir});
        QCOMPARE(report.status, PostalImport::Status::Imported);
        QCOMPARE(report.ceps, 3);
        QCOMPARE(report.localities, 2);
        QCOMPARE(report.malformed, 3);
        QCOMPARE(report.firstMalformed.size(), 3);
        QCOMPARE(report.firstMalformed.at(0).file, QStringLiteral("LOG_LOGRADOURO_SP.TXT"));
        QCOMPARE(report.firstMalformed.at(0).line, 2);
        QCOMPARE(report.firstMalformed.at(1).line, 3);
        QCOMPARE(report.firstMalformed.at(2).line, 4);
        // PR sorts first; within SÃO PAULO, FREI CANECA comes before PAULISTA.
        QCOMPARE(rows(), (QList<Row>{{"85555-000", "PR", "PALMEIRA DAS MISSÕES", "", "", "", ""},
                                     {"01310-500", "SP", "SÃO PAULO", "FREI CANECA", "", "RUA", ""},
                                     {"01310-100", "SP", "SÃO PAULO", "PAULISTA", "", "AVENIDA", "BELA VISTA"}}));
    }

    // A state that is none of the 27, or a control byte anywhere in a line,
    // makes the line malformed in both kinds of source: nothing of it is
    // stored (a NUL would cut the text there, an ESC reach a label printer).
    void refusesUnknownStatesAndControlBytes()
    {
        QByteArray text = "cep;uf;cid;desc;bai\n";
        text += "01310-100;XX;SAO PAULO;PAULISTA;\n";
        // The explicit length 41 keeps the NUL and the bytes after it, which a C string would stop
        // at.
        text += QByteArray("01310-200;SP;SAO PAULO;AUGUSTA\0 INTEIRA;\n", 41);
        // The literal is split after \x1b so that E is not read as another hex digit.
        text += "01310-300;SP;SAO PAULO;CONSOLACAO;\x1b" "E\n";
        // A tab is not refused: the row is stored as FREI CANECA, the tab turned into a blank.
        text += "01310-400;SP;SAO PAULO;FREI\tCANECA;\n";
        text += "90010-100;RS;PORTO ALEGRE;ANDRADAS;\n";
        const PostalImport::Report report = import({write(QStringLiteral("c.csv"), text)});
        QCOMPARE(report.status, PostalImport::Status::Imported);
        QStringList reasons;
        for (const PostalImport::Malformed &m : report.firstMalformed)
            reasons << QStringLiteral("%1 %2").arg(m.line).arg(m.reason);
        // Each reason is the import's own text, with the control byte in hex.
        QCOMPARE(reasons, (QStringList{QString::fromUtf8("2 UF inválida: XX"), QStringLiteral("3 caractere de controle 0x00"),
                                       QStringLiteral("4 caractere de controle 0x1b")}));
        QCOMPARE(rows(), (QList<Row>{{"90010-100", "RS", "PORTO ALEGRE", "ANDRADAS", "", "", ""},
                                     {"01310-400", "SP", "SAO PAULO", "FREI CANECA", "", "", ""}}));

        // The same rules in the national files: locality 20 has state XX, and the first street
        // line holds a NUL, kept by the explicit length 44.
        write(QStringLiteral("dne/LOG_LOCALIDADE.TXT"), "10@SP@SAO PAULO@@1@M@@S Paulo@1\r\n20@XX@NENHURES@85555000@0@M@@N@2\r\n");
        write(QStringLiteral("dne/LOG_LOGRADOURO_SP.TXT"),
              QByteArray("1@SP@10@@@Paulista\0X@@01310100@Avenida@S@P\r\n", 44) + "2@XX@10@@@Augusta@@01310200@Rua@S@A\r\n"
                  + "3@SP@10@@@Haddock Lobo@@01310300@Rua@S@H\r\n");
        const PostalImport::Report national = import({inst->root() + QStringLiteral("dne/")});
        QCOMPARE(national.status, PostalImport::Status::Imported);
        QCOMPARE(national.malformed, 3);
        QCOMPARE(rows(), (QList<Row>{{"01310-300", "SP", "SAO PAULO", "HADDOCK LOBO", "", "RUA", ""}}));
    }

    void keepsTheFirstTenMalformedLines()
    {
        // One good line, then twelve short lines, numbered 3 to 14.
        QByteArray text = "cep;uf;cid\n01310-100;SP;SAO PAULO\n";
        for (int i = 0; i < 12; ++i)
            text += "x;SP\n";
        const PostalImport::Report report = import({write(QStringLiteral("c.csv"), text)});
        QCOMPARE(report.malformed, 12);
        QCOMPARE(report.firstMalformed.size(), 10);
        QCOMPARE(report.firstMalformed.last().line, 12);
    }

    // The new table is built aside: a run that fails, or finds nothing,
    // leaves the table in place whole and nothing else behind.
    void aFailedImportKeepsTheOldTable()
    {
        // The first import leaves one row to compare against after each failing run.
        const QString good = write(QStringLiteral("good.csv"), "cep;uf;cid;desc\n01310-100;SP;SAO PAULO;PAULISTA\n");
        QCOMPARE(import({good}).status, PostalImport::Status::Imported);
        const QList<Row> before = rows();
        QCOMPARE(before.size(), 1);

        const QString other = write(QStringLiteral("other.csv"), "cep;uf;cid;desc\n90010-100;RS;PORTO ALEGRE;ANDRADAS\n");
        // One readable source and one missing: the run is Unreadable, and the row from other.csv
        // is not stored either.
        const PostalImport::Report missing = import({other, inst->root() + QStringLiteral("missing.csv")});
        QCOMPARE(missing.status, PostalImport::Status::Unreadable);
        QCOMPARE(rows(), before);
        QVERIFY(scratchFiles().isEmpty());

        // A header without cid is BadHeader even beside a good file. A file with no valid code
        // finds nothing, and a folder that was never written is Unreadable. None of these runs
        // changes the table.
        QCOMPARE(import({other, write(QStringLiteral("bad.csv"), "cep;uf;cidade\n")}).status, PostalImport::Status::BadHeader);
        QCOMPARE(import({write(QStringLiteral("none.csv"), "cep;uf;cid\nx;y;z\n")}).status, PostalImport::Status::NothingFound);
        QCOMPARE(import({inst->root() + QStringLiteral("dne-streets/")}).status, PostalImport::Status::Unreadable);
        QCOMPARE(rows(), before);
        QVERIFY(scratchFiles().isEmpty());
    }

    // One writer at a time; a scratch file a killed writer left goes.
    void oneWriterAtATime()
    {
        const TableDef def = cepDefinition();
        const QString left = inst->tabelasDir() + QStringLiteral("Cep.db.importando-999999.tmp");
        // Planted only for the file engine, where a writer killed mid-import would leave such a
        // file.
        if (!TestEngine::server())
            write(QStringLiteral("dados/Tabelas/Cep.db.importando-999999.tmp"), "left by a killed run");
        // Opening the first writer removes the leftover; while it is open, a second writer on the
        // same folder throws DbError.
        CepTableWriter first(inst->tabelasDir(), def);
        QVERIFY(!QFile::exists(left));
        QVERIFY_THROWS_EXCEPTION(DbError, CepTableWriter(inst->tabelasDir(), def));
        // After finish the table holds just the one row added.
        first.add({"01310-100", "SP", "SAO PAULO", "PAULISTA", "", "", ""});
        first.finish();
        QCOMPARE(rows().size(), 1);
    }

    // Another computer looks codes up while an import replaces the table: it
    // reads the old table until the new one is complete and in place, then
    // the new one, and is never held back, not even while a third one reads
    // the old table through a long list (the new table then waits for it).
    void lookupReadsTheOldTableUntilTheNewIsInPlace()
    {
        const TableDef def = cepDefinition();
        // Adds count codes from 10000-000 up, 1000 per prefix: i=1234 gives 10001-234. All rows
        // share one street, so a lookup tells which table it read.
        const auto fill = [&](CepTableWriter &writer, const QString &street, int count) {
            for (int i = 0; i < count; ++i)
                writer.add({QStringLiteral("%1-%2").arg(10000 + i / 1000).arg(i % 1000, 3, 10, QLatin1Char('0')), "SP",
                            "SAO PAULO", street, "", "", ""});
        };
        {
            // 20000 old rows, so 10000-005 reads ANTIGA from this table.
            CepTableWriter old(inst->tabelasDir(), def);
            fill(old, QStringLiteral("ANTIGA"), 20000);
            old.finish();
        }
        // Runs one peer lookup of 10000-005 and returns what it printed on stdout, then stderr;
        // after 15 s with no end it is killed, and the fixed text it returns fails every
        // comparison.
        const auto lookup = [&] {
            QProcess peer;
            peer.start(binaryPath(QStringLiteral("postal_peer")), {QStringLiteral("lookup"), inst->tabelasDir(), QStringLiteral("10000-005")});
            if (!peer.waitForFinished(15000)) {
                peer.kill();
                peer.waitForFinished();
                return QStringLiteral("(sem resposta)");
            }
            return QString::fromUtf8(peer.readAllStandardOutput() + peer.readAllStandardError()).trimmed();
        };
        // The browsing peer opens a query in code order on the old table and holds it until its
        // input closes; "reading" means the first row is in.
        QProcess browser;
        browser.start(binaryPath(QStringLiteral("postal_peer")), {QStringLiteral("browse"), inst->tabelasDir()});
        QVERIFY(browser.waitForReadyRead(30000));
        QCOMPARE(browser.readLine().trimmed(), QByteArray("reading"));

        std::atomic<int> step{0};
        QString failure;
        // The writer fills 10 NOVA rows, then waits at step 1 until the main thread sets step 2,
        // so one lookup runs while the new table is still being built. finish then puts the new
        // table in place, and any DbError text goes to failure.
        std::thread import([&] {
            try {
                CepTableWriter writer(inst->tabelasDir(), def);
                fill(writer, QStringLiteral("NOVA"), 10);
                step = 1;
                while (step < 2)
                    QThread::msleep(10);
                writer.finish();
            } catch (const DbError &e) {
                failure = e.message();
            }
            step = 3;
        });
        // The first lookup waits until the new rows are written.
        while (step < 1)
            QThread::msleep(10);
        const QString whileImporting = lookup();
        step = 2;
        // The lookup runs while finish may still wait for the browser, so either street is
        // accepted, but an answer must come.
        QThread::msleep(500);
        const QString whileSwapping = lookup();
        // Closing its input lets the browser end its reading.
        browser.closeWriteChannel();
        const bool browserEnded = browser.waitForFinished(30000);
        import.join();
        // The checks come only after join, so no check returns while the thread still runs.
        QCOMPARE(whileImporting, QStringLiteral("ANTIGA"));
        QVERIFY2(whileSwapping == QLatin1String("ANTIGA") || whileSwapping == QLatin1String("NOVA"), qPrintable(whileSwapping));
        QVERIFY(browserEnded);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Once finish is done, a lookup sees only the new table's 10 rows.
        QCOMPARE(lookup(), QStringLiteral("NOVA"));
        QCOMPARE(rows().size(), 10);
    }
};

REMETIX_TEST(PostalTest)
#include "PostalTest.moc"
