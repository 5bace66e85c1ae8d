/*
 * Implements the file and text-input services with Qt's standard dialogs; the file methods forward
 * their arguments unchanged and, as QFileDialog does, give an empty string on cancel.
 */
#include "ui/WidgetDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>

QString WidgetFileDialogService::openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QString WidgetFileDialogService::saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString WidgetFileDialogService::existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

QString WidgetInputBoxService::ask(const QString &caption, const QString &prompt, const QString &proposal, bool *ok)
{
    bool accepted = false;
    const QString answer = QInputDialog::getText(QApplication::activeWindow(), caption, prompt, QLineEdit::Normal,
                                                 proposal, &accepted);
    // ok may be null; a caller passing null cannot tell a cancel from accepting the proposal
    // unchanged.
    if (ok)
        *ok = accepted;
    // On cancel the proposal comes back instead of the dialog's text.
    return accepted ? answer : proposal;
}
