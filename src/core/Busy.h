#pragma once

#include "core/Seam.h"

// Tells the user a long step runs (the windowed program shows the hourglass).
// begin/end come in pairs and may nest. The default shows nothing.
class BusyIndicator
{
public:
    virtual ~BusyIndicator() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
};
template <> BusyIndicator &Seam<BusyIndicator>::fallback();

// Busy for the lifetime of the object; ended on every path when it goes.
class BusyScope
{
public:
    BusyScope() { again(); }
    ~BusyScope() { restore(); }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;
    // Ends early (before a question, say), and begins again.
    void restore();
    void again();

private:
    bool shown_ = false;
};
