#include "LabelTestSupport.h"

#include "core/BackupMarker.h"
#include "labels/LabelJob.h"
#include "labels/LabelLog.h"
#include "labels/LabelModel.h"
#include "labels/LabelSnapshot.h"
#include "storage/Query.h"
#include "storage/SortKey.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "printing/TPrintFast.h"
#include "storage/Table.h"
#include "testsupport/CliRun.h"
#include "testsupport/MasterLogin.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TestEngine.h"
#include "testsupport/TestMain.h"
#include "testsupport/TestMarkers.h"
#include "testsupport/TestTables.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The demo installation (200 clients in company 001) with MASTER logged in
// and the company open, as the selection window finds it.
class DemoCompany
{
public:
    bool start()
    {
        if (runCli({QStringLiteral("--exe-dir"), inst.exeDir(), QStringLiteral("init"), QStringLiteral("--demo"),
                    QStringLiteral("--data-root"), inst.dataRoot()})
                .exitCode
            != 0)
            return false;
        global = loginMaster(inst);
        if (!global)
            return false;
        SessionValues &s = Session::values();
        s.CompanyCode = s.CentralCode = 1;
        s.CompanyDir = s.CentralDir = dir();
        setLocking(false);
        return true;
    }
    ~DemoCompany()
    {
        global.reset();
        Session::reset();
    }
    QString dir() const { return inst.tabelasDir() + QStringLiteral("001/"); }
    QString printer() const { return inst.dataRoot() + QStringLiteral("impressora.prn"); }
    LabelModel model(const QString &name = QStringLiteral("ETIQUETA 3 COLUNAS")) const
    {
        Table t;
        t.setDirectory(inst.tabelasDir());
        t.setTableName(QStringLiteral("Tbetq"));
        t.open();
        return t.locate(QStringLiteral("nom_etq"), {name}) ? LabelModel::fromTable(t) : LabelModel();
    }
    void setLocking(bool on) const
    {
        writeLockingConfig(inst, on);
        Session::values().LockingActive = on;
    }
    // Another computer: remetix-cli saves one client through the register's rules.
    CliRun saveClient(const QString &name) const
    {
        const QString csv = inst.root() + QStringLiteral("novo.csv");
        QFile f(csv);
        if (f.open(QIODevice::WriteOnly))
            f.write("nom_cli;cid_cli\r\n" + name.toUtf8() + ";CURITIBA\r\n");
        f.close();
        return cli({QStringLiteral("import-clients"), QStringLiteral("--company"), QStringLiteral("001"), csv});
    }
    // Clients of city ZZCIDADE, one a name, saved by another process.
    bool importNames(const QStringList &names) const
    {
        const QString csv = inst.root() + QStringLiteral("nomes.csv");
        QFile f(csv);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        f.write("nom_cli;cid_cli\r\n");
        for (const QString &name : names)
            f.write(name.toUtf8() + ";ZZCIDADE\r\n");
        f.close();
        return cli({QStringLiteral("import-clients"), QStringLiteral("--company"), QStringLiteral("001"), csv}).exitCode == 0;
    }
    // remetix-cli labels over the clients of ZZCIDADE.
    CliRun labelsInCity(const QStringList &filters) const
    {
        return cli(QStringList{QStringLiteral("labels"), QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                               QStringLiteral("ETIQUETA 1 COLUNA"), QStringLiteral("--no-page-wait"), QStringLiteral("--city"),
                               QStringLiteral("ZZCIDADE")}
                   + filters);
    }
    // The keys of the printed lines that are one of keys, in the order
    // printed (the printer gets the names without accents).
    QStringList printedNames(const QStringList &keys) const
    {
        QStringList printed;
        for (const QByteArray &line : this->printed().split('\n'))
            if (const QString key = SortKey::of(QString::fromLatin1(line).trimmed()); keys.contains(key))
                printed << key;
        return printed;
    }
    CliRun cli(const QStringList &arguments) const
    {
        return runCli(QStringList{QStringLiteral("--exe-dir"), inst.exeDir()} + arguments);
    }
    // A job over every client into the printer file, with no page waits.
    std::unique_ptr<LabelJob> job(const LabelSelection &selection = {}) const
    {
        auto job = std::make_unique<LabelJob>(selection, model(), dir(), dir());
        const QString address = printer();
        job->setup = [address](TPrintFast &pf) {
            pf.setPrinterName(pfEpson9pinos);
            pf.setPrinterAdr(address);
            return true;
        };
        job->pageWait = false;
        return job;
    }
    QByteArray printed() const
    {
        QFile f(printer());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<nada>");
    }

    TempInstallation inst;
    std::unique_ptr<TTabPadroes> global;
};

// The files this process holds open below folder, as "path mode" (a file
// that lost its name shows as "path (deleted)").
QStringList openFilesBelow(const QString &folder)
{
    QStringList found;
    const QByteArray prefix = QFile::encodeName(QDir(folder).absolutePath()) + '/';
    for (int fd = 0; fd < 4096; ++fd) {
        const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
        char target[4096];
        const ssize_t size = ::readlink(link.constData(), target, sizeof target - 1);
        struct stat info;
        if (size <= 0 || !QByteArray(target, size).startsWith(prefix) || ::stat(link.constData(), &info) != 0)
            continue;
        found << QStringLiteral("%1 %2").arg(QString::fromLocal8Bit(target, size).mid(prefix.size())).arg(info.st_mode & 0777, 0, 8);
    }
    return found;
}

QStringList filesIn(const QString &folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden); }

} // namespace

// The label job around the run: the selection taken before anything is
// printed, the same rules for the window and the command line.
class LabelJobTest : public QObject
{
    Q_OBJECT
private slots:
    // A paused run holds nothing of the client tables: another computer
    // saves a client meanwhile, locking on and off. The clients wait in a
    // scratch file of the private folder that only this user can read and
    // that has no name, so nothing is left there afterwards.
    void aPausedRunLetsOthersSaveClients()
    {
        DemoCompany d;
        QVERIFY(d.start());
        const QString scratch = LabelSnapshot::privateFolder();
        int added = 0;
        for (const bool locking : {false, true}) {
            d.setLocking(locking);
            const std::unique_ptr<LabelJob> job = d.job();
            CliRun peer;
            QStringList heldWhilePaused;
            job->started = [&](LabelPrintStep &step) {
                LabelRun &run = static_cast<LabelTextStep &>(step).run();
                run.onProgress = [&run](int percent) {
                    if (percent > 0 && percent < 100)
                        run.setPaused(true);
                };
                run.whilePaused = [&] {
                    run.onProgress = nullptr;
                    heldWhilePaused = openFilesBelow(scratch);
                    peer = d.saveClient(QStringLiteral("CLIENTE DO OUTRO COMPUTADOR"));
                    run.setPaused(false);
                };
            };
            QCOMPARE(job->run(), LabelJob::Result::Printed);
            QVERIFY2(peer.exitCode == 0 && peer.out.contains(QStringLiteral("1 clientes importados")), qPrintable(peer.out + peer.err));
            // The run prints what it took; the new client is the next run's.
            QCOMPARE(job->labels(), 200 + added);
            ++added;
            QCOMPARE(heldWhilePaused.size(), 1);
            QVERIFY2(heldWhilePaused.first().endsWith(QStringLiteral(" (deleted) 600")), qPrintable(heldWhilePaused.first()));
            QCOMPARE(openFilesBelow(scratch), QStringList());
            QCOMPARE(filesIn(scratch), QStringList());
        }
    }

    // The progress total and the labels are the rows taken: clients added,
    // or tables gone, once the selection is taken change nothing of the run.
    void theRunPrintsWhatWasTaken_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::newRow("a client added") << "add";
        QTest::newRow("the client tables gone") << "remove";
    }
    void theRunPrintsWhatWasTaken()
    {
        QFETCH(QString, meanwhile);
        DemoCompany d;
        QVERIFY(d.start());
        QCOMPARE(d.job()->run(), LabelJob::Result::Printed);
        const QByteArray alone = d.printed();
        const std::unique_ptr<LabelJob> job = d.job();
        QList<int> progress;
        const QStringList tables{QStringLiteral("TbCli"), QStringLiteral("TbCli2")};
        job->started = [&](LabelPrintStep &step) {
            LabelRun &run = static_cast<LabelTextStep &>(step).run();
            run.onProgress = [&progress](int percent) { progress << percent; };
            if (meanwhile == QLatin1String("add")) {
                QCOMPARE(d.saveClient(QStringLiteral("AAA PRIMEIRO")).exitCode, 0);
            } else {
                for (const QString &table : tables)
                    QVERIFY(TestTables::rename(d.dir(), table, table + QStringLiteral("Fora")));
            }
        };
        QCOMPARE(job->run(), LabelJob::Result::Printed);
        QCOMPARE(job->labels(), 200);
        QCOMPARE(progress.last(), 100);
        QCOMPARE(d.printed(), alone);
    }

    // The snapshot gives back each field as the query reads it, whatever
    // the bytes stored: accents, characters beyond 16 bits, broken UTF-8 and
    // a leading byte order mark, nulls and numbers, a text larger than the
    // snapshot's blocks, and a short plain text after longer or accented ones
    // in the one client the run reads into.
    void theSnapshotKeepsEveryTextAsTheQueryReadsIt()
    {
        // The server keeps one type to a column and only valid UTF-8: there
        // the number is its text, and the broken bytes are the text the files'
        // query reads from them.
        const bool server = TestEngine::server();
        const QStringList fields{QStringLiteral("'JOSÉ DA CONCEIÇÃO'"), QStringLiteral("'RUA 😀 X'"),
                                 server ? QStringLiteral("'A\uFFFD(\uFFFD'") : QStringLiteral("CAST(X'41C328E282' AS TEXT)"),
                                 server ? QStringLiteral("'\uFEFFA'") : QStringLiteral("CAST(X'EFBBBF41' AS TEXT)"),
                                 QStringLiteral("NULL"), server ? QStringLiteral("CAST(12 AS TEXT)") : QStringLiteral("12"), QStringLiteral("''"),
                                 server ? QStringLiteral("repeat('0', 300001)") : QStringLiteral("substr(hex(zeroblob(200000)), 1, 300001)"),
                                 QStringLiteral("'A'")};
        QStringList rows;
        // Each row moves the fields one place, so every field gets every kind.
        for (int r = 0; r < fields.size(); ++r) {
            QStringList row{QString::number(r)};
            for (int f = 0; f < fields.size(); ++f)
                row << fields.at((f + r) % fields.size());
            rows << QStringLiteral("SELECT ") + row.join(QStringLiteral(", "));
        }
        LabelTestDir dir;
        Query query;
        query.setDirectory(dir.path());
        query.setSql(rows.join(QStringLiteral(" UNION ALL ")) + QStringLiteral(" ORDER BY 1"));
        QList<QStringList> expected;
        for (query.open(); !query.eof(); query.next()) {
            QStringList texts;
            for (int f = 1; f <= fields.size(); ++f)
                texts << query.text(f);
            expected << texts;
        }
        QVERIFY(expected.at(0).at(2).contains(QChar::ReplacementCharacter));
        query.open();
        LabelSnapshot snapshot(dir.path(QStringLiteral("scratch")));
        QVERIFY(snapshot.take(query));
        QCOMPARE(snapshot.count(), fields.size());
        LabelClient c;
        for (const QStringList &texts : expected) {
            QVERIFY(snapshot.next(&c));
            const QStringList got{c.nom_cli, c.end_cli, c.num_cli, c.com_cli, c.cid_cli, c.uf_cli, c.cep_cli, c.con_cli, c.bai_cli};
            QCOMPARE(got, texts);
        }
        QVERIFY(!snapshot.next(&c));
        QVERIFY(!snapshot.failed());
    }

    // A selection that cannot be taken whole sends nothing to the printer
    // and writes no log entry.
    void aSelectionNotTakenPrintsNothing()
    {
        DemoCompany d;
        QVERIFY(d.start());
        const QString log = LabelLog::read(d.dir());
        const std::unique_ptr<LabelJob> job = d.job();
        // The scratch file's folder cannot be made below a plain file.
        QFile plain(d.inst.root() + QStringLiteral("arquivo"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        job->scratchFolder = plain.fileName() + QStringLiteral("/Temp");
        bool started = false;
        job->started = [&](LabelPrintStep &) { started = true; };
        ScriptedMessages boxes;
        QCOMPARE(job->run(), LabelJob::Result::Failed);
        QVERIFY(!started);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().first().startsWith(QStringLiteral("Não foi possível preparar a impressão das etiquetas:\r\n")));
        QVERIFY(!QFile::exists(d.printer()));
        QCOMPARE(LabelLog::read(d.dir()), log);
    }

    // The alphabetical run reads names as people do: accents and case aside,
    // then the text itself. The names come from another process (an import).
    void alphabeticalOrderIgnoresAccents()
    {
        DemoCompany d;
        QVERIFY(d.start());
        const QStringList ordered{"9 IRMÃOS", "ANA", "ÂNGELA", "ANTÔNIA", "CAIO", "CÍCERO", "CONCEIÇÃO", "ÊNIO", "JOAO", "JOÃO", "ZULEIDE"};
        QStringList shuffled;
        for (const int i : {10, 6, 2, 9, 0, 4, 8, 1, 7, 3, 5})
            shuffled << ordered.at(i);
        QVERIFY(d.importNames(shuffled));
        const CliRun run = d.labelsInCity({QStringLiteral("--order"), QStringLiteral("alfabetica")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QStringList expected;
        for (const QString &name : ordered)
            expected << SortKey::of(name);
        QCOMPARE(d.printedNames(expected), expected);
    }

    // By CEP: the CEP, then the name as people read it; the copies print
    // side by side and count in the summary; the log names the order.
    void cepOrderThenNameWithCopies()
    {
        DemoCompany d;
        QVERIFY(d.start());
        const QString csv = d.inst.root() + QStringLiteral("ceps.csv");
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("nom_cli;cid_cli;cep_cli\r\n"
                "BRUNO;ZZCIDADE;80000-100\r\nÂNGELA;ZZCIDADE;01310-000\r\nANA;ZZCIDADE;80000-100\r\n"
                "ZULEIDE;ZZCIDADE;\r\nANTÔNIA;ZZCIDADE;01310-000\r\nANA;ZZCIDADE;01310-000\r\n");
        f.close();
        QCOMPARE(d.cli({QStringLiteral("import-clients"), QStringLiteral("--company"), QStringLiteral("001"), csv}).exitCode, 0);
        const CliRun run = d.labelsInCity({QStringLiteral("--order"), QStringLiteral("cep"), QStringLiteral("--copies"), QStringLiteral("2")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY2(run.out.startsWith(QStringLiteral("12 etiquetas, ")), qPrintable(run.out));
        QStringList expected;
        for (const char *name : {"ZULEIDE", "ANA", "ANGELA", "ANTONIA", "ANA", "BRUNO"})
            expected << QString::fromLatin1(name) << QString::fromLatin1(name);
        QCOMPARE(d.printedNames({"ZULEIDE", "ANA", "ANGELA", "ANTONIA", "BRUNO"}), expected);
        QVERIFY(LabelLog::read(d.dir()).endsWith(QStringLiteral("CIDADE: ZZCIDADE\r\nORDEM: CEP\r\n\r\n")));
        // A start or a count of copies that is no whole number of 1..9999 stops the run before the log.
        const QString log = LabelLog::read(d.dir());
        const CliRun refused = d.labelsInCity({QStringLiteral("--copies"), QStringLiteral("0")});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("\"Cópias\" deve ser um número inteiro de 1 a 9999.")), qPrintable(refused.err));
        QCOMPARE(LabelLog::read(d.dir()), log);
    }

    // The name filter compares beginnings as people read them: "jose"
    // (upper-cased as the box does) selects JOSÉ and José, not JOAO, nor a
    // name that holds JOSÉ further on.
    void theNameFilterIgnoresAccentsAndCase()
    {
        DemoCompany d;
        QVERIFY(d.start());
        const QStringList names{"JOSÉ SILVA", "José Souza", "JOSEFA", "JOAO", "ZÉ JOSÉ", "JÓS"};
        QVERIFY(d.importNames(names));
        QStringList keys;
        for (const QString &name : names)
            keys << SortKey::of(name);
        const QList<std::pair<QString, QStringList>> cases{{"", {"JOAO", "JOS", "JOSE SILVA", "JOSE SOUZA", "JOSEFA", "ZE JOSE"}},
                                                            {"jose", {"JOSE SILVA", "JOSE SOUZA", "JOSEFA"}},
                                                            {QString::fromUtf8("JOSÉ S"), {"JOSE SILVA", "JOSE SOUZA"}},
                                                            {QString::fromUtf8("jós"), {"JOS", "JOSE SILVA", "JOSE SOUZA", "JOSEFA"}}};
        for (const auto &[typed, selected] : cases) {
            const CliRun run = d.labelsInCity({QStringLiteral("--name"), typed, QStringLiteral("--order"), QStringLiteral("alfabetica")});
            QVERIFY2(run.exitCode == 0, qPrintable(run.err));
            const QStringList printed = d.printedNames(keys);
            QVERIFY2(printed == selected, qPrintable(typed + QStringLiteral(": ") + printed.join(QLatin1Char('|'))));
        }
    }

    // remetix-cli labels keeps the window's rules: its text filters as the
    // boxes hold them (capitals, the box's length), no run while a backup
    // copies the company or the global files, and & printed as "e".
    void theCommandLineFollowsTheWindowsRules()
    {
        DemoCompany d;
        QVERIFY(d.start());
        QCOMPARE(d.saveClient(QStringLiteral("JOÃO & CIA")).exitCode, 0);
        const QStringList common{QStringLiteral("labels"), QStringLiteral("--company"), QStringLiteral("001"), QStringLiteral("--model"),
                                 QStringLiteral("ETIQUETA 1 COLUNA"), QStringLiteral("--no-page-wait")};
        const auto labels = [&](const QStringList &filters) { return d.cli(common + filters); };

        const CliRun upper = labels({QStringLiteral("--name"), QStringLiteral("ANA")});
        QCOMPARE(upper.exitCode, 0);
        const QByteArray byUpper = d.printed();
        const CliRun lower = labels({QStringLiteral("--name"), QStringLiteral("ana"), QStringLiteral("--uf"), QStringLiteral("ce")});
        QVERIFY2(lower.exitCode == 0, qPrintable(lower.err));
        QVERIFY(byUpper.contains("ANA ") && d.printed().contains("ANA ") && d.printed().size() < byUpper.size());
        const CliRun again = labels({QStringLiteral("--name"), QStringLiteral("ana")});
        QCOMPARE(again.out, upper.out);
        QCOMPARE(d.printed(), byUpper);
        // A state typed longer than its box of two is cut as the box cuts it.
        QCOMPARE(labels({QStringLiteral("--name"), QStringLiteral("ana"), QStringLiteral("--uf"), QStringLiteral("ce ceara")}).out, lower.out);

        QVERIFY(labels({QStringLiteral("--name"), QStringLiteral("joão &")}).exitCode == 0);
        QVERIFY2(d.printed().contains("JOAO e CIA") && !d.printed().contains("JOAO & CIA"), d.printed().constData());

        for (const QString &marker : {d.dir() + QStringLiteral("Trava.bkp"), d.inst.tabelasDir() + QStringLiteral("Trava.bkp")}) {
            auto backup = std::make_unique<BackupMarker::Hold>();
            QCOMPARE(backup->claim(marker), BackupMarker::Hold::Result::Created);
            QFile::remove(d.printer());
            const QString log = LabelLog::read(d.dir());
            const CliRun refused = labels({});
            backup.reset();
            QCOMPARE(refused.exitCode, 1);
            QVERIFY2(refused.err.contains(QStringLiteral("Backup está sendo processado. Acesso não disponível!")), qPrintable(refused.err));
            QCOMPARE(LabelLog::read(d.dir()), log);
            QVERIFY(!QFile::exists(d.printer()));
        }
        // The marker of a backup that was killed blocks nobody: it goes, and the run with it.
        const QString stale = d.dir() + QStringLiteral("Trava.bkp");
        QVERIFY(TestMarkers::leaveStale(stale));
        const CliRun run = labels({});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.err.contains(QStringLiteral("backup/restauração interrompido foi removido")), qPrintable(run.err));
        QCOMPARE(BackupMarker::state(stale), BackupMarker::State::Absent);
    }
};

REMETIX_TEST(LabelJobTest)

#include "LabelJobTest.moc"
