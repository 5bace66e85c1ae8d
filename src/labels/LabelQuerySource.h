#pragma once

#include "labels/LabelRowSource.h"

#include <functional>

class Query;

// The clients of an open selection query, read forward one row at a time.
class LabelQuerySource : public LabelRowSource
{
public:
    // counter: how many rows the query gives, counted apart (a count over the
    // sorted rows would read them all once more); throws DbError.
    LabelQuerySource(Query &query, std::function<int()> counter) : query_(query), counter_(std::move(counter)) {}
    int count() override;
    bool next(LabelClient *client) override;
    // Reading stopped on an error (the user told) rather than at the end.
    bool failed() const { return failed_; }

private:
    void fail(const QString &engineMessage);

    Query &query_;
    std::function<int()> counter_;
    int count_ = -1;
    bool failed_ = false;
};
