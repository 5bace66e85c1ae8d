#pragma once

#include <QString>
#include <QStringList>

// Names of a job's files ("PF3.txt" and the like) made unique per process
// and per job: stem + "." + process id + "." + job number + ".txt", so two
// programs on one computer, or two jobs of one program, never write into one
// file. The process id in the name also tells which files a dead process
// left behind.
namespace JobFileNames {

QString name(const QString &dir, const QString &stem, int job);
// A number for the next job of this process.
int nextJob();

// Whether a "PF*.txt" file in dir may be removed: it is this process's, its
// process is gone, or it carries no process id at all (older names).
bool removable(const QString &fileName);
// Removes those files directly in dir, except the ones listed.
void sweep(const QString &dir, const QStringList &keep = {});

} // namespace JobFileNames
