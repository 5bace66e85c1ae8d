/*
 * Runs a step, turning a DbError into a TrataErro report behind context; other exceptions pass
 * through.
 */
#include "access/WindowGuard.h"

#include "core/UniKernix.h"
#include "storage/DbError.h"

namespace WindowGuard {

bool run(const QString &context, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const DbError &e) {
        Kernix::TrataErro(context, e.message());
        return false;
    }
}

} // namespace WindowGuard
