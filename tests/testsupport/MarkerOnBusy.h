#pragma once

#include "core/BackupMarker.h"
#include "core/Busy.h"

#include <QString>

// Stands for a backup on another computer that claims its marker file the
// moment this program first says it is busy: after a command's first look
// at the marker, before it goes on. The marker is held, as a running
// backup holds it, until this object goes.
class MarkerOnBusy : public BusyIndicator
{
public:
    explicit MarkerOnBusy(const QString &marker) : marker_(marker), seam_(*this) {}
    void begin() override
    {
        if (claimed)
            return;
        claimed = hold_.claim(marker_) == BackupMarker::Hold::Result::Created;
    }
    void end() override {}

    bool claimed = false;

private:
    QString marker_;
    BackupMarker::Hold hold_;
    ScopedSeam<BusyIndicator> seam_;
};
