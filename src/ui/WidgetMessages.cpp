/*
 * Turns a MessageRequest into a modal QMessageBox: the icon kind is mapped to Qt's, an empty title
 * gets the icon's default, and the button set becomes a list of choices. Each added button keeps
 * the index of its choice, which is how the clicked button is mapped back to an answer after exec.
 */
#include "ui/WidgetMessages.h"

#include <QMessageBox>
#include <QPushButton>

MsgAnswer WidgetMessageService::ask(const MessageRequest &request)
{
    QMessageBox box;
    switch (request.icon) {
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Confirmation: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    box.setWindowTitle(request.title.isEmpty() ? Messages::defaultTitle(request.icon) : request.title);
    box.setText(Messages::displayText(request.text));

    // Answer, caption and role travel together so that buttons[i] and choices[i] always describe
    // the same button.
    struct Choice { MsgAnswer answer; const char *caption; QMessageBox::ButtonRole role; };
    QList<Choice> choices;
    switch (request.buttons) {
    case MsgButtons::Ok:
        choices = {{MsgAnswer::Ok, "OK", QMessageBox::AcceptRole}};
        break;
    case MsgButtons::OkCancel:
        choices = {{MsgAnswer::Ok, "OK", QMessageBox::AcceptRole},
                   {MsgAnswer::Cancel, "Cancelar", QMessageBox::RejectRole}};
        break;
    case MsgButtons::YesNo:
    // YesNoDefaultNo gets the same two buttons as YesNo; only the default button set below
    // differs.
    case MsgButtons::YesNoDefaultNo:
        choices = {{MsgAnswer::Yes, "&Sim", QMessageBox::YesRole},
                   {MsgAnswer::No, "&Não", QMessageBox::NoRole}};
        break;
    case MsgButtons::YesCancel:
        choices = {{MsgAnswer::Yes, "&Sim", QMessageBox::YesRole},
                   {MsgAnswer::Cancel, "Cancelar", QMessageBox::RejectRole}};
        break;
    }
    QList<QPushButton *> buttons;
    for (const Choice &choice : choices)
        buttons << box.addButton(QString::fromUtf8(choice.caption), choice.role);
    // For YesNoDefaultNo the default is "Não", the last button, so Enter answers No; every other
    // set defaults to its first button.
    box.setDefaultButton(request.buttons == MsgButtons::YesNoDefaultNo ? buttons.last() : buttons.first());
    // Esc takes the last button (No/Cancel), or OK on a single-button box.
    box.setEscapeButton(buttons.last());
    box.exec();
    for (int i = 0; i < buttons.size(); ++i)
        if (box.clickedButton() == buttons[i])
            return choices[i].answer;
    // A box closed without any listed button being clicked answers like the escape button, the
    // last choice.
    return choices.last().answer;
}
