/*
 * Copies one old table into a target table. It hands ParadoxChild two callbacks: the header
 * callback builds the value converter and the TableCopy once the field list is known, and each
 * record callback converts and adds one row. Refused rows are counted and passed to the refused
 * hook. The copy is finished only when the read reports no damage.
 */
#include "OldTableCopy.h"

#include "OldValues.h"
#include "ParadoxChild.h"
#include "TableCopy.h"

#include <memory>

OldTableCopy::Result OldTableCopy::copy(const QString &dbFile, const QString &memoFile, const QString &target, const Hooks &hooks)
{
    constexpr qint64 progressEvery = 100000;
    Result result;
    std::unique_ptr<TableCopy> copy;
    std::unique_ptr<OldValues> values;
    qint64 records = 0, expected = 0;
    QVariantList row;
    QString reason;
    ParadoxChild::Sink sink;
    // Runs once, before any record; copy and values can only be made here because the fields come
    // from the header.
    sink.header = [&](const RecordStream::TableHeader &header) {
        values = std::make_unique<OldValues>(header);
        QStringList fields;
        for (const RecordStream::Field &field : header.fields)
            fields << QString::fromLatin1(field.name);
        copy = std::make_unique<TableCopy>(target, fields);
        for (auto f = hooks.fixed.cbegin(); f != hooks.fixed.cend(); ++f)
            copy->setFixed(f.key(), f.value());
        if (hooks.skippedField)
            for (const QString &field : copy->skippedFields())
                hooks.skippedField(field);
        expected = header.records;
        row.resize(header.fields.size());
    };
    sink.record = [&](const RecordStream::Values &in) {
        ++records;
        // A null stream value stays a null QVariant. Others go through OldValues, whose
        // StreamError ends the read and comes back as damage.
        for (int i = 0; i < in.size(); ++i)
            row[i] = in.at(i) ? values->value(i, *in.at(i)) : QVariant();
        if (copy->add(row, &reason)) {
            ++result.migrated;
        } else {
            ++result.refused;
            if (hooks.refused)
                hooks.refused(records, reason);
        }
        // records counts refused rows too, so 250 000 records report progress at 100 000 and 200
        // 000.
        if (hooks.progress && records % progressEvery == 0)
            hooks.progress(records, expected);
    };
    result.damage = ParadoxChild::read(dbFile, memoFile, sink, hooks.silenceSeconds);
    // An empty damage means the end frame arrived, which needs the header, so copy is set. On
    // damage finish() is skipped.
    if (result.damage.isEmpty())
        copy->finish();
    else
        result.migrated = result.refused = 0; // the copy goes with its transaction
    return result;
}
