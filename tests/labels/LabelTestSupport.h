/*
 * Helpers shared by the label tests: a printer device that records output per job and a folder
 * that replaces TMPDIR while it lives. The rest writes the installation's configuration file and
 * builds label models and clients with defaults.
 */
#pragma once

#include "labels/LabelModel.h"
#include "labels/LabelRowSource.h"
#include "printing/PrinterJobDevice.h"
#include "testsupport/TempInstallation.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

// A printer that keeps each job apart, so a run's jobs can be counted and
// compared.
class JobRecorder : public PrinterJobDevice
{
public:
    // It is opened write-only at construction, so writes reach writeData without the test opening
    // it.
    JobRecorder() { open(QIODevice::WriteOnly); }
    bool finishJob() override
    {
        // Each finished job moves the pending bytes into jobs, and bytes written after the last
        // finishJob stay in current.
        jobs << current;
        current.clear();
        return true;
    }
    // Finished jobs are joined with no separator and followed by the unfinished tail.
    QByteArray all() const { return jobs.join() + current; }

    QList<QByteArray> jobs;
    QByteArray current;

protected:
    qint64 writeData(const char *data, qint64 size) override
    {
        current.append(data, size);
        return size;
    }
};

// A folder that also stands in as the system's temporary directory, where
// the engine keeps its job files.
class LabelTestDir
{
public:
    // The previous TMPDIR is saved before being replaced with the tmp subfolder, and the
    // destructor puts it back.
    LabelTestDir() : previous_(qgetenv("TMPDIR"))
    {
        QDir().mkpath(path(QStringLiteral("tmp")));
        qputenv("TMPDIR", path(QStringLiteral("tmp")).toLocal8Bit());
    }
    ~LabelTestDir()
    {
        // An empty saved value is treated as unset, so a TMPDIR that was set but empty ends up
        // removed.
        if (previous_.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous_);
    }
    QString path(const QString &name = {}) const { return dir_.filePath(name); }
    static QByteArray read(const QString &file)
    {
        QFile f(file);
        // An unreadable file yields "<missing>" so a comparison fails with readable text rather
        // than an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

private:
    QTemporaryDir dir_;
    QByteArray previous_;
};

// The installation's configuration as the computers running the labels have
// it: its data root (and its server on the server run), record locking on or
// off.
inline void writeLockingConfig(const TempInstallation &inst, bool locking)
{
    // Lines end in CRLF. SERVIDOR is written only when the installation has a server address, and
    // the CONFIG section only when locking is on.
    QByteArray config = "[BD]\r\nLOCAL=" + inst.dataRoot().toUtf8() + "\r\n";
    if (!inst.serverAddress().isEmpty())
        config += "SERVIDOR=" + inst.serverAddress().toUtf8() + "\r\n";
    if (locking)
        config += "[CONFIG]\r\nTRAVAMENTO=ATIVO\r\n";
    inst.writeConfig(config);
}

// rows becomes labelsPerColumn, and the optional arguments default to no contact line, top margin
// 0 and pitch "12".
inline LabelModel labelModel(int columns, double widthCm, int leftMargin, int charsBetween, int rows, int linesBetween,
                             bool contact = false, int topMargin = 0, const QString &pitch = QStringLiteral("12"))
{
    LabelModel m;
    m.name = QStringLiteral("TESTE");
    m.columns = columns;
    m.widthCm = widthCm;
    m.leftMargin = leftMargin;
    m.charsBetween = charsBetween;
    m.labelsPerColumn = rows;
    m.linesBetween = linesBetween;
    m.contact = contact;
    m.topMargin = topMargin;
    m.pitch = pitch;
    return m;
}

inline LabelClient client(const QString &name, const QString &street = {}, const QString &city = {},
                          const QString &uf = {}, const QString &cep = {}, const QString &contact = {})
{
    LabelClient c;
    c.nom_cli = name;
    c.end_cli = street;
    c.cid_cli = city;
    c.uf_cli = uf;
    c.cep_cli = cep;
    c.con_cli = contact;
    return c;
}

// Client i gets CEP "80000-" plus i padded to three digits, so client 7 has "80000-007".
inline QList<LabelClient> numbered(int count)
{
    QList<LabelClient> list;
    for (int i = 1; i <= count; ++i)
        list << client(QStringLiteral("CLIENTE %1").arg(i), QStringLiteral("RUA %1").arg(i), QStringLiteral("CIDADE"),
                       QStringLiteral("PR"), QStringLiteral("80000-%1").arg(i, 3, 10, QLatin1Char('0')));
    return list;
}
