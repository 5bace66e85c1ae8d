// A backup or another program of the family on another computer, for the
// tests:
//   marker_peer MARKER
//     claims the marker at the path MARKER ("…/Tabelas/Trava.bkp"), prints
//     "Created", "Exists" or "Failed", and holds it until its input closes
//     (then releases it) or it is killed (then the marker is left stale).
#include "core/BackupMarker.h"
#include "testsupport/TestEngine.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    TestEngine::mountFromEnvironment();
    if (app.arguments().size() != 2)
        return 2;
    BackupMarker::Hold hold;
    const char *outcome = "Failed";
    switch (hold.claim(app.arguments().at(1))) {
    case BackupMarker::Hold::Result::Created:
        outcome = "Created";
        break;
    case BackupMarker::Hold::Result::Exists:
        outcome = "Exists";
        break;
    case BackupMarker::Hold::Result::Failed:
        break;
    }
    std::printf("%s\n", outcome);
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return hold.release() ? 0 : 1;
}
