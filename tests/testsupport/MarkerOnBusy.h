#pragma once

#include "core/Busy.h"

#include <QFile>
#include <QString>

// Stands for a backup on another computer that claims its marker file the
// moment this program first says it is busy: after a command's first look
// at the marker, before it goes on.
class MarkerOnBusy : public BusyIndicator
{
public:
    explicit MarkerOnBusy(const QString &marker) : marker_(marker), seam_(*this) {}
    void begin() override
    {
        if (claimed)
            return;
        QFile file(marker_);
        claimed = file.open(QIODevice::NewOnly);
    }
    void end() override {}

    bool claimed = false;

private:
    QString marker_;
    ScopedSeam<BusyIndicator> seam_;
};
