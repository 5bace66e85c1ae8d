#pragma once

#include <QString>

#include <functional>

// The operator and level windows read and write shared table files at every
// step; a file that fails (unreadable, locked past the wait) is told to the
// operator and the window goes on, instead of the failure reaching the event
// loop and ending the program.
namespace WindowGuard {

// Runs step; a database failure is shown through TrataErro with context in
// front. false when the step failed.
bool run(const QString &context, const std::function<void()> &step);

} // namespace WindowGuard
