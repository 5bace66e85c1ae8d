/*
 * Builds old-format installations with pxlib and times remetix-cli migrate-paradox on them against
 * BenchSupport::Register filling the same clients straight into a new installation. Each
 * installation is a company table and a client table; one has N generated clients and another N/4.
 * writeTable creates a table from a Field list and fills each record through a callback, while
 * writeOld lays out the directory tree and supplies both tables' contents. The quarter-size
 * migration is used only for its peak memory. The process exits 0 only when the full migration
 * takes at most twice the straight insert.
 */
#include "ParadoxBench.h"

#include "BenchSupport.h"

extern "C" {
#include <paradox.h>
}

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace ParadoxBench {

namespace {

// One column of an old-format table: its name, pxlib type code and byte length within the record.
struct Field
{
    const char *name;
    char type;
    int length;
};

// The client fields Register::fill writes, in the old format.
const Field kFields[] = {{"cod_cli", pxfLong, 4},  {"nom_cli", pxfAlpha, 60}, {"end_cli", pxfAlpha, 60}, {"num_cli", pxfAlpha, 8},
                         {"bai_cli", pxfAlpha, 20}, {"cid_cli", pxfAlpha, 60}, {"uf_cli", pxfAlpha, 2},   {"cep_cli", pxfAlpha, 9},
                         {"pai_cli", pxfAlpha, 40}, {"edr_cli", pxfAlpha, 100}};

// Creates the table at path with the given columns and calls fill once per row with a zeroed
// record buffer and the row number. Record r is written at position r. Returns false as soon as
// creation or any record write fails.
bool writeTable(const QString &path, const Field *fields, int count, qint64 rows,
                const std::function<void(pxdoc_t *, char *, qint64)> &fill)
{
    PX_boot();
    pxdoc_t *doc = PX_new();
    // Column definitions and their names are allocated through the document's own allocator.
    auto *defs = static_cast<pxfield_t *>(doc->malloc(doc, sizeof(pxfield_t) * size_t(count), "bench"));
    for (int i = 0; i < count; ++i) {
        defs[i].px_fname = static_cast<char *>(doc->malloc(doc, std::strlen(fields[i].name) + 1, "bench"));
        std::strcpy(defs[i].px_fname, fields[i].name);
        defs[i].px_ftype = fields[i].type;
        defs[i].px_flen = fields[i].length;
        defs[i].px_fdc = 0;
    }
    if (PX_create_file(doc, defs, count, QFile::encodeName(path).constData(), pxfFileTypNonIndexDB) < 0)
        return false;
    // Text fields are stored in code page 1252.
    PX_set_value(doc, "codepage", 1252);
    // Blocks of 32 KB, as the old program's large tables have them: with the
    // library's 2 KB ones a table ends at 128 MB.
    doc->px_head->px_maxtablesize = 32;
    // One buffer sized by pxlib for a whole record, zeroed before each row so that bytes no field
    // writes stay zero.
    QByteArray record(PX_get_recordsize(doc), 0);
    for (qint64 r = 0; r < rows; ++r) {
        record.fill(0);
        fill(doc, record.data(), r);
        // At its place: PX_put_record looks for a free slot from the start each time.
        if (PX_put_recordn(doc, record.data(), int(r)) < 0)
            return false;
    }
    PX_close(doc);
    PX_delete(doc);
    return true;
}

// Writes text into a field of length bytes at at, then moves at past it, so successive calls must
// follow the table's column order and lengths.
void putText(pxdoc_t *doc, char *&at, int length, QByteArray text)
{
    PX_put_data_alpha(doc, at, length, text.data());
    at += length;
}

bool writeOld(const QString &root, qint64 rows)
{
    const QString tabelas = root + QStringLiteral("/Tabelas/");
    // mkpath creates Tabelas and the company folder 001 in one call.
    QDir().mkpath(tabelas + QStringLiteral("001"));
    const Field company[] = {{"cod_emp", pxfLong, 4}, {"nom_emp", pxfAlpha, 80}};
    // Company 1 as a single row: the long code at offset 0 and the 80-byte name at offset 4.
    const bool companyWritten = writeTable(tabelas + QStringLiteral("TBEMP.DB"), company, 2, 1, [](pxdoc_t *doc, char *at, qint64) {
        PX_put_data_long(doc, at, 4, 1);
        PX_put_data_alpha(doc, at + 4, 80, const_cast<char *>("EMPRESA BENCH"));
    });
    return companyWritten
           && writeTable(tabelas + QStringLiteral("001/TBCLI.DB"), kFields, int(std::size(kFields)), rows,
                         [](pxdoc_t *doc, char *at, qint64 r) {
                             // Row r becomes client code r + 1, so the first record is client 1.
                             // Fields follow kFields in order, each advancing at by its length,
                             // and the last column joins street and number with a space.
                             const BenchSupport::ClientRow c = BenchSupport::clientRow(quint64(r + 1));
                             PX_put_data_long(doc, at, 4, int(r + 1));
                             at += 4;
                             putText(doc, at, 60, c.name);
                             putText(doc, at, 60, c.street);
                             putText(doc, at, 8, c.number);
                             putText(doc, at, 20, c.district);
                             putText(doc, at, 60, c.city);
                             putText(doc, at, 2, c.uf);
                             putText(doc, at, 9, c.cep);
                             putText(doc, at, 40, "BRASIL");
                             putText(doc, at, 100, c.street + ' ' + c.number);
                         });
}

} // namespace

int main(const QStringList &args)
{
    BenchSupport::RowsAndDir options;
    if (!BenchSupport::parseRowsAndDir(args, "paradox", 1000000, 4, &options))
        return 2;
    const qint64 rows = options.rows;
    QTemporaryDir scratch;
    const QString dir = options.dir.isEmpty() ? scratch.path() : options.dir;
    QElapsedTimer timer;
    timer.start();
    // The quarter installation gets rows / 4 clients (250 000 of the default million). Both are
    // written before the migrations, and their writing time is only reported.
    if (!writeOld(dir + QStringLiteral("/quarter"), rows / 4) || !writeOld(dir + QStringLiteral("/antigo"), rows)) {
        std::fprintf(stderr, "the old tables could not be written (pxlib)\n");
        return 1;
    }
    BenchSupport::printNote(QStringLiteral("old tables of %1 and %2 clients written in %3 s").arg(rows / 4).arg(rows).arg(timer.nsecsElapsed() / 1e9, 0, 'f', 1));

    // The straight inserts into the table file an installation made.
    BenchSupport::Register reg;
    // The reference gets its own installation, created before the timer restarts, so only fill is
    // timed.
    if (!reg.create(dir + QStringLiteral("/straight")))
        return 1;
    timer.restart();
    reg.fill(1, int(rows), false);
    const double straight = timer.nsecsElapsed() / 1e9;

    const QString cli = reg.cli;
    // Each migration is a child of remetix-cli, so its time and peak memory are its own;
    // reg.exeDir points it at the program directory of the reference installation.
    const auto migrate = [&](const QString &from, const QString &to) {
        return BenchSupport::runChild(cli, {QStringLiteral("--exe-dir"), reg.exeDir, QStringLiteral("migrate-paradox"), QStringLiteral("--from"),
                                            from, QStringLiteral("--data-root"), to});
    };
    const BenchSupport::Child quarter = migrate(dir + QStringLiteral("/quarter"), dir + QStringLiteral("/novo-quarter"));
    const BenchSupport::Child full = migrate(dir + QStringLiteral("/antigo"), dir + QStringLiteral("/novo"));
    // Both children must succeed, because the quarter run is needed for its memory figure.
    if (quarter.exitCode != 0 || full.exitCode != 0) {
        std::fprintf(stderr, "migrate-paradox failed (%d, %d)\n", quarter.exitCode, full.exitCode);
        return 1;
    }
    // full.ms is in milliseconds; migration is in seconds, like straight.
    const double migration = full.ms / 1000;
    const BenchSupport::Figure figure(QStringLiteral("migrate-paradox %1 clients").arg(rows), full.ms, straight * 1000, 2, 0,
                                      {{QStringLiteral("max_rss_kb"), QString::number(full.maxRssKb)},
                                       {QStringLiteral("quarter_max_rss_kb"), QString::number(quarter.maxRssKb)}});
    BenchSupport::printNote(QStringLiteral("migrate-paradox of %1 clients (a new installation, its tables checked): %2 s").arg(rows).arg(migration, 0, 'f', 2));
    BenchSupport::printNote(QStringLiteral("straight insert of the same %1 clients into TbCli, one transaction: %2 s").arg(rows).arg(straight, 0, 'f', 2));
    BenchSupport::printFigure(figure);
    BenchSupport::printNote(QStringLiteral("migration's peak memory: %1 MB for %2 clients, %3 MB for %4 clients")
                                .arg(quarter.maxRssKb / 1024).arg(rows / 4).arg(full.maxRssKb / 1024).arg(rows));
    // Exit 0 only when the migration takes at most twice the straight insert: with a straight time
    // of 3 s, up to 6 s passes.
    return migration <= 2 * straight ? 0 : 1;
}

} // namespace ParadoxBench
