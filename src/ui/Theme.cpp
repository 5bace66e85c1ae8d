#include "ui/Theme.h"

#include "core/IniFile.h"
#include "core/OperatorService.h"
#include "core/Session.h"
#include "core/UniTabPadroes.h"
#include "storage/PathCase.h"

#include <QFileInfo>

Theme::Theme(const QString &themeFile) : path_(themeFile)
{
    exists_ = !themeFile.trimmed().isEmpty() && QFileInfo(themeFile).isFile();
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
    const QString bitmaps = PathCase::resolve(Session::values().ExeDir, QStringLiteral("bitmaps"));
    const QString full = PathCase::resolve(bitmaps, name);
    return QFileInfo(full).isFile() ? full : QString();
}

QIcon Theme::windowIcon(const QString &name)
{
    OperatorService::Preferences own;
    if (!TTabPadroes::instance() || !OperatorService::readPreferences(&own) || own.themeIcons != QLatin1String("S"))
        return {};
    const QString file = Theme(own.theme).file(QStringLiteral("Icones"), name);
    return file.isEmpty() ? QIcon() : QIcon(file);
}
