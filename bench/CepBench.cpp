/*
 * Measures the postal-code import. It writes synthetic address files for 27 states in an
 * '@'-separated layout and runs PostalImport on a quarter-size set, then, timed, on the full set.
 * That time is compared with plain SQLite inserts of the same rows into a table built from the
 * same definition, and peak memory is read between stages. It then opens the imported table
 * ordered by Uf;Cid;Desc and times findNearest for every prefix of state, city and street, as
 * typed keystrokes, against a 20 ms limit. Every generator is indexed by row number, so each run
 * sees the same rows.
 */
#include "CepBench.h"

#include "BenchSupport.h"

#include "core/InstallationBuilder.h"
#include "core/StructureBuilder.h"
#include "postal/PostalImport.h"
#include "storage/FieldCodec.h"
#include "storage/SqlText.h"
#include "storage/Table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace CepBench {

namespace {

// 27 state codes; a locality's state is its number divided by kLocalitiesPerState, so localities 0
// to 199 belong to the first.
const char *const kStates[] = {"AC", "AL", "AM", "AP", "BA", "CE", "DF", "ES", "GO", "MA", "MG", "MS", "MT", "PA",
                               "PB", "PE", "PI", "PR", "RJ", "RN", "RO", "RR", "RS", "SC", "SE", "SP", "TO"};
constexpr int kStateCount = int(std::size(kStates));
// 5400 localities and 54000 districts in all, whatever the row count.
constexpr int kLocalitiesPerState = 200;
constexpr int kDistrictsPerLocality = 10;
// Some syllables hold bytes above 127, so generated names are not plain ASCII and are read back
// with fromLatin1.
const char *const kSyllables[] = {"BA", "CA", "DO", "FE", "GU", "LI", "MA", "NO", "PE", "RA", "SO", "TU", "VI", "XA",
                                  "ZE", "JO", "QUI", "LHA", "NHA", "\xC7\xC3O", "T\xC9", "R\xC1", "MI", "CO"};
const char *const kTypes[] = {"Rua", "Avenida", "Travessa", "Alameda", "Pra\xE7" "a", "Estrada"};

// The same words for the same number, in cp1252.
QByteArray word(quint64 n, int syllables)
{
    QByteArray out;
    for (int i = 0; i < syllables; ++i) {
        // Each syllable takes one 64-bit linear congruential step on n and uses its bits from 33
        // up, modulo the 24 syllables; the result depends only on n and the count, so generate and
        // the lookups rebuild identical names.
        n = n * 6364136223846793005ULL + 1442695040888963407ULL;
        out += kSyllables[(n >> 33) % std::size(kSyllables)];
    }
    return out;
}

struct Street
{
    int locality; // 0-based over all states
    // Also 0-based over all localities: locality * 10 plus 0 to 9.
    int district;
    QByteArray name;
    QByteArray type;
    QByteArray cep;
};

Street street(qint64 i)
{
    // Rows cycle through all 5400 localities. Example: i = 7 gives locality 7 and district 7 * 10
    // + (7 / 7) % 10 = 71.
    const int locality = int(i % (kStateCount * kLocalitiesPerState));
    const int district = locality * kDistrictsPerLocality + int((i / 7) % kDistrictsPerLocality);
    // The name draws on i and on i * 31 + 7; the CEP is 10000000 + (i * 89 mod 89999999), always
    // eight digits, e.g. "10000000" for i = 0.
    return {locality, district, word(quint64(i), 2) + ' ' + word(quint64(i) * 31 + 7, 3),
            kTypes[i % std::size(kTypes)], QByteArray::number(10000000 + i * 89 % 89999999).rightJustified(8, '0')};
}

const char *stateOf(int locality) { return kStates[locality / kLocalitiesPerState]; }
// Offsets 900000 here and 5000000 for districts seed these names away from the low street indexes.
QByteArray localityName(int locality) { return word(quint64(locality) + 900000, 3); }

void generate(const QString &dir, qint64 rows)
{
    QDir().mkpath(dir);
    QFile localities(dir + QStringLiteral("/LOG_LOCALIDADE.TXT"));
    localities.open(QIODevice::WriteOnly);
    localities.write("LOC_NU@UFE_SG@LOC_NO@CEP@LOC_IN_SIT@LOC_IN_TIPO_LOC@LOC_NU_SUB@LOC_NO_ABREV@MUN_NU\r\n");
    QFile districts(dir + QStringLiteral("/LOG_BAIRRO.TXT"));
    districts.open(QIODevice::WriteOnly);
    // One locality line and ten district lines per locality; the 1-based numbers written here are
    // the ones the street lines refer to.
    for (int l = 0; l < kStateCount * kLocalitiesPerState; ++l) {
        // One locality in ten has a single code and no streets of its own.
        const bool single = l % 10 == 9;
        // A single-code locality carries its own CEP, 80000000 + l, and flag 0; the others leave
        // that field empty with flag 1.
        localities.write(QByteArray::number(l + 1) + '@' + stateOf(l) + '@' + localityName(l) + '@'
                         + (single ? QByteArray::number(80000000 + l) : QByteArray()) + '@' + (single ? "0" : "1")
                         + "@M@@@\r\n");
        for (int d = 0; d < kDistrictsPerLocality; ++d) {
            const int code = l * kDistrictsPerLocality + d;
            districts.write(QByteArray::number(code + 1) + '@' + stateOf(l) + '@' + QByteArray::number(l + 1) + '@'
                            + word(quint64(code) + 5000000, 3) + "@\r\n");
        }
    }
    // One street file per state, opened in kStates order so locality / kLocalitiesPerState indexes
    // it; they close when the vector is destroyed.
    std::vector<std::unique_ptr<QFile>> files;
    for (const char *uf : kStates) {
        files.push_back(std::make_unique<QFile>(dir + QStringLiteral("/LOG_LOGRADOURO_%1.TXT").arg(QLatin1String(uf))));
        files.back()->open(QIODevice::WriteOnly);
    }
    for (qint64 i = 0; i < rows; ++i) {
        const Street s = street(i);
        files[std::size_t(s.locality / kLocalitiesPerState)]->write(
            QByteArray::number(i + 1) + '@' + stateOf(s.locality) + '@' + QByteArray::number(s.locality + 1) + '@'
            + QByteArray::number(s.district + 1) + "@@" + s.name + "@@" + s.cep + '@' + s.type + "@S@\r\n");
    }
}

// The same rows as plain inserts into a table of the same structure, its
// indexes made first, in one transaction.
double straightInsert(const QString &file, const TableDef &def, qint64 rows)
{
    // Removed first so each run starts from an empty file.
    QFile::remove(file);
    sqlite3 *db = nullptr;
    sqlite3_open(QFile::encodeName(file).constData(), &db);
    QStringList columns;
    for (const FieldDef &f : def.fields)
        columns << SqlText::quote(f.name) + QLatin1Char(' ') + FieldCodec::declaredType(f);
    QElapsedTimer timer;
    // Timing starts before CREATE TABLE and stops after COMMIT: open and close are left out, while
    // index upkeep during the inserts is counted.
    timer.start();
    sqlite3_exec(db, QStringLiteral("CREATE TABLE Cep (%1)").arg(columns.join(QStringLiteral(", "))).toUtf8().constData(), nullptr,
                 nullptr, nullptr);
    for (const IndexDef &index : def.indexes) {
        QStringList fields;
        for (const QString &f : index.fields)
            fields << SqlText::quote(f);
        // Each index is named after its fields joined by "_".
        sqlite3_exec(db, QStringLiteral("CREATE INDEX %1 ON Cep (%2)").arg(SqlText::quote(index.fields.join(QLatin1Char('_'))), fields.join(QLatin1Char(',')))
                             .toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO Cep (cep, uf, cid, \"desc\", tipo, bai) VALUES (?,?,?,?,?,?)", -1, &insert, nullptr);
    for (qint64 i = 0; i < rows; ++i) {
        const Street s = street(i);
        // The CEP gets a dash after its fifth digit ("10000000" becomes "10000-000"), the type is
        // upper-cased, and the city and district names are recomputed exactly as generate wrote
        // them.
        const QByteArray values[] = {s.cep.left(5) + '-' + s.cep.mid(5), stateOf(s.locality), localityName(s.locality), s.name,
                                     s.type.toUpper(), word(quint64(s.district) + 5000000, 3)};
        for (int v = 0; v < 6; ++v)
            sqlite3_bind_text(insert, v + 1, values[v].constData(), int(values[v].size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double seconds = timer.nsecsElapsed() / 1e9;
    sqlite3_close(db);
    return seconds;
}

long peakRssMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux and is a running peak for the whole process, so
    // successive readings only grow or stay.
    return usage.ru_maxrss / 1024;
}

} // namespace

int main(const QStringList &args)
{
    BenchSupport::RowsAndDir options;
    // At least 4 rows, so the quarter set has at least one.
    if (!BenchSupport::parseRowsAndDir(args, "cep", 1000000, 4, &options))
        return 2;
    const qint64 rows = options.rows;
    QTemporaryDir scratch;
    const QString dir = options.dir.isEmpty() ? scratch.path() : options.dir;
    const QString root = dir + QStringLiteral("/dados");
    QString error;
    if (!InstallationBuilder::build(root, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    const QString tabelas = root + QStringLiteral("/Tabelas/");
    const TableDef def = StructureBuilder::definition(QStringLiteral("CEP"), root);

    QElapsedTimer timer;
    generate(dir + QStringLiteral("/quarter"), rows / 4);
    generate(dir + QStringLiteral("/dne"), rows);
    const long before = peakRssMb();
    // Not timed; it is there so peak memory can be read between a small and a full import.
    PostalImport::run(tabelas, def, {dir + QStringLiteral("/quarter")});
    const long quarterPeak = peakRssMb();
    timer.start();
    const PostalImport::Report report = PostalImport::run(tabelas, def, {dir + QStringLiteral("/dne")});
    const double importSeconds = timer.nsecsElapsed() / 1e9;
    const long fullPeak = peakRssMb();
    BenchSupport::printNote(QString::asprintf("import-cep: %lld CEPs of %lld localities, %lld malformed", report.ceps, report.localities,
                                              report.malformed));
    const double straight = straightInsert(dir + QStringLiteral("/straight.db"), def, rows);
    // The import may take at most three times the straight insert, both given in milliseconds.
    BenchSupport::printFigure({QStringLiteral("import-cep %1 streets vs a straight insert").arg(rows), importSeconds * 1e3, straight * 1e3, 3});
    BenchSupport::printNote(QString::asprintf("peak memory: %ld MB before importing, %ld MB after %lld streets, %ld MB after %lld streets",
                                              before, quarterPeak, rows / 4, fullPeak, rows));

    Table table;
    table.setDirectory(tabelas);
    table.setTableName(QStringLiteral("Cep"));
    // Times opening the imported table and setting its three-field order.
    timer.restart();
    table.open();
    table.setIndexFieldNames(QStringLiteral("Uf;Cid;Desc"));
    BenchSupport::printFigure({QStringLiteral("open and order by Uf;Cid;Desc"), timer.nsecsElapsed() / 1e6});
    // Keystrokes as the lookup sees them: state, then city, then street, a
    // character at a time, for streets spread over the table.
    std::vector<double> moves;
    for (int probe = 0; probe < 20; ++probe) {
        // Probes are spread evenly at row probe * (rows / 20) + 3; with fewer than 20 rows every
        // probe is row 3.
        const Street s = street(qint64(probe) * (rows / 20) + 3);
        const QString uf = QString::fromLatin1(stateOf(s.locality));
        const QString city = QString::fromLatin1(localityName(s.locality));
        const QString name = QString::fromLatin1(s.name);
        // One findNearest per prefix: the state, then the city, then the street name, a character
        // at a time, each with the earlier fields whole.
        for (int n = 1; n <= uf.size(); ++n) {
            timer.restart();
            table.findNearest({uf.left(n), QString(), QString()});
            moves.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (int n = 1; n <= city.size(); ++n) {
            timer.restart();
            table.findNearest({uf, city.left(n), QString()});
            moves.push_back(timer.nsecsElapsed() / 1e6);
        }
        for (int n = 1; n <= name.size(); ++n) {
            timer.restart();
            table.findNearest({uf, city, name.left(n)});
            moves.push_back(timer.nsecsElapsed() / 1e6);
        }
    }
    // Sorted so the slowest is last; median and 99th percentile are taken by index, e.g. 1000
    // moves give entries 500 and 990.
    std::sort(moves.begin(), moves.end());
    BenchSupport::printFigure({QStringLiteral("nearest-entry move after a keystroke, slowest"), moves.back(), 0, 0, 20,
                               {{QStringLiteral("moves"), QString::number(moves.size())},
                                {QStringLiteral("median_ms"), QString::number(moves[moves.size() / 2], 'f', 2)},
                                {QStringLiteral("p99_ms"), QString::number(moves[moves.size() * 99 / 100], 'f', 2)}}});
    // Exit 0 only when the import stayed within three times the straight insert and the slowest
    // move was under 20 ms.
    return importSeconds <= 3 * straight && moves.back() < 20 ? 0 : 1;
}

} // namespace CepBench
