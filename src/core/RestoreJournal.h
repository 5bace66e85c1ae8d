#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The journal of one restore that swaps files of a data root. It lives in
// the data root itself ("Restauracao.<tag>.rxj"), beside what it swaps, so
// that any computer sharing the root finds a restore that was killed
// between two swaps, and not only the computer that ran it. The restore
// holds a byte lock on the journal for as long as it lives; a journal
// nobody holds is that of a dead restore, which recoverAll() completes (all
// swaps were made) or undoes. The journal names its files relative to the
// root, so a root mounted elsewhere reads it alike; a journal naming
// anything outside its root is refused and never acted upon.
class RestoreJournal
{
public:
    struct Target
    {
        QString target; // absolute
        bool hadOld = false;
        QString part;  // the staged copy beside the target
        QString aside; // the old file kept aside until the end
    };

    RestoreJournal() = default;
    ~RestoreJournal();
    RestoreJournal(const RestoreJournal &) = delete;
    RestoreJournal &operator=(const RestoreJournal &) = delete;

    // Writes and holds the journal of a restore of targets (all inside root).
    // false: it could not be written (nothing is left behind).
    bool begin(const QString &root, const QStringList &targets, const QList<bool> &hadOld);
    const QList<Target> &targets() const { return targets_; }
    // Every copy stands beside its target.
    bool markSwapping() { return mark("trocando"); }
    // Every target was swapped: the restore is complete.
    bool markDone() { return mark("concluido"); }
    // Removes the journal (the restore ended, one way or the other).
    void finish();

    // Back to the old file (or to no file), whatever step the swap had reached.
    static void rollBack(const Target &t, bool swapping);
    // The restore is complete: the staged copy and the old file go.
    static void discardOld(const Target &t);

    // Settles the restores of root whose process is gone. The files are
    // swapped back or forth only while no other running copy has their
    // folders open: the folders' gates (see ReplacementGate) are closed for
    // the while, unless the caller holds them already (a restore about to
    // begin). Each line of report says what was done or what stands in the
    // way; false when a journal remains (a restore still running, a folder
    // open elsewhere, or a refused journal).
    enum class Gates { Close, HeldByCaller };
    static bool recoverAll(const QString &root, QStringList *report, Gates gates = Gates::Close);
    // The journals in root, held or not.
    static QStringList journals(const QString &root);

private:
    bool mark(const char *state);

    QString path_;
    int fd_ = -1;
    QList<Target> targets_;
};
