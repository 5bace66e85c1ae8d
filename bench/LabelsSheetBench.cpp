#include "LabelsSheetBench.h"

#include "BenchSupport.h"

#include "labels/SheetFormat.h"
#include "sheets/SheetGeometry.h"
#include "sheets/SheetPainter.h"
#include "sheets/SheetRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

namespace LabelsSheetBench {

namespace {

// An A4 sheet of 3 columns by 11 rows, so 33 labels a page. The horizontal pitch of 66.1 mm leaves
// a 2.6 mm gap after each 63.5 mm label, while the vertical pitch equals the label height, so rows
// touch.
SheetFormat a4ThreeByEleven(bool barcode)
{
    SheetFormat s;
    s.columns = 3;
    s.rows = 11;
    s.labelWidthMm = 63.5;
    s.labelHeightMm = 25.4;
    s.topMm = 8.8;
    s.leftMm = 7.2;
    s.pitchXMm = 66.1;
    s.pitchYMm = 25.4;
    s.barcode = barcode;
    return s;
}

const char *const kCities[] = {"SAO PAULO", "CURITIBA", "RECIFE", "BELEM", "GOIANIA", "NATAL", "MACEIO", "PALMAS"};

// The clients made as they are read, as a snapshot gives them; short enough
// to fit the largest size, so both sides draw at 10 points.
class Generated : public LabelRowSource
{
public:
    // rows_ is how many clients to hand out and at_ how many have been given, so a source yields
    // its rows once and is never rewound.
    explicit Generated(int rows) : rows_(rows) {}
    int count() override { return rows_; }
    bool next(LabelClient *c) override
    {
        if (at_ >= rows_)
            return false;
        const int i = at_++;
        // Each field is derived from the index alone: the name is zero-padded to seven digits
        // (index 42 gives "CLIENTE 0000042 SOBRENOME"), and the city cycles through the eight
        // kCities.
        c->nom_cli = QStringLiteral("CLIENTE %1 SOBRENOME").arg(i, 7, 10, QLatin1Char('0'));
        c->end_cli = QStringLiteral("RUA NUMERO %1").arg(i % 5000);
        c->num_cli = QString::number(i % 2000);
        // Cleared on every call, since bareChild passes the same LabelClient for every row.
        c->com_cli.clear();
        c->bai_cli = QStringLiteral("CENTRO");
        c->cid_cli = QString::fromLatin1(kCities[i % 8]);
        c->uf_cli = QStringLiteral("SP");
        // The CEP is 5 then 3 digits: index 12345 gives 10000 + 12345 = 22345 and 345, so
        // "22345-345". The modulo keeps the first part within 10000..99998.
        c->cep_cli = QStringLiteral("%1-%2").arg(10000 + i % 89999, 5, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0'));
        c->con_cli.clear();
        return true;
    }

private:
    int rows_;
    int at_ = 0;
};

int sheetChild(int rows, const QString &file, bool barcode)
{
    Generated source(rows);
    SheetRun run(a4ThreeByEleven(barcode), {});
    // The child's exit code is 0 only for the Printed outcome.
    return run.printToPdf(source, file) == SheetRun::Outcome::Printed ? 0 : 1;
}

// The floor: the same clients, the same four strings at the same baselines
// in the same font at 10 points, a page every 33 labels.
int bareChild(int rows, const QString &file)
{
    const SheetFormat format = a4ThreeByEleven(false);
    const SheetGeometry geometry(format);
    // A non-empty result from loadFont makes the child fail with 1 before any PDF is opened.
    if (!SheetPainter::loadFont().isEmpty())
        return 1;
    QPdfWriter writer(file);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(), QPageLayout::Millimeter));
    QPainter p(&writer);
    QFont font(SheetPainter::fontFamily());
    font.setPointSizeF(10);
    font.setHintingPreference(QFont::PreferNoHinting);
    p.setFont(font);
    // The metrics are taken at the writer's resolution, so ascent and line spacing are in the same
    // device units as the positions scaled by unit.
    const QFontMetricsF metrics(font, &writer);
    // Millimetres to device units: at 1200 dpi, for instance, one millimetre is about 47.2 units.
    const double unit = writer.logicalDpiX() / 25.4;
    Generated source(rows);
    LabelClient c;
    for (int i = 0; source.next(&c); ++i) {
        // Labels fill positions 0..32 of a page. A new page starts at each position 0 except the
        // first, so label 33 opens page two at position 0.
        const int position = i % format.labelsPerSheet();
        if (position == 0 && i > 0)
            writer.newPage();
        const QRectF r = geometry.labelRectMm(position);
        const double x = (r.x() + SheetPainter::marginMm) * unit;
        // The first baseline sits one ascent below the label's inner top margin; the other three
        // lines follow at whole line spacings.
        const double y = (r.y() + SheetPainter::marginMm) * unit + metrics.ascent();
        p.drawText(QPointF(x, y), c.nom_cli);
        p.drawText(QPointF(x, y + metrics.lineSpacing()), c.end_cli + QLatin1Char(' ') + c.num_cli);
        p.drawText(QPointF(x, y + 2 * metrics.lineSpacing()), c.bai_cli + QStringLiteral(" - ") + c.cid_cli + QStringLiteral(" - ") + c.uf_cli);
        p.drawText(QPointF(x, y + 3 * metrics.lineSpacing()), c.cep_cli);
    }
    // A failure of end() to finish the PDF becomes exit code 1.
    return p.end() ? 0 : 1;
}

struct Measured
{
    BenchSupport::Child child;
    double ms = 0; // the work alone, as the child timed it
    qint64 bytes = 0;
};

Measured measure(const QString &kind, int rows, const QString &dir, bool barcode)
{
    const QString program = QCoreApplication::applicationFilePath();
    const QString file = dir + QStringLiteral("/%1-%2.pdf").arg(kind).arg(rows);
    const QString out = dir + QStringLiteral("/%1.out").arg(kind);
    QStringList args{QStringLiteral("labels"), QStringLiteral("--sheet-child"), kind, QString::number(rows), file};
    if (barcode)
        args << QStringLiteral("--barcode");
    Measured m;
    m.child = BenchSupport::runChild(program, args, out);
    QFile f(out);
    // The last line: what the child timed (the run may show its progress before).
    if (f.open(QIODevice::ReadOnly))
        m.ms = f.readAll().trimmed().split('\n').last().toDouble();
    m.bytes = QFileInfo(file).size();
    QFile::remove(file);
    return m;
}

} // namespace

// True for "labels … --sheet", and for the child form, where "--sheet-child" must directly follow
// "labels".
bool wanted(const QStringList &args) { return args.value(1) == QLatin1String("labels") && (args.contains(QStringLiteral("--sheet")) || args.value(2) == QLatin1String("--sheet-child")); }

int main(const QStringList &args)
{
    // Child mode reads kind, row count and PDF path at positions 3 to 5, as measure builds them.
    // The timer wraps only the drawing, not the process start-up.
    if (args.value(2) == QLatin1String("--sheet-child")) {
        const int rows = args.value(4).toInt();
        QElapsedTimer timer;
        timer.start();
        const int code = args.value(3) == QLatin1String("bare") ? bareChild(rows, args.value(5))
                                                                : sheetChild(rows, args.value(5), args.contains(QStringLiteral("--barcode")));
        std::printf("%.1f\n", double(timer.nsecsElapsed()) / 1e6);
        return code;
    }
    QStringList rest = args;
    rest.removeAll(QStringLiteral("--sheet"));
    // removeAll returns how many it removed, so any "--barcode" turns the option on and leaves no
    // copy for parseRowsAndDir.
    const bool barcode = rest.removeAll(QStringLiteral("--barcode")) > 0;
    BenchSupport::RowsAndDir options;
    if (!BenchSupport::parseRowsAndDir(rest, "labels --sheet [--barcode]", 100000, 1, &options))
        return 2;
    const int rows = int(options.rows);
    QTemporaryDir scratch;
    // The temporary directory is removed when main returns; it is used only when --dir is not
    // given.
    const QString dir = options.dir.isEmpty() ? scratch.path() : options.dir;

    // One-label runs give each kind's baseline peak memory; the growth columns subtract these from
    // the N-label peaks.
    const Measured sheetOne = measure(QStringLiteral("sheet"), 1, dir, barcode);
    const Measured bareOne = measure(QStringLiteral("bare"), 1, dir, false);
    // Taken in turns, the best of three each: the machine is shared.
    Measured sheet, bare;
    for (int round = 0; round < 3; ++round) {
        const Measured s = measure(QStringLiteral("sheet"), rows, dir, barcode);
        const Measured b = measure(QStringLiteral("bare"), rows, dir, false);
        // Round 0 seeds each best. A later round replaces it only when strictly faster, and the
        // whole Measured is kept, so memory and size come from the same run as the time.
        if (round == 0 || s.ms < sheet.ms)
            sheet = s;
        if (round == 0 || b.ms < bare.ms)
            bare = b;
    }
    if (sheet.child.exitCode != 0 || bare.child.exitCode != 0) {
        std::fprintf(stderr, "a child failed (sheet %d, bare %d)\n", sheet.child.exitCode, bare.child.exitCode);
        return 1;
    }
    std::printf("%d labels, A4 3x11 (63.5 x 25.4 mm)%s, to PDF   %10s %12s %14s %12s\n", rows, barcode ? ", barcode" : "", "ms",
                "max RSS KB", "growth KB", "bytes/label");
    std::printf("%-44s %10.0f %12ld %14ld %12.1f\n", "SheetRun::printToPdf", sheet.ms, sheet.child.maxRssKb,
                sheet.child.maxRssKb - sheetOne.child.maxRssKb, double(sheet.bytes) / rows);
    std::printf("%-44s %10.0f %12ld %14ld %12.1f\n", "bare QPdfWriter loop, same strings", bare.ms, bare.child.maxRssKb,
                bare.child.maxRssKb - bareOne.child.maxRssKb, double(bare.bytes) / rows);
    // The divisor is floored at 1 ms, so a near-zero bare time cannot inflate the ratio.
    std::printf("%-44s %10.2f\n", barcode ? "ratio (the bare loop draws no bars)" : "ratio (target <= 1.3)", sheet.ms / qMax(1.0, bare.ms));
    // 64 * 1024 KB is 64 MB of peak growth.
    std::printf("%-44s %10s %12s %14s\n", "peak memory growth (target < 64 MB)", "", "",
                (sheet.child.maxRssKb - sheetOne.child.maxRssKb) < 64 * 1024 ? "ok" : "OVER");
    std::printf("%-44s %10s %12s %14s %12s\n", "bytes per label (target < 300)", "", "", "",
                double(sheet.bytes) / rows < 300 ? "ok" : "OVER");
    return 0;
}

} // namespace LabelsSheetBench
