// Any bytes as a client import file: the reader must end, count its lines
// as the file has them, and either give records or name the line of a quote
// never closed. Every field also goes through the spreadsheet neutralisation
// and must read back as it was.
#include "clients/CsvReader.h"
#include "clients/CsvText.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    require(buffer.open(QIODevice::ReadOnly));
    const int lines = int(bytes.count('\n')) + 1;
    CsvReader reader(buffer);
    reader.skipBom();
    reader.setSeparator(CsvReader::separatorOf(reader.peekLine()));
    QList<QByteArray> fields;
    int records = 0;
    int lastLine = 0;
    while (reader.next(fields)) {
        require(!fields.isEmpty());
        require(reader.recordLine() > lastLine && reader.recordLine() <= lines);
        lastLine = reader.recordLine();
        ++records;
        for (const QByteArray &field : fields) {
            const QString text = QString::fromLatin1(field);
            require(CsvText::restored(CsvText::neutralised(text)) == text);
            require(!CsvText::needsQuote(CsvText::neutralised(text)) || CsvText::neutralised(text).startsWith(QLatin1Char('\'')));
        }
    }
    require(!reader.failed());
    require(records <= lines);
    if (reader.unclosedQuoteLine() != 0) {
        require(reader.unclosedQuoteLine() > lastLine && reader.unclosedQuoteLine() <= lines);
        require(!reader.next(fields)); // stays at the error
    }
    return 0;
}
