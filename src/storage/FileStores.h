#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TableSession;
class TableReplacement;
struct TableDef;

// The files engine's TableSession and TableReplacement (see TableSession.h).
namespace FileStores {

std::unique_ptr<TableSession> openSession(const QString &dir, const QStringList &tables, bool write);
std::unique_ptr<TableReplacement> replaceTable(const QString &dir, const QString &name, const TableDef &definition);

} // namespace FileStores
