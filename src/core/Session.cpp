/*
 * Keeps one SessionValues per process; reset() assigns default-constructed values.
 */
#include "core/Session.h"

namespace Session {

SessionValues &values()
{
    static SessionValues session;
    return session;
}

void reset() { values() = SessionValues{}; }

} // namespace Session
