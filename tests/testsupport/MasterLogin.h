#pragma once

#include "core/UniTabPadroes.h"

#include <QString>
#include <QVariant>

#include <memory>

class TempInstallation;

// The global data module started over inst's data root (a fresh session,
// the start-up's boxes answered) with MASTER, level 0, logged in as the
// login panel leaves it. Null when the module does not open.
std::unique_ptr<TTabPadroes> loginMaster(const TempInstallation &inst);

// Rows read back through a cursor of their own, as another computer sees them.
namespace StoredRows {
// One field of the row whose keyField holds key; null without the row.
QVariant value(const QString &dir, const QString &table, const QString &keyField, const QVariant &key, const QString &field);
int count(const QString &dir, const QString &table);
} // namespace StoredRows
