/*
 * Declares the widget versions of the file chooser and input box services, installed by
 * installWidgetServices in place of the defaults.
 */
#pragma once

#include "core/FileDialogs.h"
#include "core/InputBox.h"

// The windowed program's file choosers and one-line question box.
class WidgetFileDialogService : public FileDialogService
{
public:
    QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter) override;
    QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir) override;
};

class WidgetInputBoxService : public InputBoxService
{
public:
    // The box is parented on the active window, not on a widget given by the caller.
    QString ask(const QString &caption, const QString &prompt, const QString &proposal, bool *ok) override;
};
