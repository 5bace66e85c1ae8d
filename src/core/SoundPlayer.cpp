#include "core/SoundPlayer.h"

namespace {
// Silence is the fallback of Seam<SoundPlayer>, so Sounds::play makes no sound until a player is
// installed.
class Silence : public SoundPlayer
{
public:
    void play(const QString &) override {}
};
} // namespace

template <>
SoundPlayer &Seam<SoundPlayer>::fallback()
{
    static Silence silence;
    return silence;
}

void Sounds::play(const QString &waveFile) { Seam<SoundPlayer>::get().play(waveFile); }
