/*
 * Every file and folder chooser goes through the service that Seam<FileDialogService>::get()
 * returns. The three functions in FileDialogs pass their arguments on unchanged. The fallback
 * defined here answers every chooser with an empty string, which callers take as a cancel.
 */
#include "core/FileDialogs.h"

namespace {
class NoFileDialogs : public FileDialogService
{
public:
    QString openFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &) override { return {}; }
    QString existingDirectory(QWidget *, const QString &, const QString &) override { return {}; }
};
} // namespace

template <>
FileDialogService &Seam<FileDialogService>::fallback()
{
    // A function-local static, so the one fallback object lives until exit and get() can hand out
    // a reference to it.
    static NoFileDialogs none;
    return none;
}

namespace FileDialogs {

QString openFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return Seam<FileDialogService>::get().openFileName(parent, caption, dir, filter);
}

QString saveFileName(QWidget *parent, const QString &caption, const QString &dir, const QString &filter)
{
    return Seam<FileDialogService>::get().saveFileName(parent, caption, dir, filter);
}

QString existingDirectory(QWidget *parent, const QString &caption, const QString &dir)
{
    return Seam<FileDialogService>::get().existingDirectory(parent, caption, dir);
}

} // namespace FileDialogs
