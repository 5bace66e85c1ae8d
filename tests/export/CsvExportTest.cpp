/*
 * Tests CsvExport on a fresh temporary installation per test. Company::start must succeed before
 * its add or fields calls, since it resets Session and prepares company 001's tables. Most tests
 * insert clients, export them and compare the file byte for byte: Windows-1252 text, a trailing
 * separator and CR LF on each line, and a title line first. Others check round trips through a
 * small RFC 4180 reader, identical output from a server engine, raw values written through SQLite,
 * and read failures, size limits and cancels that must leave no file under the chosen name.
 */
#include "core/Cp1252.h"
#include "core/DataDictionary.h"
#include "core/GlobalStructure.h"
#include "core/Session.h"
#include "export/CsvExport.h"
#include "storage/DbError.h"
#include "storage/SqlConnection.h"
#include "storage/Table.h"
#include "storage/TableFile.h"
#include "storage/TableSession.h"
#include "PgFixture.h"
#include "pgstorage/PgConnection.h"
#include "pgstorage/PgEngine.h"
#include "testsupport/TempInstallation.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A new installation with company 001's tables.
struct Company
{
    // Owns the temporary folders. Each test makes its own Company, so no test sees another's
    // clients.
    TempInstallation inst;
    // Ends with a slash, so table paths can be appended directly.
    QString dir() const { return inst.tabelasDir() + QStringLiteral("001/"); }
    // Each step needs the one before it. The data must exist before the session points at it, and
    // the dictionary must be open before the structures are verified and the company tables are
    // checked in dir(). Any failing step makes the result false.
    bool start()
    {
        if (!inst.initData())
            return false;
        // Clears values a previous test may have left in the process-wide session.
        Session::reset();
        Session::values().ProgramDir = inst.dataRoot();
        QDir().mkpath(dir());
        DataDictionary dictionary;
        GlobalStructure structure(dictionary, inst.dataRoot());
        return structure.openDictionary() && structure.openVerifiedStructures()
            && structure.checkCompanyTables(dir(), dir());
    }
    // One append and one post per row, each row keyed by field name. Fields a row does not name
    // are not set.
    void add(const QList<QVariantMap> &rows)
    {
        Table t;
        t.setDirectory(dir());
        t.setTableName(QStringLiteral("TbCli"));
        t.open();
        for (const QVariantMap &row : rows) {
            t.append();
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                t.setValue(it.key(), it.value());
            t.post();
        }
    }
    // The result follows the order of names, not the order clientFields returns, so the export's
    // columns follow the caller. Matching ignores case, and a name that matches no field is
    // dropped without notice.
    QList<CsvExport::Field> fields(const QStringList &names) const
    {
        QList<CsvExport::Field> all = CsvExport::clientFields(inst.tabelasDir()), chosen;
        for (const QString &name : names)
            for (const CsvExport::Field &f : all)
                if (f.name.compare(name, Qt::CaseInsensitive) == 0)
                    chosen << f;
        return chosen;
    }
};

QByteArray bytes(const QString &path)
{
    QFile f(path);
    // A missing file reads as a visible marker text, so a comparison fails with a clear difference
    // instead of matching an empty result.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<sem arquivo>");
}

// A reader after RFC 4180: fields in double quotes may hold the separator,
// doubled quotes and line breaks; records end with CR LF.
QList<QStringList> readCsv(const QString &text, QChar sep)
{
    // A small state machine. Outside quotes, the separator ends a field and CR LF ends a record.
    // Inside quotes, everything is literal except a doubled quote, which adds one quote, and a
    // single quote, which closes the field. For example, "A;B";C followed by CR LF with ';' gives
    // the record ["A;B", "C"]. A lone CR or LF outside quotes stays in the field, and text after
    // the last CR LF is not returned.
    QList<QStringList> records;
    QStringList record;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"'))
                field += c, ++i;
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                field += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == sep) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            record << field;
            records << record;
            record.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    return records;
}

} // namespace

class CsvExportTest : public QObject
{
    Q_OBJECT
private slots:
    // The cases cover trimming, quoting when a value holds the separator, a quote, CR or LF, and
    // formula starters (= + - @). These are prefixed with an apostrophe and quoted, including
    // after leading whitespace is trimmed. A value starting with an apostrophe gets another
    // apostrophe only when a formula starter follows, as "'=1" and "'ABC" show.
    void cellsAreTrimmedAndQuotedOnlyWhenNeeded()
    {
        const struct
        {
            const char *value;
            char sep;
            const char *written;
        } cases[] = {
            {"  ANA  ", ';', "ANA"},
            {"", ';', ""},
            {"RUA X, 10", ';', "RUA X, 10"},
            {"RUA X, 10", ',', "\"RUA X, 10\""},
            {"1500,50", ',', "\"1500,50\""},
            {"A;B", ';', "\"A;B\""},
            {"BAR \"DO ZE\"", ';', "\"BAR \"\"DO ZE\"\"\""},
            {"LINHA 1\r\nLINHA 2", ';', "\"LINHA 1\r\nLINHA 2\""},
            {"LINHA 1\nLINHA 2", ';', "\"LINHA 1\nLINHA 2\""},
            // What a spreadsheet would run as a formula is quoted text.
            {"=HYPERLINK(\"x\")", ';', "\"'=HYPERLINK(\"\"x\"\")\""},
            {"+55", ';', "\"'+55\""},
            {"-12,50", ';', "\"'-12,50\""},
            {"@A1", ';', "\"'@A1\""},
            {"  \t=1", ';', "\"'=1\""},
            {"'=1", ';', "\"''=1\""},
            {"'ABC", ';', "'ABC"},
            // A NUL or an ESC stored by older versions stays out of the file.
            {"A\x1b" "B\x07", ';', "AB"},
        };
        for (const auto &c : cases)
            QCOMPARE(CsvExport::cell(QString::fromLatin1(c.value), QLatin1Char(c.sep)), QString::fromLatin1(c.written));
        // The NUL needs an explicit length of 3, since a C string would end at it.
        QCOMPARE(CsvExport::cell(QString::fromLatin1("A\0B", 3), QLatin1Char(';')), QStringLiteral("AB"));
    }

    // Only text columns are neutralised: a negative amount is a number.
    void formulasInTextColumnsOnly()
    {
        Company co;
        QVERIFY(co.start());
        // The name is text that looks like a formula, and lcm_cli holds a negative number.
        co.add({{{"cod_cli", 1}, {"nom_cli", "=CMD()"}, {"lcm_cli", -12.5}}});
        const QString out = co.inst.root() + QStringLiteral("f.csv");
        QCOMPARE(CsvExport::write(co.dir(), co.fields({"nom_cli", "lcm_cli"}), QLatin1Char(';'), out).status, CsvExport::Status::Written);
        // endsWith skips the title line. The text gets its apostrophe and quotes, while the amount
        // is written with a decimal comma and neither.
        QVERIFY(bytes(out).endsWith("\r\n\"'=CMD()\";-12,50;\r\n"));
    }

    void everyClientInCodeOrderWithTitlesAndTheirOwnText()
    {
        Company co;
        QVERIFY(co.start());
        // The rows are inserted as codes 3, 1, 2, so the expected file proves the export sorts by
        // code.
        co.add({
            {{"cod_cli", 3}, {"nom_cli", "  JOÃO DA SILVA  "}, {"cid_cli", "SÃO PAULO"}, {"sit_cli", "X"},
             {"ani_cli", QDate(1935, 4, 2)}, {"lcm_cli", 1500.5}},
            {{"cod_cli", 1}, {"nom_cli", "ANA"}, {"cid_cli", "CURITIBA"}, {"sit_cli", "I"}},
            {{"cod_cli", 2}, {"nom_cli", "CAFÉ € BAR"}},
        });
        const QString out = co.inst.root() + QStringLiteral("clientes.csv");
        const auto result = CsvExport::write(co.dir(), co.fields({"nom_cli", "cid_cli", "ani_cli", "lcm_cli"}), QLatin1Char(';'), out);
        QCOMPARE(result.status, CsvExport::Status::Written);
        QCOMPARE(result.clients, 3);
        // Titles come from the dictionary, and all text is in Windows-1252. The name "  JOÃO DA
        // SILVA  " loses its spaces, 1935-04-02 becomes 02/04/1935, and 1500.5 becomes 1.500,50.
        // sit_cli was not chosen, so it does not appear. Values that were never set become empty
        // cells.
        QByteArray expected = "Nome;Cidade;Data de Nascimento;Lim. Cr\xe9""dito;\r\n"
                              "ANA;CURITIBA;;;\r\n"
                              "CAF\xc9 \x80 BAR;;;;\r\n"
                              "JO\xc3O DA SILVA;S\xc3O PAULO;02/04/1935;1.500,50;\r\n";
        QCOMPARE(bytes(out), expected);
    }

    // The same clients on a server give the same bytes: texts as stored,
    // codes, dates and numbers through the same formats, in code order.
    void theServerWritesTheSameBytes()
    {
        REMETIX_FILES_ONLY("the files' export is the reference; the server is one of the test's own");
        Company co;
        QVERIFY(co.start());
        co.add({
            {{"cod_cli", 3}, {"nom_cli", "  JOÃO DA SILVA  "}, {"cid_cli", "SÃO PAULO"}, {"sit_cli", "X"},
             {"ani_cli", QDate(1935, 4, 2)}, {"lcm_cli", 1500.5}},
            {{"cod_cli", 1}, {"nom_cli", "ANA; \"X\""}, {"cid_cli", "CURITIBA"}, {"lcm_cli", 10}},
            {{"cod_cli", 2}, {"nom_cli", "=CAFÉ € BAR 😀"}, {"ani_cli", QDate(2001, 12, 31)}, {"lcm_cli", 0.1}},
            {{"cod_cli", 4}, {"nom_cli", "  "}, {"lcm_cli", -2.25}},
        });
        // Every client field is exported, more than five of them, so each kind of column passes
        // through both engines.
        const QList<CsvExport::Field> fields = CsvExport::clientFields(co.inst.tabelasDir());
        QVERIFY(fields.size() > 5);
        const QString onFiles = co.inst.root() + QStringLiteral("arquivos.csv");
        QCOMPARE(CsvExport::write(co.dir(), fields, QLatin1Char(';'), onFiles).status, CsvExport::Status::Written);

        PgFixture server;
        QVERIFY(server.open());
        const QString root = QDir::cleanPath(co.inst.dataRoot());
        // The company folder relative to the data root, the form copyTable takes to name the
        // table's place on the server.
        const QString folder = QDir(root).relativeFilePath(co.dir());
        PG_TRY(server.copyTable(co.dir(), QStringLiteral("TbCli"), folder);)
        // From here the clients are on the server only.
        const QString file = TableFile::path(co.dir(), QStringLiteral("TbCli"));
        // Renaming the table file ensures that anything read after mounting can only come from the
        // server.
        QVERIFY(QFile::rename(file, file + QStringLiteral(".fora")));
        // A DbError is caught into the result below, so unmount always runs before any QVERIFY can
        // return early and leave the engine mounted for later tests.
        PgEngine::mount(root, server.address);
        const QString onServer = co.inst.root() + QStringLiteral("servidor.csv");
        CsvExport::Result result;
        qint64 count = 0;
        try {
            count = CsvExport::clientCount(co.dir());
            result = CsvExport::write(co.dir(), fields, QLatin1Char(';'), onServer);
        } catch (const DbError &error) {
            result.error = error.message();
            result.status = CsvExport::Status::WriteFailed;
        }
        StorageEngine::unmount(root);
        QVERIFY2(result.status == CsvExport::Status::Written, qPrintable(result.error));
        QCOMPARE(count, 4);
        QCOMPARE(result.clients, 4);
        // Both the count and the exact bytes must match the files' export.
        QCOMPARE(bytes(onServer), bytes(onFiles));
    }

    void valuesHoldingTheSeparatorReadBackWhole()
    {
        Company co;
        QVERIFY(co.start());
        // The values include a comma, a quote with a semicolon, CR LF, Windows-1252 characters
        // outside Latin-1, and a mix of all of these.
        const QStringList streets{QStringLiteral("RUA X, 10"), QStringLiteral("AV \"B\"; FUNDOS"), QStringLiteral("RUA 1\r\nBLOCO 2"),
                                  QStringLiteral("AV. SÃO JOÃO, 5 – “FUNDOS”"), QStringLiteral("PRAÇA DA SÉ\r\nAPTO \"2\"; BLOCO B")};
        int code = 0;
        for (const QString &s : streets)
            co.add({{{"cod_cli", ++code}, {"nom_cli", "N"}, {"end_cli", s}}});
        // The same output path is rewritten for each separator.
        for (const char sep : {';', ','}) {
            const QString out = co.inst.root() + QStringLiteral("sep.csv");
            QCOMPARE(CsvExport::write(co.dir(), co.fields({"end_cli", "nom_cli"}), QLatin1Char(sep), out).status,
                     CsvExport::Status::Written);
            // The file is decoded back from Windows-1252 and parsed. Record 0 is the title line,
            // which is why the sizes and indexes are offset by one.
            const QList<QStringList> records = readCsv(Cp1252::decode(bytes(out)), QLatin1Char(sep));
            QCOMPARE(records.size(), streets.size() + 1);
            for (int i = 0; i < streets.size(); ++i)
                QCOMPARE(records[i + 1], (QStringList{streets[i], QStringLiteral("N"), QString()}));
        }
    }

    // What the table holds, however it holds it, is written as its cell:
    // plain ASCII, other text, a number in a text column, nothing.
    void storedValuesAreWrittenAsTheirCells()
    {
        // Rows are inserted straight through SQL, bypassing Table, so cells can hold any type or
        // text the table file itself allows.
        REMETIX_FILES_ONLY("any stored form a table file may hold, written by hand through SQLite");
        const struct
        {
            QVariant stored;
            QByteArray written;
        } cases[] = {
            {QStringLiteral("  ANA  "), "ANA"},
            {QStringLiteral("A\x1b" "B\x7f"), "AB"},
            {QStringLiteral("'=1"), "\"''=1\""},
            {QStringLiteral("BAR \"X\";1"), "\"BAR \"\"X\"\";1\""},
            {QString::fromUtf8("JOSÉ\u00a0\u3000"), "JOS\xc9"},
            {QString::fromUtf8("\u00a0-AÇÃO"), "\"'-A\xc7\xc3O\""},
            {QString::fromUtf8("CAFÉ; \"€\"\r\n"), "\"CAF\xc9; \"\"\x80\"\"\""},
            {QString::fromUtf8("\u0085É\u009b\x1b"), "\xc9"},
            {QString::fromUtf8("😀 Ω"), "?? ?"},
            {qlonglong(42), "42"},
            {-1.5, "\"'-1.5\""},
            {QVariant(QMetaType(QMetaType::QString)), ""},
        };
        Company co;
        QVERIFY(co.start());
        // The expected bytes are built alongside the inserts, one line per case in code order
        // after the title line.
        QByteArray expected = "C\xf3""digo;Nome;\r\n";
        {
            SqlConnection db(TableFile::path(co.dir(), QStringLiteral("TbCli")));
            db.begin();
            QSqlQuery q = db.prepare(QStringLiteral("INSERT INTO \"TbCli\" (cod_cli, nom_cli) VALUES (?, ?)"));
            int code = 0;
            for (const auto &c : cases) {
                db.run(q, {++code, c.stored});
                expected += QByteArray::number(code) + ';' + c.written + ";\r\n";
            }
            // The statement is finished and committed, and the connection closes at the end of
            // this block, before the export opens the same file.
            q.finish();
            db.commit();
        }
        const QString out = co.inst.root() + QStringLiteral("valores.csv");
        QCOMPARE(CsvExport::write(co.dir(), co.fields({"cod_cli", "nom_cli"}), QLatin1Char(';'), out).status, CsvExport::Status::Written);
        QCOMPARE(bytes(out), expected);
    }

    // A client table that cannot be read to its end (a damaged page of the
    // file; on the server the reading connection cut midway) is an error,
    // never a shorter file reported as written.
    void aReadFailureMidwayIsNoSuccess()
    {
        Company co;
        QVERIFY(co.start());
        // On the server the rows still to come must outgrow what the
        // connection holds in transit, so the server is still sending them
        // when the reader is cut: wide rows, and more of them.
        const bool server = TestEngine::server();
        // On the server, 100-character values in several columns and 8000 rows keep the server
        // still sending when the reader is cut. The file engine needs neither.
        const QString wide = server ? QString(100, QLatin1Char('W')) : QStringLiteral("N");
        {
            const auto clients = TableSession::open(co.dir(), {QStringLiteral("TbCli")});
            clients->beginWrite();
            for (int i = 1; i <= (server ? 8000 : 3000); ++i) {
                TableSession::Values row{{QStringLiteral("cod_cli"), i},
                                         {QStringLiteral("nom_cli"), wide.left(60)},
                                         {QStringLiteral("end_cli"),
                                          QStringLiteral("RUA MARCA%1 COM UM TEXTO COMPRIDO").arg(i, 5, 10, QLatin1Char('0'))}};
                if (server)
                    row << std::pair{QStringLiteral("cid_cli"), QVariant(wide)} << std::pair{QStringLiteral("edr_cli"), QVariant(wide)};
                clients->insert(QStringLiteral("TbCli"), row);
            }
            clients->commit();
        }
        std::unique_ptr<PgConnection> other;
        CsvExport::Progress cut;
        if (TestEngine::server()) {
            // Another session ends the export's reader between two batches.
            other = std::make_unique<PgConnection>(co.inst.serverAddress());
            // When progress reaches the first progressEvery rows, a second session terminates
            // every other active backend of the database, which includes the export's reader. The
            // callback returns true, so only the cut can stop the export.
            cut = [&](qint64 done, qint64) {
                if (done == CsvExport::progressEvery)
                    other->exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                               "WHERE datname = current_database() AND pid <> pg_backend_pid() "
                                               "AND state = 'active'"));
                return true;
            };
        } else {
            // end_cli has no index: the marker's page is a leaf of the table.
            QFile file(TableFile::path(co.dir(), QStringLiteral("TbCli")));
            QVERIFY(file.open(QIODevice::ReadWrite));
            QByteArray all = file.readAll();
            const qsizetype at = all.indexOf("MARCA02000");
            QVERIFY(at > 0);
            // The SQLite header stores the page size big-endian in bytes 16 and 17. Rounding the
            // marker's offset down gives its page start: an offset of 81000 with 4096-byte pages
            // gives 77824. The page's first byte is its type flag, and overwriting it makes
            // reading that page fail partway through the table.
            const int pageSize = (uchar(all.at(16)) << 8) | uchar(all.at(17));
            QVERIFY(file.seek(at / pageSize * pageSize));
            QCOMPARE(file.write(QByteArray(1, '\x7f')), 1); // not a page type
        }
        const QString out = co.inst.root() + QStringLiteral("lida.csv");
        bool thrown = false;
        try {
            CsvExport::write(co.dir(), server ? co.fields({"nom_cli", "cid_cli", "edr_cli"}) : co.fields({"nom_cli"}), QLatin1Char(';'), out, cut);
        } catch (const DbError &) {
            thrown = true;
        }
        // A read failure must surface as an exception, and no output file may be left under the
        // chosen name.
        QVERIFY(thrown);
        QVERIFY(!QFile::exists(out));
    }

    // A full disk (a file size limit here) or a cancel: no file under the
    // chosen name, and an older one of that name kept as it was.
    void aFailedOrCancelledExportLeavesNoPartOfTheFile()
    {
        Company co;
        QVERIFY(co.start());
        {
            const auto clients = TableSession::open(co.dir(), {QStringLiteral("TbCli")});
            clients->beginWrite();
            // 5000 names of about 44 bytes per line come to roughly 220 KB, well over the 64 KiB
            // limit set below.
            for (int i = 1; i <= 5000; ++i)
                clients->insert(QStringLiteral("TbCli"), {{QStringLiteral("cod_cli"), i},
                                                          {QStringLiteral("nom_cli"),
                                                           QStringLiteral("CLIENTE NUMERO %1 COM UM NOME BEM COMPRIDO").arg(i)}});
            clients->commit();
        }
        const QString out = co.inst.root() + QStringLiteral("saida.csv");
        const QString fresh = co.inst.root() + QStringLiteral("nova.csv");
        {
            QFile old(out);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("antigo\r\n");
        }
        const auto fields = co.fields({"nom_cli"});

        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing
        // the test process.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &small);
        // Both exports run under the limit: one replaces an existing file and one creates a new
        // name.
        const auto full = CsvExport::write(co.dir(), fields, QLatin1Char(';'), out);
        const auto fullFresh = CsvExport::write(co.dir(), fields, QLatin1Char(';'), fresh);
        // The limit is restored right away, so the cancel test below and later tests write
        // normally.
        setrlimit(RLIMIT_FSIZE, &saved);
        QCOMPARE(full.status, CsvExport::Status::WriteFailed);
        // The message names the chosen path and states the size limit as its cause.
        QCOMPARE(full.error, QString::fromUtf8("Não foi possível gravar %1: arquivo maior que o limite permitido").arg(out));
        QCOMPARE(fullFresh.status, CsvExport::Status::WriteFailed);
        QCOMPARE(bytes(out), QByteArray("antigo\r\n"));
        QVERIFY(!QFile::exists(fresh));

        qint64 lastDone = 0, lastTotal = 0;
        // Returning false cancels the export. The callback stops at its first call with 2000 rows
        // done, and the total shows all 5000 were counted beforehand.
        const auto cancelled = CsvExport::write(co.dir(), fields, QLatin1Char(';'), fresh, [&](qint64 done, qint64 total) {
            lastDone = done;
            lastTotal = total;
            return done < 2000;
        });
        QCOMPARE(cancelled.status, CsvExport::Status::Cancelled);
        QCOMPARE(lastDone, 2000);
        QCOMPARE(lastTotal, 5000);
        QVERIFY(!QFile::exists(fresh));
        // Hidden files are listed too, so a leftover hidden temporary file would also be caught.
        // Only the older saida.csv may remain.
        const QStringList left = QDir(co.inst.root()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{QStringLiteral("saida.csv")});
    }
};

REMETIX_TEST(CsvExportTest)
#include "CsvExportTest.moc"
