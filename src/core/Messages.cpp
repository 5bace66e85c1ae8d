/*
 * Routes every message through one replaceable MessageService. The helper functions build a
 * MessageRequest and hand it to whatever Seam<MessageService> currently returns. When nothing else
 * is installed, that is a static StderrMessageService. That service prints the text with CRLF
 * turned into LF and answers as a user pressing Enter would, through defaultAnswer.
 */
#include "core/Messages.h"

#include <QCoreApplication>

#include <cstdio>

template <>
MessageService &Seam<MessageService>::fallback()
{
    // Function-local static: one console service is built on first use and lives for the whole
    // run, so the reference handed out stays valid.
    static StderrMessageService console;
    return console;
}

namespace Messages {

MessageService &service() { return Seam<MessageService>::get(); }

MsgAnswer show(MsgIcon icon, MsgButtons buttons, const QString &text, const QString &title)
{
    return service().ask(MessageRequest{icon, buttons, text, title});
}

void warning(const QString &text) { show(MsgIcon::Warning, MsgButtons::Ok, text); }
void error(const QString &text) { show(MsgIcon::Error, MsgButtons::Ok, text); }
void information(const QString &text) { show(MsgIcon::Information, MsgButtons::Ok, text); }
void plain(const QString &text) { show(MsgIcon::None, MsgButtons::Ok, text); }

MsgAnswer confirm(const QString &text, MsgButtons buttons)
{
    return show(MsgIcon::Confirmation, buttons, text);
}

MsgAnswer defaultAnswer(MsgButtons buttons)
{
    // YesNoDefaultNo is the only set whose Enter answer is No; Ok and OkCancel leave the switch
    // and answer Ok.
    switch (buttons) {
    case MsgButtons::YesNo:
    case MsgButtons::YesCancel:
        return MsgAnswer::Yes;
    case MsgButtons::YesNoDefaultNo:
        return MsgAnswer::No;
    case MsgButtons::Ok:
    case MsgButtons::OkCancel:
        break;
    }
    return MsgAnswer::Ok;
}

QString defaultTitle(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::Warning: return QStringLiteral("Aviso");
    case MsgIcon::Error: return QStringLiteral("Erro");
    case MsgIcon::Information: return QStringLiteral("Informação");
    case MsgIcon::Confirmation: return QStringLiteral("Confirmação");
    case MsgIcon::None: break;
    }
    // MsgIcon::None has no caption of its own, so the box is titled with the application's name.
    return QCoreApplication::applicationName();
}

QString displayText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return shown;
}

} // namespace Messages

MsgAnswer StderrMessageService::ask(const MessageRequest &request)
{
    const QByteArray text = Messages::displayText(request.text).toUtf8();
    std::fprintf(stderr, "%s\n", text.constData());
    // Flushed at once so each message appears on the terminal as it is asked, not when the
    // stream's buffer fills.
    std::fflush(stderr);
    return Messages::defaultAnswer(request.buttons);
}
