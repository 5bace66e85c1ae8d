/*
 * Shows the printing library's questions in the program's message box and maps the answer back.
 */
#include "app/PrintMessagesAdapter.h"

#include "core/Messages.h"

PrintMessages::Answer PrintMessagesAdapter::ask(Icon icon, Buttons buttons, const QString &text)
{
    // Both tables are indexed by enumerator value, so their order must follow PrintMessages' Icon
    // and Buttons.
    static const MsgIcon icons[] = {MsgIcon::None, MsgIcon::Warning, MsgIcon::Error, MsgIcon::Information, MsgIcon::Confirmation};
    static const MsgButtons kinds[] = {MsgButtons::Ok, MsgButtons::YesNo, MsgButtons::YesCancel};
    switch (Messages::show(icons[icon], kinds[buttons], text)) {
    case MsgAnswer::Yes:
        return AnswerYes;
    case MsgAnswer::No:
        return AnswerNo;
    case MsgAnswer::Cancel:
        return AnswerCancel;
    case MsgAnswer::Ok:
        break;
    }
    return AnswerOk;
}
