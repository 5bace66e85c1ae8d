#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The tables an old data root holds that the dictionary knows: the global
// ones in "Tabelas", each company's in "Tabelas/NNN", names matched without
// case. Only regular files are taken (a link could lead anywhere).
struct OldTable
{
    QString company;  // "" for a global table, else "NNN"
    QString name;     // the table as the dictionary names it, upper case ("TBCLI")
    QString file;     // the .DB file
    QString memoFile; // the .MB beside it, empty when there is none
};

struct OldTables
{
    QString tabelas; // the old "Tabelas" folder; empty when there is none
    QList<OldTable> tables;
    // Old tables the program keeps its own of (the dictionary, modules,
    // countries, presence records): named in the report, never copied.
    QList<OldTable> kept;

    // companies: "NNN" codes to take; empty takes every company folder.
    static OldTables scan(const QString &oldRoot, const QStringList &companies);
    // A company code as typed ("1", "001") in its folder form; empty when it is none.
    static QString companyFolder(const QString &typed);
    // "TbCli" or "TbCli (001)", as the report names a table: spelled as the
    // new installation's file is (the old file's name when empty).
    static QString label(const OldTable &table, const QString &spelled = QString());
};
