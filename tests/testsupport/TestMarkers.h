#pragma once

#include <QString>

// What a test does to a marker ("…/Tabelas/Trava.bkp") behind the program's
// back, on the engine its folder is on.
namespace TestMarkers {

// The marker left by a program killed while it held it (stale): an empty
// file nobody holds, or the server's row whose holder's session has ended.
bool leaveStale(const QString &marker);

} // namespace TestMarkers
