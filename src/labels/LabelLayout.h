#pragma once

#include "labels/LabelModel.h"
#include "labels/LabelRowSource.h"

#include <QString>

// One row of labels: five line buffers, the clients' texts side by side in
// the model's columns, each cut to the label width so that no text spills
// into the next column.
class LabelLayout
{
public:
    static constexpr int lineCount = 5;

    explicit LabelLayout(const LabelModel &model);

    int width() const { return width_; }
    // Starts a new row: every buffer holds the left margin.
    void startRow();
    // Puts client in column (1-based) of the row being built; columns are
    // filled in order from 1.
    void add(const LabelClient &client, int column);
    // The row's line as built so far (the text after the last add()).
    const QString &line(int index) const
    {
        QString &line = lines_[index];
        if (line.size() != used_[index])
            line.truncate(used_[index]);
        return line;
    }

    // The texts of one label, L1 to L5 (the contact layout when the model
    // prints contacts and the client has one).
    static void labelLines(const LabelClient &client, bool contactLayout, QString out[lineCount]);
    // Leading and trailing blanks and control characters removed.
    static QString trimmed(const QString &text);
    // The row's line holds nothing but blanks and control characters.
    bool blank(int index) const { return !text_[index]; }

private:
    LabelModel model_;
    int width_;
    // The buffers stand at the longest row's length while a row is built
    // (used_ says how much of it is the row's), so that placing a label
    // never resizes them.
    qsizetype full_;
    mutable QString lines_[lineCount];
    qsizetype used_[lineCount] = {};
    bool text_[lineCount] = {}; // a label put more than blanks in the line
};
