/*
 * Builds a disposable installation under a temporary folder and, on the server engine, mounts its
 * data root on a database of its own for the object's lifetime. The other methods read or write
 * the configuration file in exeDir() or build the data.
 */
#include "testsupport/TempInstallation.h"

#include "core/InstallationBuilder.h"
#include "testsupport/TestEngine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

TempInstallation::TempInstallation()
{
    QDir().mkpath(exeDir());
    // Empty on the files engine, which the destructor and writeStandardConfig use to tell the
    // engines apart.
    server_ = TestEngine::mountInstallation(dataRoot());
}

TempInstallation::~TempInstallation()
{
    if (!server_.isEmpty())
        TestEngine::unmountInstallation(dataRoot());
}

void TempInstallation::makeTabelas() const { QDir().mkpath(tabelasDir()); }

bool TempInstallation::initData() const
{
    QString error;
    const bool built = InstallationBuilder::build(dataRoot(), &error);
    if (!built)
        qWarning("installation not built: %s", qPrintable(error));
    return built;
}

void TempInstallation::writeConfig(const QByteArray &bytes) const
{
    QFile file(configFile());
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void TempInstallation::writeStandardConfig() const
{
    // CRLF lines, for example "[BD]\r\nLOCAL=<root>/dados/\r\nSERVIDOR=<address>\r\n", with
    // SERVIDOR only on the server run.
    QByteArray bytes = QByteArrayLiteral("[BD]\r\nLOCAL=") + dataRoot().toUtf8() + QByteArrayLiteral("\r\n");
    if (!server_.isEmpty())
        bytes += QByteArrayLiteral("SERVIDOR=") + server_.toUtf8() + QByteArrayLiteral("\r\n");
    writeConfig(bytes);
}

QByteArray TempInstallation::readConfig() const
{
    QFile file(configFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString binaryPath(const QString &name)
{
    // REMETIX_BIN_DIR wins; otherwise the folder of the running test executable.
    QString dir = qEnvironmentVariable("REMETIX_BIN_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(name);
}
