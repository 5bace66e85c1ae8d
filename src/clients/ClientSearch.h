#pragma once

#include <QString>

// The client register's address search: the clients whose field holds a
// text anywhere, as a cursor filter that carries the condition itself.
namespace ClientSearch {

// "FIELD LIKE '%text%'" with "%", "_" and "\" in text escaped (they are
// searched as themselves) and quotes doubled; the cursor binds the pattern.
QString containsFilter(const QString &field, const QString &text);

} // namespace ClientSearch
