/*
 * Keeps a per-user marker file in the running temporary folder, named after the program's own code
 * with ".log". Its first line holds the session's start time. If the file is still there at the
 * next start, the earlier run did not end cleanly.
 */
#include "app/SessionMarker.h"

#include "core/AppCodes.h"
#include "core/BrDate.h"
#include "core/Clock.h"
#include "core/Session.h"
#include "core/UserFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace SessionMarker {

QString temporaryDirectory()
{
    return UserFiles::runningTempDir();
}

QString path() { return temporaryDirectory() + AppCodes::own() + QStringLiteral(".log"); }

bool exists() { return QFileInfo(path()).isFile(); }

bool create()
{
    QFile file(path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    const QByteArray line = (BrDate::dateTimeToStr(Clocks::current().now()) + QLatin1Char('\n')).toUtf8();
    // Returns true only when the whole line was written and flushed.
    return file.write(line) == line.size() && file.flush();
}

QString startTime()
{
    QFile file(path());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readLine()).trimmed();
}

void remove()
{
    if (QFile::exists(path()))
        QFile::remove(path());
}

} // namespace SessionMarker
