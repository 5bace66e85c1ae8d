#pragma once

#include "clients/ClientRecord.h"
#include "testsupport/TempInstallation.h"

#include <QString>
#include <QVariant>

#include <memory>

// A new installation with company 001's client tables made, the session
// working on it; locking as the test sets it.
class ClientFixture
{
public:
    ClientFixture();
    ~ClientFixture();

    bool start();
    TempInstallation &installation() { return inst_; }
    QString centralDir() const { return inst_.tabelasDir() + QStringLiteral("001/"); }

    // A record from "field=value" pairs, normalised and checked.
    static ClientRecord record(const QList<QPair<QString, QString>> &fields);
    // One stored value read through a cursor of its own (null without the row).
    QVariant stored(const QString &table, const QString &keyField, const QVariant &key, const QString &field) const;
    int count(const QString &table) const;

private:
    TempInstallation inst_;
};
