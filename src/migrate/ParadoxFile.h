#pragma once

// Reads one old table with pxlib and writes it to fd as RecordStream frames:
// the header, every record, then the end (or a failure frame with the
// library's reason). Runs inside the child process of ParadoxChild: a fault
// of the library on a damaged file ends the child, never the migration.
// dbPath and mbPath (the memo file; null when there is none) are opened
// read-only and never written. Returns the child's exit status.
namespace ParadoxFile {
int stream(const char *dbPath, const char *mbPath, int fd);
}
