#pragma once

#include "core/UniTabPadroes.h"
#include "testsupport/TempInstallation.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// A new installation with MASTER (level 0) logged in and company 001
// ("PR") as the working company, its client register flags as the test
// asks, ready for the client register window.
class ClientWindowFixture
{
public:
    ClientWindowFixture();
    ~ClientWindowFixture();

    bool start(bool automaticCodes = true, bool supplierLink = false);
    TTabPadroes &global() { return *global_; }
    TempInstallation &installation() { return inst_; }
    QString centralDir() const;

    // Rows written straight into the files, as another computer would.
    void addClient(int code, const QString &name, const QVariantMap &fields = {});
    void addRow(const QString &table, const QVariantMap &fields);
    void setTitle(int field, const QString &title);
    void setStored(int code, const QString &field, const QVariant &value);

    QVariant stored(const QString &table, const QString &keyField, const QVariant &key, const QString &field) const;
    QVariant client(int code, const QString &field) const { return stored(QStringLiteral("TbCli"), QStringLiteral("cod_cli"), code, field); }
    int count(const QString &table) const;

private:
    TempInstallation inst_;
    std::unique_ptr<TTabPadroes> global_;
};
