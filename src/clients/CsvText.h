#pragma once

#include <QString>

// Text values in CSV files that spreadsheet programs open. A cell that starts
// with "=", "+", "-" or "@" (or a tab or carriage return) is taken there as a
// formula and run: a client named =HYPERLINK(...) would act in the office's
// spreadsheet. Such a value is written with a single quote before it, which
// spreadsheets show as text and do not keep; the import takes the quote off
// again. A value that already starts with quotes before such a character gets
// one more, so every value reads back as it was written.
namespace CsvText {

// True when value needs the quote before it.
bool needsQuote(const QString &value);
// "'" + value when it needs the quote; value otherwise.
QString neutralised(const QString &value);
// The value neutralised() was given.
QString restored(const QString &cell);

} // namespace CsvText
