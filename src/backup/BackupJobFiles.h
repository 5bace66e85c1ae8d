#pragma once

#include "storage/PathCase.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

// What both kinds of backup in BackupJob use to find and write the files.
namespace BackupJobFiles {

inline QString code3(int code) { return QStringLiteral("%1").arg(code, 3, 10, QLatin1Char('0')); }

// The files of a company's tables (and the global ones) a backup takes.
inline const QStringList TableMasks{QStringLiteral("*.db"), QStringLiteral("*.mb"), QStringLiteral("*.p*"), QStringLiteral("*.y*"),
                                    QStringLiteral("*.x*")};

inline bool syncFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && ::fsync(f.handle()) == 0;
}

// dir/relative with each part found in its folder's own spelling.
inline QString resolveBelow(QString dir, const QString &relative)
{
    for (const QString &part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        dir = PathCase::resolve(dir, part);
    return dir;
}

} // namespace BackupJobFiles
