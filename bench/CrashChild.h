#pragma once

#include "storage/TableDef.h"

#include <QStringList>

// The writers the crash benchmark kills: remetix-bench crash-child KIND DIR SEED
// [ADDRESS] (ADDRESS: DIR's tables are on that server).
// Each prepares, prints "ready", then writes until it is killed, printing one
// line after every write that returned (so the parent knows what must survive).
namespace CrashChild {

// A client-like table; withNote adds the column the restructure toggles.
TableDef clients(const QString &name, bool withNote);
// Fills a new table of the client kind with rows first..last in one transaction
// (on the engine of dir).
void fill(const QString &dir, const QString &name, int first, int last);

int run(const QStringList &args);

} // namespace CrashChild
