/*
 * Holds one process-wide preview host pointer. current() falls back to a host that opens no window
 * and lists no open files.
 */
#include "printing/PreviewHost.h"

namespace {

class NoPreview : public PreviewHost
{
public:
    QStringList openJobFiles() override { return {}; }
    QObject *open(TPrintFast &, const Job &) override { return nullptr; }
    void show(QObject *, TPrintFast &, const QByteArray &, const QByteArray &) override {}
};

PreviewHost *&installed()
{
    static PreviewHost *host = nullptr;
    return host;
}

} // namespace

PreviewHost &PreviewHost::current()
{
    static NoPreview fallback;
    // After install(nullptr), current() returns the fallback again.
    return installed() ? *installed() : fallback;
}

PreviewHost *PreviewHost::install(PreviewHost *host)
{
    PreviewHost *previous = installed();
    installed() = host;
    return previous;
}
