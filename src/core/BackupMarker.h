#pragma once

#include "storage/SharedServices.h"

#include <QString>

#include <memory>

// The backup marker "Trava.bkp" of a folder of tables. Its existence shuts
// the rest of the installation out of the folder, as it always has for
// every program that tests it. A backup or restore holds a byte lock on its
// marker for as long as it lives, on whichever computer it runs, so a marker
// nobody holds is that of a run that was killed: stale.
// On a server installation the markers live on the server (see
// SharedServices): the same functions answer for them by the marker's path,
// and no marker file is made or looked for in the data root.
namespace BackupMarker {

QString path(const QString &folder);

enum class State { Absent, Held, Stale };
State state(const QString &marker);

// Removes marker when nobody holds it; true when it was removed here.
bool removeStale(const QString &marker);

// "O arquivo de travamento … de um backup/restauração interrompido foi removido: …"
QString removedText(const QString &marker);

// Whether folder's marker shuts the installation out of it now. A marker
// nobody holds was left by a run that was killed: the restore it may have
// left half-done in root (the data root) is completed or undone, the marker
// goes and the operator is told. One that cannot be settled still blocks.
bool blocks(const QString &folder, const QString &root);

// Whether a marker of name ("Web.Ctr", made by another program of the
// family) exists in folder, held or not.
bool present(const QString &folder, const QString &name);

// A marker created and held by this process.
class Hold
{
public:
    enum class Result { Created, Exists, Failed };
    Hold() = default;
    ~Hold();
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // Creates the marker only when it does not exist yet, already held.
    Result claim(const QString &marker);
    // Removes the marker (while still held); false when it could not be removed.
    bool release();
    bool held() const { return fd_ >= 0 || shared_; }

private:
    QString marker_;
    int fd_ = -1;
    std::unique_ptr<SharedServices::MarkerHold> shared_; // on the server
};

} // namespace BackupMarker
