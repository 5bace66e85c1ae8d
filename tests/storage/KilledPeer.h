#pragma once

#include "testsupport/TempInstallation.h"

#include <QProcess>
#include <QString>
#include <QStringList>

// Runs storage-peer (see peer/StoragePeer.cpp) until it reports the point it
// was asked to reach, then kills it with SIGKILL, as a power cut or kill -9
// would: nothing of the process gets to clean up. Returns the peer's report
// ("WRITING", "STOPPED", ...), or its error output when it never got there.
inline QString runPeerAndKill(const QStringList &arguments)
{
    QProcess peer;
    peer.start(binaryPath(QStringLiteral("storage-peer")), arguments);
    if (!peer.waitForStarted(30000))
        return QStringLiteral("NOT STARTED");
    QString said;
    while (said.isEmpty() && (peer.canReadLine() || peer.waitForReadyRead(60000)))
        said = QString::fromUtf8(peer.readLine()).trimmed();
    if (peer.state() != QProcess::NotRunning) {
        peer.kill();
        peer.waitForFinished(30000);
    }
    return said.isEmpty() ? QString::fromUtf8(peer.readAllStandardError()) : said;
}
