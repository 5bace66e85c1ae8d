/*
 * Finds the operator's theme file and the files it names. resolve turns a stored value into a
 * path, the constructor records whether that path is a file, and file and wallpaper read the INI
 * afresh on each call. These answer empty whenever the theme, the entry or the named file is
 * missing.
 */
#include "ui/Theme.h"

#include "core/IniFile.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UserFiles.h"
#include "core/UniTabPadroes.h"
#include "storage/PathCase.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QPixmap>

Theme::Theme(const QString &themeFile) : path_(resolve(themeFile))
{
    exists_ = !path_.isEmpty() && QFileInfo(path_).isFile();
}

// Beside the program as an installation has them; an installed program
// whose folder holds none reads the shipped ones.
QString Theme::folder()
{
    const QString beside = PathCase::resolve(Session::values().ExeDir, QStringLiteral("bitmaps"));
    return QFileInfo(beside).isDir() ? beside : UserFiles::shippedFolder(QStringLiteral("bitmaps"));
}

QString Theme::resolve(const QString &stored)
{
    const QString value = stored.trimmed();
    if (value.isEmpty())
        return {};
    // A value with a slash or backslash is a full path, kept only when it exists on this computer;
    // e.g. a missing "C:\Temas\azul.ini" becomes "azul.ini" looked up in folder(). A bare name
    // always goes to folder().
    const bool bareName = !value.contains(QLatin1Char('/')) && !value.contains(QLatin1Char('\\'));
    if (!bareName && QFileInfo(value).isFile())
        return value;
    QString name = value;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.section(QLatin1Char('/'), -1);
    return PathCase::resolve(folder(), name);
}

QString Theme::storedName(const QString &themeFile) { return QFileInfo(themeFile).fileName(); }

QString Theme::wallpaper() const
{
    if (!exists_)
        return {};
    IniFile ini(path_);
    if (!ini.load())
        return {};
    const QString name = ini.value(QStringLiteral("Geral"), QStringLiteral("papel")).trimmed();
    if (name.isEmpty())
        return {};
    // Unlike file(), the wallpaper is looked up beside the theme file, not in folder().
    const QString full = PathCase::resolve(QFileInfo(path_).absolutePath(), name);
    return QFileInfo(full).isFile() ? full : QString();
}

QString Theme::file(const QString &section, const QString &key) const
{
    if (!exists_)
        return {};
    IniFile ini(path_);
    if (!ini.load())
        return {};
    const QString name = ini.value(section, key).trimmed();
    if (name.isEmpty())
        return {};
    const QString full = PathCase::resolve(folder(), name);
    return QFileInfo(full).isFile() ? full : QString();
}

QIcon Theme::windowIcon(const QString &name)
{
    OperatorService::Preferences own;
    // Only an operator whose preferences read with themeIcons "S" gets theme icons. Without
    // TTabPadroes::instance() or readable preferences, a null icon comes back.
    if (!TTabPadroes::instance() || !OperatorService::readPreferences(&own) || own.themeIcons != QLatin1String("S"))
        return {};
    const QString file = Theme(own.theme).file(QStringLiteral("Icones"), name);
    return file.isEmpty() ? QIcon() : QIcon(file);
}

QIcon Theme::builtInButton(int index)
{
    static const char *const labels[] = {"Cli", "Etq", "CEP", "Emp", "Calc", "Per", "Bkp", "Opr"};
    static const QColor colours[] = {QColor(0, 90, 170), QColor(200, 120, 0), QColor(0, 140, 90), QColor(120, 60, 150),
                                     QColor(90, 90, 90), QColor(180, 30, 40), QColor(20, 110, 130), QColor(60, 100, 30)};
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Colours and labels repeat every eight buttons: index 9 draws like index 1.
    p.setBrush(colours[index % 8]);
    p.setPen(colours[index % 8].darker(140));
    // A 29-pixel rounded square inset by 1.5 keeps the edge pen inside the 32-pixel picture.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 5, 5);
    QFont f = QApplication::font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, QString::fromLatin1(labels[index % 8]));
    return QIcon(pixmap);
}
