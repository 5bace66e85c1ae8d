#pragma once

#include "core/Busy.h"

// The hourglass over the whole application while a long step runs; does
// nothing without a windowed application.
class WaitCursor : public BusyIndicator
{
public:
    void begin() override;
    void end() override;
};
