#pragma once

#include "clients/ClientRecord.h"
#include "testsupport/TempInstallation.h"

#include <QString>
#include <QVariant>

#include <memory>

// A new installation with company 001's client tables made, the session
// working on it; locking as the test sets it. On the server run the
// installation is built on a fresh database of its own, mounted on its data
// root as the program mounts one, and the other computers of the tests find
// it there: the command line through the configuration's SERVIDOR (config),
// the peers through REMETIX_TEST_SERVER, which they mount on
// REMETIX_TEST_MOUNT (the data root).
class ClientFixture
{
public:
    ClientFixture();
    ~ClientFixture();

    bool start();
    TempInstallation &installation() { return inst_; }
    QString centralDir() const { return inst_.tabelasDir() + QStringLiteral("001/"); }
    // The configuration's [BD] section for the installation: LOCAL, and
    // SERVIDOR on the server run.
    QByteArray config() const;

    // A record from "field=value" pairs, normalised and checked.
    static ClientRecord record(const QList<QPair<QString, QString>> &fields);
    // One stored value read through a cursor of its own (null without the row).
    QVariant stored(const QString &table, const QString &keyField, const QVariant &key, const QString &field) const;
    int count(const QString &table) const;

private:
    TempInstallation inst_;
    QString server_; // the database of the installation on the server run
    QByteArray testServer_; // REMETIX_TEST_SERVER as it was before start
};
