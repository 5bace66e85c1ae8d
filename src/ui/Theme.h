#pragma once

#include <QIcon>
#include <QString>

// The operator's theme file (an INI file): icon files per window and tool
// button in "Icones", the opening and closing sounds in "Geral". The files
// it names lie below ExeDir + "bitmaps/".
class Theme
{
public:
    // themeFile as the operator record keeps it (see resolve()).
    explicit Theme(const QString &themeFile);

    bool exists() const { return exists_; }
    QString path() const { return path_; }
    // ExeDir + "bitmaps", as found on disk whatever its letter case.
    static QString folder();
    // The theme file a stored value names: a file name in folder(); an
    // older full path as it stands, or, when it is missing on this
    // computer, its file name in folder().
    static QString resolve(const QString &stored);
    // What the operator record keeps for a theme file: its name in folder().
    static QString storedName(const QString &themeFile);
    // The wallpaper ("papel" of "Geral", beside the theme file) when it exists.
    QString wallpaper() const;
    // The full path of the file the theme names under section/key, when
    // both the entry and the file exist; empty otherwise.
    QString file(const QString &section, const QString &key) const;

    // The icon the logged-in operator's theme gives the window named name
    // ("ForPer"), when the operator takes icons from the theme; a null icon
    // otherwise (the window keeps its own).
    static QIcon windowIcon(const QString &name);
    // The program's own tool-bar pictures, in the tool bar's order.
    static QIcon builtInButton(int index);

private:
    QString path_;
    bool exists_ = false;
};
