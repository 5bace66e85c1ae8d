#include "core/SessionEvents.h"

// Gives the process one SessionEvents object, created on first use.
SessionEvents &SessionEvents::instance()
{
    static SessionEvents events;
    return events;
}
