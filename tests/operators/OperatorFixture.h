#pragma once

#include "core/UniTabPadroes.h"
#include "testsupport/ScriptedMessages.h"
#include "testsupport/TempInstallation.h"

#include <QVariantMap>

#include <memory>

// A new installation with the global data module started and MASTER
// (code 1, level 0) logged in; the message boxes are scripted.
class OperatorFixture
{
public:
    OperatorFixture();
    ~OperatorFixture();

    TempInstallation inst;
    std::unique_ptr<TTabPadroes> global;
    ScriptedMessages messages;

    void addOperator(int code, const QString &name, const QString &password, int level,
                     const QVariantMap &fields = {}) const;
    void addLevel(int level, const QString &module, const QString &rights) const;
    void addModule(const QString &code, const QString &description, bool ours) const;
    // Logs in as the operator with code, as the login fills the session.
    void logInAs(int code) const;
    // A field of the operator with code through a cursor of its own (null
    // when there is no such operator).
    QVariant stored(int code, const QString &field) const;
    int count(const QString &table, const QString &field, const QVariant &value) const;
};
