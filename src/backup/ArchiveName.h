#pragma once

#include <QString>

// A path as an archive names it, before anything is made of it. Only a plain
// relative path ("001/TbCli.db") may become a file of a restore: a name that
// could climb out of its folder or mean something else on another system
// refuses the whole restore instead.
namespace ArchiveName {

// Empty for a relative, "/"-separated path of plain parts; else why not: an
// absolute name, an empty, "." or ".." part, a backslash (a separator on the
// system that may have made the archive), a control character.
QString problem(const QString &name);

// The message for a restore refused over name, shown as shownAs when given
// (control characters as "?").
QString refusal(const QString &name, const QString &shownAs = {});

} // namespace ArchiveName
