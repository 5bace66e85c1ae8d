#pragma once

#include "core/BackupMarker.h"
#include "core/RunningCopies.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

// The data modules a backup or restore closes while it copies their files
// and opens again afterwards. The command line has none.
struct DataModules
{
    std::function<void()> freeGlobal;
    std::function<bool()> createGlobal;   // false: the program must end (the module told why)
    std::function<void()> freeCompany;
    std::function<bool()> createCompany;
};

// The entries of one backup or restore: "000" the global tables, NNN a
// company. Preparing one claims its marker "Trava.bkp" (created
// exclusively, so two runs never both hold it, and held by a byte lock while
// this run lives; a marker nobody holds, a killed run's, is removed after the
// restore it may have left half-done is settled, and the operator is told),
// then makes sure no other
// operator works with it and closes the data module holding its tables.
// Releasing deletes only the markers this run created and opens again only
// the modules it closed, in the order they were prepared.
//
// A restore replaces the files under the entry, so it also makes sure no
// other running copy has the entry's folder open (for the global entry: any
// copy, logged in or not, since a copy at the password window has the global
// tables open; for a company: the command line's runs on it, which hold no
// presence record), and keeps copies from coming in until it is released.
class BackupEntries
{
public:
    enum class Purpose { Backup, Restore };
    // workingCompany: the code of the company whose module this process has open (0: none).
    BackupEntries(const QString &programDir, int operatorCode, int workingCompany, DataModules modules = {},
                  Purpose purpose = Purpose::Backup);
    ~BackupEntries();
    BackupEntries(const BackupEntries &) = delete;
    BackupEntries &operator=(const BackupEntries &) = delete;

    // Shows the refusal and answers false when the entry may not be copied.
    bool prepare(int code);
    bool isEmpty() const { return prepared_.isEmpty(); }
    QList<int> codes() const;
    // bac_emp := now for every prepared company (after a successful backup).
    void stampBackup();
    // false when a marker could not be deleted or a module not opened again.
    bool release();

    static QString markerPath(const QString &programDir, int code);
    // Operators other than operatorCode holding a presence record: any
    // operator for code 0, else those whose company is code or uses code as
    // its central company. The first one's name, empty when nobody.
    static QString operatorAtWork(const QString &tabelas, int code, int operatorCode);
    // The refusal of a restore of entry code while count other copies have it open.
    static QString copiesOpenText(int code, int count);

private:
    struct Prepared
    {
        int code = 0;
        QString marker;
        std::shared_ptr<BackupMarker::Hold> hold; // for as long as the entry is prepared
        bool freedModule = false;
        std::shared_ptr<ReplacementGate> gate; // a restore
    };

    bool closeGate(Prepared *entry, const QString &folder);

    QString programDir_;
    QString tabelas_;
    int operatorCode_;
    int workingCompany_;
    DataModules modules_;
    Purpose purpose_;
    QList<Prepared> prepared_;
};
