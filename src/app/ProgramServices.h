#pragma once

#include "app/PrintFileDialogsAdapter.h"
#include "app/PrintMessagesAdapter.h"
#include "app/WaveSoundPlayer.h"
#include "core/Seam.h"

#include <QTranslator>

// Everything the windowed program puts over the headless defaults, in one
// place: the widget services (boxes, choosers, hourglass), the printing
// library's boxes and preview windows, the sounds, and Qt's own texts
// (standard buttons, print and file choosers) in Brazilian Portuguese. Made once in main,
// after the application object; the printing adapters and the sounds go
// with it.
class ProgramServices
{
public:
    ProgramServices();
    ~ProgramServices();
    ProgramServices(const ProgramServices &) = delete;
    ProgramServices &operator=(const ProgramServices &) = delete;

private:
    QTranslator qtTexts_;
    WaveSoundPlayer sounds_;
    ScopedSeam<SoundPlayer> soundSeam_{sounds_};
    PrintMessagesAdapter printMessages_;
    PrintFileDialogsAdapter printDialogs_;
    PrintMessages *previousPrintMessages_ = nullptr;
    PrintFileDialogs *previousPrintDialogs_ = nullptr;
};
