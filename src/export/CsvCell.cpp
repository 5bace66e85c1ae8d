#include "export/CsvCell.h"

#include "core/Cp1252.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace CsvCell {

namespace {

// Latin-1 where the code page is Latin-1; the 32 bytes between, each
// where the code page's converter reads it; '?' for every other unit.
struct Table
{
    char bytes[0x10000];
    Table()
    {
        std::fill(std::begin(bytes), std::end(bytes), '?');
        for (int u = 0; u < 0x100; ++u)
            bytes[u] = char(u);
        for (int b = 0x80; b < 0xa0; ++b) {
            bytes[b] = '?';
            const QString read = Cp1252::decode(QByteArray(1, char(b)));
            if (read.size() == 1 && read.at(0).unicode() >= 0x80)
                bytes[read.at(0).unicode()] = char(b);
        }
    }
};

} // namespace

const char *cp1252()
{
    static const Table table;
    return table.bytes;
}

} // namespace CsvCell
