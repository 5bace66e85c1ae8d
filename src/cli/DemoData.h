#pragma once

#include <QString>

// The company to try the program on, written by `demo` into an installation
// and by `init --demo` into a new one before it is moved into place.
namespace DemoData {

// Company 001 with automatic client codes and its tables, its clients, the
// operator MASTER working on it and the label models, in the installation
// whose data root is programDir; refused when it already has companies.
// false with the reason in error.
bool writeTables(const QString &programDir, QString *error);

// Printer settings in exeDir's "Impressoras.ini" that print into dataRoot.
bool writePrinterSettings(const QString &exeDir, const QString &dataRoot);

// The line that tells what was written.
QString summary();

} // namespace DemoData
