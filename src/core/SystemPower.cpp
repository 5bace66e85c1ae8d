/*
 * Supplies the default SystemPower, one function-local ServiceManagerPower, whose calls report
 * only whether the systemctl process started, not whether the machine complied.
 */
#include "core/SystemPower.h"

#include "core/ProcessRunner.h"

template <>
SystemPower &Seam<SystemPower>::fallback()
{
    static ServiceManagerPower power;
    return power;
}

bool ServiceManagerPower::restart()
{
    return Processes::run(QStringLiteral("systemctl"), {QStringLiteral("reboot")}, {}, false).started;
}

bool ServiceManagerPower::shutdown()
{
    return Processes::run(QStringLiteral("systemctl"), {QStringLiteral("poweroff")}, {}, false).started;
}
