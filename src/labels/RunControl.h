#pragma once

#include <functional>

// What a label run (text or sheet) shares with the window that drives it:
// the pause and cancel flags the progress window sets on the run's own
// thread, and the hooks the run calls as it goes.
class RunControl
{
public:
    RunControl();

    void setPaused(bool on) { paused_ = on; }
    bool paused() const { return paused_; }
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }

    // Percentage done, after each label placed.
    std::function<void(int)> onProgress;
    // Lets the user interface run after each label (default: the pending
    // events at the first label, then every 20 ms: a pass of the event loop
    // per label would cost more than the label itself).
    std::function<void()> processEvents;
    // Runs again and again while paused until the pause or the run ends
    // (default: waits for events a moment at a time).
    std::function<void()> whilePaused;

protected:
    // Waits out a pause; false when the run was cancelled.
    bool waitWhilePaused()
    {
        while (paused_ && !cancelled_)
            whilePaused();
        return !cancelled_;
    }

    bool paused_ = false;
    bool cancelled_ = false;
};
