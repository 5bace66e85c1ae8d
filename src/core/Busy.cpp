/*
 * Supplies a do-nothing busy indicator as the seam's fallback, and keeps each BusyScope's begin
 * and end paired.
 */
#include "core/Busy.h"

namespace {
class NotShown : public BusyIndicator
{
public:
    void begin() override {}
    void end() override {}
};
} // namespace

template <>
BusyIndicator &Seam<BusyIndicator>::fallback()
{
    static NotShown none;
    return none;
}

// shown_ records whether this scope's begin is outstanding, so repeated restore or again calls
// reach the indicator once.
void BusyScope::restore()
{
    if (shown_)
        Seam<BusyIndicator>::get().end();
    shown_ = false;
}

void BusyScope::again()
{
    if (!shown_)
        Seam<BusyIndicator>::get().begin();
    shown_ = true;
}
