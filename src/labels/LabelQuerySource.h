#pragma once

#include "labels/LabelRowSource.h"

class Query;

// The clients of an open selection query, read forward one row at a time.
class LabelQuerySource : public LabelRowSource
{
public:
    explicit LabelQuerySource(Query &query) : query_(query) {}
    int count() override;
    bool next(LabelClient *client) override;
    // Reading stopped on an error (the user told) rather than at the end.
    bool failed() const { return failed_; }

private:
    Query &query_;
    int count_ = -1;
    bool failed_ = false;
};
