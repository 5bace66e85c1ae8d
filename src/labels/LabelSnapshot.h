#pragma once

#include "labels/LabelRowSource.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryFile>

class Query;

// The selected clients taken once, in the selection's order, into a scratch
// file of the program's private folder, so that the client tables are let go
// before anything is printed: a run that waits on a pause or a slow printer
// holds no read on them, and every other computer goes on saving clients.
// The run's total is the number of rows taken, never a second count over
// tables that may have changed since.
//
// The file is made readable by this user only and loses its name the moment
// it is made: nothing stays behind when the snapshot goes, whatever ends the
// process. Each row keeps the label's fields as the text the run reads, so
// the labels are the same bytes a run straight from the query printed.
class LabelSnapshot : public LabelRowSource
{
public:
    // folder: where the scratch file is made (see privateFolder()).
    explicit LabelSnapshot(const QString &folder);
    ~LabelSnapshot() override;
    LabelSnapshot(const LabelSnapshot &) = delete;
    LabelSnapshot &operator=(const LabelSnapshot &) = delete;

    // <temporary folder>/<program>/ (ExeDir/Temp/<program>/ beside the
    // program: UserFiles), the running program's own folder of scratch files
    // (made when missing).
    static QString privateFolder();

    // Reads every row of query, which stands on its first row, then closes
    // it. false when the rows could not be read or kept (the user told).
    bool take(Query &query);

    int count() override { return count_; }
    bool next(LabelClient *client) override;
    // Taking or reading the rows stopped on an error (the user told).
    bool failed() const { return failed_; }

private:
    bool fill(qsizetype needed);
    bool fail(const QString &text);

    QString folder_;
    QTemporaryFile file_;
    int count_ = 0;
    int read_ = 0;
    QByteArray buffer_;
    qsizetype at_ = 0;
    bool failed_ = false;
};
