// remetix-cli labels: the label print of the selection window from the
// command line, each option filling the box of the same meaning, through
// the same job (query, log entry, run). Sheet models, or any model put on
// a known sheet with --sheet, are drawn into a PDF or a system print queue.
#include "CliCommand.h"
#include "CliSession.h"
#include "PrinterCli.h"

#include "labels/LabelJob.h"
#include "labels/LabelModel.h"
#include "labels/PrinterSetup.h"
#include "labels/SheetPresets.h"
#include "sheets/SheetJob.h"

#include "core/ProgressText.h"
#include "printing/PrinterModels.h"
#include "printing/TPrintFast.h"
#include "storage/Table.h"

#include <algorithm>

namespace {

const char usage[] =
    "labels [--data-root DIR] [--server URL] --company NNN --model NOME [--name T] [--city T] [--uf T] [--situation T]\n"
    "      [--district T] [--filter1 T] [--filter2 T] [--code-from N] [--code-to N] [--cep 99999-999] [--route T]\n"
    "      [--clients 3,7,9] [--birth-from D/M/A --birth-to D/M/A] [--registered-from D/M/A --registered-to D/M/A]\n"
    "      [--purchase-from D/M/A --purchase-to D/M/A] [--order alfabetica|codigo|cep]\n"
    "      [--start N] [--copies K] [--no-continuous] [--no-eject] [--no-log] [--printer NOME --address ENDERECO]\n"
    "      [--no-page-wait] [--test [--repeats N]]\n"
    "      [--sheet CODIGO] [--pdf ARQUIVO | --queue FILA] [--barcode] [--font-max PT] [--font-min PT]";

// Progress texts would mix with the result on standard output.
class QuietProgress : public ProgressTarget
{
public:
    void showProgress(const QString &) override {}
};

bool findModel(const QString &tabelas, const QString &name, LabelModel *model)
{
    Table models;
    models.setDirectory(tabelas);
    models.setTableName(QStringLiteral("Tbetq"));
    models.open();
    if (!models.locate(QStringLiteral("nom_etq"), {name}, LocateOptions{true, false}))
        return false;
    *model = LabelModel::fromTable(models);
    return true;
}

struct Request
{
    CliSession::Location location;
    QString company, model, printer, address, clients, order, codeFrom, codeTo, repeats;
    bool hasPrinter = false, hasAddress = false, test = false, pageWait = true;
    LabelSelection selection;
    // Sheet runs: a preset's geometry, the destination, overrides of the model's.
    QString sheet, pdf, queue, fontMax, fontMin;
    bool barcode = false;
    // Any sheet option given.
    bool sheetOptions() const
    {
        return !sheet.isEmpty() || !pdf.isEmpty() || !queue.isEmpty() || barcode || !fontMax.isEmpty() || !fontMin.isEmpty();
    }
};

// "D/M/Y" into the three boxes; each part may be empty.
bool dateBoxes(const QString &text, QString *day, QString *month, QString *year)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    if (parts.size() != 3)
        return false;
    for (const QString &p : parts)
        for (QChar c : p.trimmed())
            if (!c.isDigit())
                return false;
    *day = parts.at(0).trimmed();
    *month = parts.at(1).trimmed();
    *year = parts.at(2).trimmed();
    return true;
}

bool parse(QStringList arguments, Request *r)
{
    // Each option found is removed from arguments, so whatever is left at the end is an option
    // this command does not know.
    const auto take = [&arguments](const char *name, QString *value) {
        return Cli::takeOption(arguments, QString::fromLatin1(name), value);
    };
    LabelSelection &s = r->selection;
    r->location = CliSession::takeLocation(arguments);
    // Only --company and --model are required; every other take may fail and leaves its field at
    // its default.
    if (!take("--company", &r->company) || !take("--model", &r->model))
        return false;
    take("--name", &s.name);
    take("--city", &s.city);
    take("--uf", &s.uf);
    take("--situation", &s.situation);
    take("--district", &s.district);
    take("--filter1", &s.filter1);
    take("--filter2", &s.filter2);
    take("--route", &s.route);
    QString cep;
    // The CEP goes to the selection only when given, so an absent --cep keeps the selection's own
    // default.
    if (take("--cep", &cep))
        s.cep = cep;
    bool ok = true;
    // The raw texts stay in codeFrom and codeTo so the check below can tell a given bound from an
    // absent one; when --code-from is absent, ok stays true for the test that follows.
    if (take("--code-from", &r->codeFrom))
        s.codeFrom = r->codeFrom.toInt(&ok);
    if (!ok || s.codeFrom < 0)
        return false;
    if (take("--code-to", &r->codeTo))
        s.codeTo = r->codeTo.toInt(&ok);
    if (!ok || s.codeTo < 0)
        return false;
    // As the window's spin boxes: the final code never below the initial one.
    if (!r->codeTo.isEmpty() || !r->codeFrom.isEmpty())
        s.codeTo = qMax(s.codeTo, s.codeFrom);
    // Giving --clients turns on the client choice; Qt::SkipEmptyParts makes "3,,7" read as 3 and
    // 7, while "," leaves the list empty and is refused.
    if (take("--clients", &r->clients)) {
        s.chooseClients = true;
        for (const QString &code : r->clients.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const qint64 n = code.trimmed().toLongLong(&ok);
            // Codes that are not numbers, zero or negative make the whole parse fail, which leads
            // to the usage text.
            if (!ok || n <= 0)
                return false;
            s.clients << n;
        }
        if (s.clients.isEmpty())
            return false;
    }
    // Each row pairs the from and to options of one date group, in the same order as s.dates, so
    // index g addresses both.
    const char *const groups[][2] = {{"--birth-from", "--birth-to"}, {"--registered-from", "--registered-to"},
                                     {"--purchase-from", "--purchase-to"}};
    for (int g = 0; g < LabelSelection::dateGroups; ++g) {
        QString from, to;
        DateGroupInput &d = s.dates[g];
        // A date option that is given but malformed, such as "1/2" or "a/1/2020", fails the parse;
        // a missing one leaves its three boxes as they were.
        if (take(groups[g][0], &from) && !dateBoxes(from, &d.day1, &d.month1, &d.year1))
            return false;
        if (take(groups[g][1], &to) && !dateBoxes(to, &d.day2, &d.month2, &d.year2))
            return false;
    }
    // Only the three listed words are accepted, compared exactly; any other value, including a
    // different letter case, fails the parse.
    if (take("--order", &r->order)) {
        const std::pair<const char *, LabelSelection::Order> orders[] = {{"alfabetica", LabelSelection::Order::Alphabetical},
                                                                          {"codigo", LabelSelection::Order::Code},
                                                                          {"cep", LabelSelection::Order::Cep}};
        const auto known = std::find_if(std::begin(orders), std::end(orders),
                                        [&](const auto &o) { return r->order == QLatin1String(o.first); });
        if (known == std::end(orders))
            return false;
        s.order = known->second;
    }
    // Not a whole number: 0, which the job's check refuses with its message.
    const std::pair<const char *, int *> counts[] = {{"--start", &s.startAt}, {"--copies", &s.copies}};
    for (const auto &[name, value] : counts) {
        QString text;
        if (take(name, &text))
            *value = qMax(0, text.trimmed().toInt());
    }
    s.continuousForm = !Cli::takeFlag(arguments, QStringLiteral("--no-continuous"));
    s.ejectAfter = !Cli::takeFlag(arguments, QStringLiteral("--no-eject"));
    s.log = !Cli::takeFlag(arguments, QStringLiteral("--no-log"));
    r->pageWait = !Cli::takeFlag(arguments, QStringLiteral("--no-page-wait"));
    r->test = Cli::takeFlag(arguments, QStringLiteral("--test"));
    // --repeats is accepted only together with --test and with a value of 1 or more; "--repeats 0"
    // or --repeats without --test fails the parse.
    if (take("--repeats", &r->repeats) && (!r->test || r->repeats.toInt() < 1))
        return false;
    take("--sheet", &r->sheet);
    take("--pdf", &r->pdf);
    take("--queue", &r->queue);
    take("--font-max", &r->fontMax);
    take("--font-min", &r->fontMin);
    r->barcode = Cli::takeFlag(arguments, QStringLiteral("--barcode"));
    r->hasPrinter = take("--printer", &r->printer);
    r->hasAddress = take("--address", &r->address);
    // Leftover arguments mean an unknown option, and --printer and --address must come together or
    // not at all.
    return arguments.isEmpty() && r->hasPrinter == r->hasAddress;
}

// The engine set up from the command line's printer, or else from the
// workstation's file; the operator's settings are not this computer's.
std::function<bool(TPrintFast &)> printerSetup(const Request &r, const QString &exeDir)
{
    if (r.hasPrinter) {
        // The request is captured by copy, so the returned setup stays usable after the caller's
        // Request is gone.
        return [r](TPrintFast &engine) {
            TPrinterName model = pfNenhuma;
            if (!PrinterModels::modelForName(r.printer, &model)) {
                Cli::err(QStringLiteral("Impressora desconhecida \"%1\"; os modelos são:").arg(r.printer));
                for (const QString &known : PrinterModels::names())
                    Cli::err(QStringLiteral("  ") + known);
                return false;
            }
            engine.setPrinterName(model);
            engine.setPrinterAdr(r.address);
            return true;
        };
    }
    // An empty function tells the caller that the workstation has no printer of its own; textSetup
    // in labels reports this.
    if (!PrinterSetup::workstationRules(exeDir))
        return {};
    return PrinterSetup::configure;
}

int print(const Request &r, const LabelModel &model, const QString &centralDir, const QString &companyDir,
          const std::function<bool(TPrintFast &)> &setup)
{
    if (r.test) {
        TPrintFast engine;
        if (!setup(engine))
            return 1;
        // The callback counts down: with --repeats 3 it answers true, true, then false, and
        // without --repeats its first answer is false.
        int left = r.repeats.isEmpty() ? 1 : r.repeats.toInt();
        // The test counts as printed only if the engine's test print and the wait for the spool
        // copy both succeed; PrinterCli then reports where it went.
        const bool printed = LabelRun::testPrint(engine, model, r.selection.ejectAfter, [&left] { return --left > 0; })
                             && TPrintFast::waitForSpoolCopy();
        if (!printed)
            return 1;
        PrinterCli::reportSent(engine);
        return 0;
    }
    // A normal text run goes through LabelJob with the engine setup and the page wait from the
    // command line.
    LabelJob job(r.selection, model, centralDir, companyDir);
    job.setup = setup;
    job.pageWait = r.pageWait;
    switch (job.run()) {
    case LabelJob::Result::Printed:
        Cli::out(QString::fromUtf8("%1 etiquetas, %2 páginas → %3").arg(job.labels()).arg(job.pages()).arg(job.address()));
        return 0;
    // An empty selection exits with 2, which keeps it apart from a failure, which exits with 1.
    case LabelJob::Result::Empty: return 2;
    default: return 1;
    }
}

// A sheet run: the model's sheet, or the one --sheet names with the model's
// fonts and barcode, the sizes given here for this run only, to the PDF or
// the queue (with the calibration this workstation keeps for it).
int printSheets(const Request &r, const LabelModel &model, const QString &centralDir, const QString &companyDir,
                const QString &exeDir)
{
    // Exactly one destination is required: both or neither is refused.
    if (r.pdf.isEmpty() == r.queue.isEmpty()) {
        Cli::err(QString::fromUtf8("Folhas de etiquetas vão para um arquivo ou para uma fila de impressão: "
                                   "informe --pdf ARQUIVO ou --queue FILA (um dos dois)."));
        return 1;
    }
    // Test prints and an explicit printer belong to text printers, so they are refused here rather
    // than ignored.
    if (r.test || r.hasPrinter) {
        Cli::err(QString::fromUtf8("--test, --printer e --address são de impressoras de texto; "
                                   "uma folha de etiquetas não os usa."));
        return 1;
    }
    // A text model placed with --sheet starts from a default SheetFormat, which onSheet then
    // combines with the preset's sheet.
    SheetFormat format = model.isSheet() ? model.sheet : SheetFormat();
    if (!r.sheet.isEmpty())
        format = SheetJob::onSheet(format, SheetPresets::shipped().find(r.sheet)->sheet);
    const std::pair<const QString *, double *> fonts[] = {{&r.fontMax, &format.fontMaxPt}, {&r.fontMin, &format.fontMinPt}};
    for (const auto &[text, size] : fonts) {
        if (text->isEmpty())
            continue;
        bool ok = false;
        // The text is copied before the replace, so r is unchanged; "8,5" is read as 8.5, and
        // "abc" stops the run with exit 1.
        const double points = QString(*text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok) {
            Cli::err(QString::fromUtf8("Tamanho de fonte inválido \"%1\": informe os pontos, como 9 ou 8,5.").arg(*text));
            return 1;
        }
        *size = points;
    }
    // --barcode can only switch the barcode on; a model that has one keeps it.
    format.barcode = format.barcode || r.barcode;
    SheetRun::Options options;
    options.start = r.selection.startAt;
    options.contactLayout = model.contact;
    if (!r.queue.isEmpty()) {
        // The calibration offset is read for the named queue only; a PDF gets no offset.
        const PrinterSetup::Offset offset = PrinterSetup::readOffset(exeDir, r.queue);
        options.offsetMm = QPointF(offset.x, offset.y);
    }
    SheetJob step(format, options);
    step.title = QStringLiteral("Etiquetas ") + model.name;
    if (r.pdf.isEmpty())
        step.toQueue(r.queue);
    else
        step.toPdf(Cli::fromWorkingFolder(r.pdf));
    LabelJob job(r.selection, model, centralDir, companyDir);
    job.step = &step;
    switch (job.run()) {
    case LabelJob::Result::Printed:
        Cli::out(QString::fromUtf8("%1 etiquetas, %2 folhas → %3").arg(job.labels()).arg(job.pages()).arg(job.address()));
        // When barcodes were asked for, labels without a valid CEP are counted and printed without
        // one.
        if (format.barcode && step.withoutCep() > 0)
            Cli::out(QString::fromUtf8("%1 etiquetas sem CEP válido, sem código de barras.").arg(step.withoutCep()));
        return 0;
    case LabelJob::Result::Empty: return 2;
    default: return 1;
    }
}

int labels(const CliContext &context, const QStringList &args)
{
    Request r;
    bool ok = false;
    // parse runs first; if it fails, ok stays false and the usage text is shown, as it is for a
    // company code that is not a number or is below 1.
    const int code = parse(args, &r) ? r.company.toInt(&ok) : 0;
    if (!ok || code < 1)
        return Cli::usage(QString::fromLatin1(usage));
    // An unknown sheet code is rejected before any session starts, and the error lists every
    // shipped preset code.
    if (!r.sheet.isEmpty() && !SheetPresets::shipped().find(r.sheet)) {
        QStringList codes;
        for (const SheetPreset &preset : SheetPresets::shipped().all())
            codes << preset.code;
        Cli::err(QStringLiteral("Folha de etiquetas \"%1\" desconhecida; as folhas são: %2.").arg(r.sheet, codes.join(QStringLiteral(", "))));
        return 1;
    }

    QuietProgress progress;
    const ScopedSeam<ProgressTarget> progressSeam(progress);
    PrinterCli printerMessages;
    CliSession cli(context);
    cli.setLocation(r.location);
    if (!cli.start())
        return 1;
    // The workstation's text printer, asked for by text runs only.
    const auto textSetup = [&]() -> std::function<bool(TPrintFast &)> {
        const std::function<bool(TPrintFast &)> setup = printerSetup(r, context.exeDir);
        if (!setup)
            Cli::err(QString::fromUtf8("Esta estação não tem impressora própria em %1 (ESTACAO \"S\"): informe --printer e --address.")
                         .arg(PrinterSetup::iniFile(context.exeDir)));
        return setup;
    };
    return CliSession::guarded([&] {
        int exitCode = 1;
        if (!cli.resolveCompany(code))
            return 1;
        LabelModel model;
        if (!findModel(cli.tabelas(), r.model, &model)) {
            Cli::err(QStringLiteral("Modelo de etiqueta \"%1\" não cadastrado.").arg(r.model));
        } else if (cli.checkCompany()) {
            const QString companyDir = cli.companyDir(), centralDir = cli.centralDir();
            const LabelSelection::UserFilters filters = LabelSelection::userFilters(companyDir);
            // A copy of the request receives the company's filter fields, leaving r as it was
            // parsed.
            Request request = r;
            request.selection.filter1Field = filters.field[0];
            request.selection.filter2Field = filters.field[1];
            const QString *typed[] = {&r.selection.filter1, &r.selection.filter2};
            bool refused = false;
            // Both filters are checked before refusing, so both messages appear when both typed
            // filters lack a field.
            for (int i = 0; i < 2; ++i)
                if (!typed[i]->isEmpty() && filters.field[i] == 0) {
                    Cli::err(QStringLiteral("A empresa %1 não tem o filtro %2 (Títulos de Campos).").arg(CliSession::code3(code)).arg(i + 1));
                    refused = true;
                }
            if (refused)
                return exitCode;
            // A sheet model, or any model with --sheet, prints as sheets; a text model with sheet
            // options is refused with exit 1; anything else prints as text.
            if (model.isSheet() || !r.sheet.isEmpty()) {
                exitCode = printSheets(request, model, centralDir, companyDir, context.exeDir);
            } else if (r.sheetOptions()) {
                Cli::err(QStringLiteral("O modelo %1 é de texto: --pdf, --queue, --barcode e --font-* pedem um modelo de folha ou --sheet.")
                             .arg(model.name));
            } else if (const std::function<bool(TPrintFast &)> setup = textSetup()) {
                exitCode = print(request, model, centralDir, companyDir, setup);
            }
        }
        return exitCode;
    });
}

// Registers the command name and usage text with labels as its handler.
const CliCommand::Registration registration("labels", usage, labels, CliCommand::Needs::Painting);

} // namespace
