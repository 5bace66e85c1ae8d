#pragma once

#include "labels/LabelRowSource.h"

#include <QtGlobal>

#include <climits>

// Each client of a source given copies times in a row, so that a client's
// labels come out side by side; text and sheet runs read it as any source.
class LabelCopies : public LabelRowSource
{
public:
    LabelCopies(LabelRowSource &source, int copies) : source_(source), copies_(qMax(1, copies)) {}

    // copies × the source's count, held at the largest int (the progress
    // only needs the proportion).
    int count() override { return int(qMin<qint64>(qint64(source_.count()) * copies_, INT_MAX)); }
    bool next(LabelClient *client) override
    {
        if (left_ == 0) {
            if (!source_.next(&current_))
                return false;
            left_ = copies_;
        }
        --left_;
        *client = current_;
        return true;
    }

private:
    LabelRowSource &source_;
    int copies_;
    int left_ = 0;
    LabelClient current_;
};
