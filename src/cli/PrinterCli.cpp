/*
 * Lets the printer commands run the printing library without a screen. While a PrinterCli object
 * lives, the library's message boxes go through Messages::show and save dialogs get an empty name;
 * the destructor puts back the handlers it replaced. Two static helpers read the model and address
 * into a TPrintFast and print what a job sent.
 */
#include "PrinterCli.h"

#include "CliCommand.h"

#include "core/Messages.h"
#include "printing/PrintFileDialogs.h"
#include "printing/PrintMessages.h"
#include "printing/PrinterModels.h"
#include "printing/TPrintFast.h"

namespace {

class ServiceMessages : public PrintMessages
{
public:
    Answer ask(Icon icon, Buttons buttons, const QString &text) override
    {
        // The icon and button values index these arrays directly, so their order must follow that
        // of Icon and Buttons; an answer outside the four listed falls to AnswerCancel.
        static const MsgIcon icons[] = {MsgIcon::None, MsgIcon::Warning, MsgIcon::Error, MsgIcon::Information,
                                        MsgIcon::Confirmation};
        static const MsgButtons sets[] = {MsgButtons::Ok, MsgButtons::YesNo, MsgButtons::YesCancel};
        switch (Messages::show(icons[icon], sets[buttons], text)) {
        case MsgAnswer::Ok: return AnswerOk;
        case MsgAnswer::Yes: return AnswerYes;
        case MsgAnswer::No: return AnswerNo;
        case MsgAnswer::Cancel: return AnswerCancel;
        }
        return AnswerCancel;
    }
};

class NoDialogs : public PrintFileDialogs
{
public:
    QString saveFileName(const SaveRequest &) override { return {}; }
};

} // namespace

struct PrinterCli::Adapters
{
    ServiceMessages messages;
    NoDialogs dialogs;
    PrintMessages *previousMessages = nullptr;
    PrintFileDialogs *previousDialogs = nullptr;
};

PrinterCli::PrinterCli() : adapters_(new Adapters)
{
    // install hands back what was in place; it is kept so the destructor can put it back.
    adapters_->previousMessages = PrintMessages::install(&adapters_->messages);
    adapters_->previousDialogs = PrintFileDialogs::install(&adapters_->dialogs);
}

PrinterCli::~PrinterCli()
{
    // Both handlers are restored before the adapters are freed, so the library never keeps a
    // pointer to deleted objects.
    PrintMessages::install(adapters_->previousMessages);
    PrintFileDialogs::install(adapters_->previousDialogs);
    delete adapters_;
}

void PrinterCli::reportSent(const TPrintFast &engine)
{
    Cli::out(QString::fromUtf8("%1 linhas, %2 bytes → %3").arg(engine.linesSent()).arg(engine.bytesSent()).arg(engine.PrinterAdr()));
}

bool PrinterCli::configure(TPrintFast &engine, QStringList &arguments, const QString &usage)
{
    QString name;
    QString address;
    // Both options are removed before either is checked, so arguments loses them even when the
    // call fails.
    const bool named = Cli::takeOption(arguments, QStringLiteral("--printer"), &name);
    const bool addressed = Cli::takeOption(arguments, QStringLiteral("--address"), &address);
    if (!named || !addressed) {
        Cli::usage(usage);
        return false;
    }
    TPrinterName model = pfNenhuma;
    if (!PrinterModels::modelForName(name, &model)) {
        // An unknown model lists every known name on stderr, each indented by two spaces.
        Cli::err(QStringLiteral("Impressora desconhecida \"%1\"; os modelos são:").arg(name));
        for (const QString &known : PrinterModels::names())
            Cli::err(QStringLiteral("  ") + known);
        return false;
    }
    engine.setPrinterName(model);
    engine.setPrinterAdr(address);
    return true;
}
