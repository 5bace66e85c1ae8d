/*
 * One shared job state. abandon() closes the owned output and both job files, and only forgets a
 * borrowed output.
 */
#include "printing/PrintJobState.h"

PrintJobState &PrintJobState::instance()
{
    static PrintJobState state;
    return state;
}

void PrintJobState::abandon()
{
    open = false;
    if (ownedOutput)
        ownedOutput->close();
    ownedOutput.reset();
    output = nullptr;
    aside = nullptr;
    log.close();
    plain.close();
}
