#pragma once

#include "storage/Table.h"

#include <QList>
#include <QString>

// The data dictionary at run time: TbStr and TbStrD of the global tables
// directory, the verified-structures table TbVerEstru, the index descriptions,
// and the structure check that every table passes before it is opened.
class DataDictionary
{
public:
    DataDictionary();

    Table TbStr;
    Table TbStrD;
    Table TbVerEstru;

    // The dictionary version V: ver_str of the first TbStr record.
    int version() const { return version_; }
    void setVersion(int v) { version_ = v; }
    void readVersion();

    // The index descriptions query. On failure its text goes to the SQL
    // error log, the error is reported, and the lookups answer empty.
    static QString indexDescriptionsSql();
    bool loadIndexDescriptions(const QString &tabelasDir);
    bool indexDescriptionsLoaded() const { return indexesLoaded_; }

    QString tableDescription(const QString &name);
    QString indexDescription(const QString &table, const QString &fieldList) const;
    QString indexFields(const QString &table, const QString &description) const;

    // True when the table can be opened; false when the program must end
    // (the user has been told why, or the integrity checker refused it).
    bool checkStructure(const QString &tableName, const QString &dictName, const QString &directory,
                        const QString &programDir);

    // TbVerEstru's key for a file, in upper case with ".DB". Below the data
    // root (programDir, the session's ProgramDir when empty) it is the path
    // from there with backslashes, "TABELAS\\001\\TBCLI.DB", so the same file
    // has one key however the share is mounted; elsewhere the full path.
    static QString verifiedKey(const QString &directory, const QString &fileBase,
                               const QString &programDir = QString());
    // The key of directory itself: what the keys of its files begin with.
    static QString verifiedDirectoryKey(const QString &directory, const QString &programDir = QString());
    // A key written as a full path (as older runs wrote every key) in the
    // relative form: its tail from the last "TABELAS" component, backslashes,
    // upper case. Empty for a relative key or a path without that component.
    static QString relativeFormOf(const QString &storedKey);

    // "UPDATE <table> SET ASS_OPR = 0" when the table has an edit stamp.
    static void releaseStamps(const QString &directory, const QString &tableName);

private:
    struct IndexRow
    {
        QString table;
        QString fields;
        QString description;
    };
    bool createTable(const QString &dictName, const QString &directory, const QString &programDir,
                     const QString &tableName, bool copy, const QString &fileBase, const QString &description);
    bool verifyTable(const QString &dictName, const QString &directory, const QString &programDir,
                     const QString &tableName, bool copy, const QString &fileBase, const QString &description);
    // Puts TbVerEstru on the record of the file: the one under key, or, for a
    // relative key, one an older run wrote under the file's full path.
    bool locateVerified(const QString &key);
    bool failedUpdate(const QString &directory, const QString &fileBase, const QString &description);

    int version_ = 0;
    bool indexesLoaded_ = false;
    QList<IndexRow> indexRows_;
};
