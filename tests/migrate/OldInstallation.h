#pragma once

#include <QString>
#include <QVariant>

// An old installation's data root written with the old format's files:
// Tabelas/TbEmp (companies 1 and 2), TbOpr (two operators), TbEtq (two label
// models), TbMod (the program keeps its own), Tabelas/001/TbCli in cp850, Tabelas/001/TbLog (the print log),
// Tabelas/001/TbCli2 (notes in memos), Tabelas/002/TbCli in cp1252.
namespace OldInstallation {

void write(const QString &root);
QString clientsFile(const QString &root, const QString &company); // ".../Tabelas/NNN/TBCLI.DB"
// Company 001's clients, rewritten with rows.
void writeClients(const QString &root, const QList<QVariantList> &rows, int codePage = 850);
// The clients of company 001 as written by write(), and their notes (TbCli2,
// one memo longer than the record's part, one short).
QList<QVariantList> clients();
QList<QVariantList> notes();
QString logMemo();

} // namespace OldInstallation
