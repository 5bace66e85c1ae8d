/*
 * Points the per-user environment variables at folders inside a QTemporaryDir for the object's
 * lifetime, and puts them back in the destructor. Every change goes through set or unset, which
 * append the previous value to saved_. The destructor walks that list backwards, so a variable
 * changed twice ends with the value it had before the first change. The accessors only build paths
 * under the temporary home, and writeFile creates a file there along with its parent folders.
 */
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// The per-user layout for the life of the object: REMETIX_USER_FILES=1 and
// the user's folders (configuration, cache, data, runtime 0700) and the
// computer's defaults file in a throw-away home, as an installed program on
// a folder it may not write sees them. The environment is restored after.
class UserLayout
{
public:
    UserLayout()
    {
        set("REMETIX_USER_FILES", QByteArray("1"));
        set("XDG_CONFIG_HOME", path("config").toUtf8());
        set("XDG_CACHE_HOME", path("cache").toUtf8());
        set("XDG_DATA_HOME", path("data").toUtf8());
        set("XDG_RUNTIME_DIR", path("run").toUtf8());
        set("REMETIX_COMPUTER_CONFIG", path("etc/remetix/remetix.ini").toUtf8());
        QDir().mkpath(path("run"));
        // Owner-only read, write and search permissions, the 0700 expected of a runtime directory.
        QFile::setPermissions(path("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    ~UserLayout()
    {
        // Reverse order matters when one name was saved more than once: the oldest saved value is
        // applied last.
        for (auto it = saved_.crbegin(); it != saved_.crend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.constData());
            else
                qputenv(it->first.constData(), it->second);
        }
    }
    UserLayout(const UserLayout &) = delete;
    UserLayout &operator=(const UserLayout &) = delete;

    QString path(const QString &below) const { return QDir(home_.path()).filePath(below); }
    QString configFile() const { return path("config/remetix/remetix.ini"); }
    QString computerFile() const { return path("etc/remetix/remetix.ini"); }
    QString runtimeTemp() const { return path("run/remetix/"); }
    QString cacheTemp() const { return path("cache/remetix/"); }
    QString reportsDir() const { return path("data/remetix/"); }

    void set(const char *name, const QByteArray &value)
    {
        saved_.append({QByteArray(name), qgetenv(name)});
        if (!qEnvironmentVariableIsSet(name))
            saved_.last().second = QByteArray();
        qputenv(name, value);
    }
    void unset(const char *name)
    {
        saved_.append({QByteArray(name), qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray()});
        qunsetenv(name);
    }

    static void writeFile(const QString &file, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(file).path());
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(bytes);
    }

private:
    // Removed with its contents when the object dies, after the destructor body has already
    // restored the environment.
    QTemporaryDir home_;
    QList<QPair<QByteArray, QByteArray>> saved_;
};
