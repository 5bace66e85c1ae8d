#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

// What keeps the computers of an installation apart besides its tables: the
// backup markers ("Trava.bkp", "Web.Ctr", "AtualProd.Ctr"), the program's
// semaphores ("Semaforo.trv") and the small shared documents of a folder
// (the installed applications list, the SQL error log, the integrity
// report). A folder installation keeps them as files of its folders, as it
// always has; an engine that keeps them itself (the server) answers for them
// here, each hold tied to its connection, so a killed or unplugged
// computer's holds end with it. dir and name are those of the file each
// stands for ("<data root>/Tabelas", "Trava.bkp").
class SharedServices
{
public:
    virtual ~SharedServices() = default;

    // Backup markers. A marker's existence shuts the rest of the
    // installation out of its folder; one that exists while nobody holds it
    // was left by a run that was killed (stale).
    enum class MarkerState { Absent, Held, Stale };
    enum class Claim { Created, Exists, Failed };
    // A marker made and held by this process, removed by release (or left
    // stale when the process dies).
    class MarkerHold
    {
    public:
        virtual ~MarkerHold() = default;
        // Removes the marker; false when that failed (it is then still held).
        virtual bool release() = 0;
    };
    virtual MarkerState markerState(const QString &dir, const QString &name) = 0;
    // Makes the marker already held, only when it does not exist.
    virtual Claim claimMarker(const QString &dir, const QString &name, std::unique_ptr<MarkerHold> &hold) = 0;
    // Removes the marker when nobody holds it; true when it was removed here.
    virtual bool removeStaleMarker(const QString &dir, const QString &name) = 0;

    // The program's semaphores: who holds a table name's insert/change/delete
    // lock. A second take of a name this process already holds is granted.
    enum class Take { Taken, Busy, Failed };
    // holder: the operator code of the program that holds it, when Busy.
    virtual Take takeSemaphore(const QString &dir, const QString &name, int operatorCode, int *holder) = 0;
    // Frees name unless another program holds it; false when that could not be asked.
    virtual bool releaseSemaphore(const QString &dir, const QString &name) = 0;

    // Documents: nullopt when there is none.
    virtual std::optional<QByteArray> readDocument(const QString &dir, const QString &name) = 0;
    // Replaces the whole document at once (a reader sees the old or the new one).
    virtual void writeDocument(const QString &dir, const QString &name, const QByteArray &bytes) = 0;
    // Adds bytes at its end (made when missing); two computers appending at once both land whole.
    virtual void appendDocument(const QString &dir, const QString &name, const QByteArray &bytes) = 0;
    virtual bool removeDocument(const QString &dir, const QString &name) = 0;

    // The running copies of a folder (see RunningCopies): each copy holds
    // its presence while it has the folder open; a replacement of the
    // folder's tables closes the gate, which keeps copies from coming in.
    // A hold ends with its object or with the process.
    class CopyHold
    {
    public:
        virtual ~CopyHold() = default;
    };
    enum class Presence { Taken, Replacing, Failed };
    // Replacing: the gate is closed. Failed: error says why.
    virtual Presence holdPresence(const QString &dir, std::unique_ptr<CopyHold> &hold, QString *error) = 0;
    // The copies of other processes in dir (this process's own are not
    // counted); hold keeps the gate closed when none. -1: error says why.
    virtual int closeGate(const QString &dir, std::unique_ptr<CopyHold> &hold, QString *error) = 0;
};
