/*
 * Implements how a chain driver passes its notifications along its segment, plus the lifecycle
 * helpers the drivers share. Each notification override first walks the segment, from SegmentStart
 * down to the next sound component, delivering the note to the members. Only then does it run the
 * base notification, so the driver itself comes last. Closed and Stopped hand the note to the next
 * downstream driver before walking. Every walk is capped by WalkLimit, so a cycle in the links
 * ends the loop. OnError is deduplicated per exception under lock_, and the deferred stop and
 * handler failures reach the main thread through control_, tagged with a run or session so that
 * stale ones are dropped.
 */
#include "audio/chain/SoundComponent.h"

#include <utility>

#include "platform/ErrorDisplay.h"

namespace zt {

namespace {
// No chain is longer than the number of live components; a walk that gets
// further has met a cycle made through the raw link stores and stops.
size_t WalkLimit() {
    // One step more than LiveCount(): with 3 live components a walk may take at most 4 steps.
    return TMMDSPComponent::LiveCount() + 1;
}
}  // namespace

TMMCustomSoundComponent::TMMCustomSoundComponent(std::string name)
    : TMMDSPComponent(std::move(name)) {}

TMMCustomSoundComponent::~TMMCustomSoundComponent() = default;

TMMDSPComponent* TMMCustomSoundComponent::SegmentStart() {
    TMMDSPComponent* c = this;
    size_t steps = WalkLimit();
    // The post-decrement lets at most WalkLimit() moves upstream happen; the walk stops early at a
    // component without Input.
    while (c->GetInput() && steps-- > 0) {
        c = c->GetInput();
        // Meeting this again means a cycle, or an upstream driver owns the components above, so
        // the segment starts here.
        if (c == this) return this;
        if (c->IsSoundComponent()) return this;
    }
    return c;
}

TMMDSPComponent* TMMCustomSoundComponent::NextSoundComponent() {
    TMMDSPComponent* c = GetOutput();
    size_t steps = WalkLimit();
    // Ends at the chain's end, at this component (a cycle) or at the step limit, each giving
    // nullptr.
    while (c && c != this && steps-- > 0) {
        if (c->IsSoundComponent()) return c;
        c = c->GetOutput();
    }
    return nullptr;
}

void TMMCustomSoundComponent::Deliver(TMMDSPComponent* member, Note note) {
    switch (note) {
        case Note::Opened:
            member->Opened();
            break;
        case Note::Closed:
            member->Closed();
            break;
        case Note::Started:
            member->Started();
            break;
        case Note::Paused:
            member->Paused();
            break;
        case Note::Restarted:
            member->Restarted();
            break;
        case Note::Stopped:
            member->Stopped();
            break;
        case Note::Reset:
            member->Reset();
            break;
    }
}

void TMMCustomSoundComponent::Walk(Note note, bool withBufferSize, bool includeNextDriver) {
    TMMDSPComponent* c = SegmentStart();
    size_t steps = WalkLimit();
    // The walk passes this component once and skips it, because the driver is notified by its own
    // base call; meeting it a second time means the links loop.
    bool passedSelf = false;
    while (c && steps-- > 0) {
        if (c == this) {
            if (passedSelf) break;  // back at the start: a cycle
            passedSelf = true;
        } else {
            const bool driver = c->IsSoundComponent();
            // In the stopping walk the next driver was already notified by DispatchStopping, so
            // the walk ends before it.
            if (driver && !includeNextDriver) break;
            // The size is set before Opened, so every member is sized by this driver's buffer size
            // when it opens.
            if (withBufferSize) c->SetBufferSize(GetBufferSize());
            Deliver(c, note);
            if (driver) break;
        }
        c = c->GetOutput();
    }
}

void TMMCustomSoundComponent::DispatchForward(Note note) {
    // Only Opened carries the buffer size.
    Walk(note, note == Note::Opened, true);
}

void TMMCustomSoundComponent::DispatchStopping(Note note) {
    // The next driver downstream goes first, so that it stops (and flushes)
    // before the members that feed it.
    if (TMMDSPComponent* next = NextSoundComponent()) Deliver(next, note);
    // includeNextDriver false keeps the downstream driver, already notified above, from receiving
    // the note twice.
    Walk(note, false, false);
}

void TMMCustomSoundComponent::Opened() {
    DispatchForward(Note::Opened);
    TMMDSPComponent::Opened();
}

void TMMCustomSoundComponent::Closed() {
    DispatchStopping(Note::Closed);
    TMMDSPComponent::Closed();
}

void TMMCustomSoundComponent::Started() {
    DispatchForward(Note::Started);
    TMMDSPComponent::Started();
}

void TMMCustomSoundComponent::Paused() {
    DispatchForward(Note::Paused);
    TMMDSPComponent::Paused();
}

void TMMCustomSoundComponent::Restarted() {
    DispatchForward(Note::Restarted);
    TMMDSPComponent::Restarted();
}

void TMMCustomSoundComponent::Stopped() {
    DispatchStopping(Note::Stopped);
    TMMDSPComponent::Stopped();
}

void TMMCustomSoundComponent::Reset() {
    DispatchForward(Note::Reset);
    TMMDSPComponent::Reset();
}

// ---- lifecycle -----------------------------------------------------------------------

void TMMCustomSoundComponent::Fire(const NotifyEvent& event) {
    // During destruction no event fires, even when a handler is set.
    if (event && !IsDestroying()) event(this);
}

void TMMCustomSoundComponent::ReportError(std::exception_ptr error) {
    {
        MutexLock guard(lock_);
        // The same exception object as the last one reported returns quietly, so a rethrow through
        // Close and the operation fires OnError once; a null error is never deduplicated.
        if (error && error == reportedError_) return;
        reportedError_ = error;
    }
    // OnError is called after lock_ is released.
    if (OnError) OnError(this);
}

void TMMCustomSoundComponent::RaiseReported(std::exception_ptr error) {
    ReportError(error);
    std::rethrow_exception(error);
}

void TMMCustomSoundComponent::LeaveHandler() {
    bool post = false;
    {
        MutexLock guard(lock_);
        // Only the outermost handler (depth back to 0) posts, and stopPosted_ keeps it to one post
        // until ClearStopFlagsLocked runs.
        if (--handlerDepth_ == 0 && (stopPending_ || DataEndedLocked()) && !stopPosted_) {
            stopPosted_ = stopping_ = true;
            post = true;
        }
    }
    if (post) PostDeferredStop();
}

void TMMCustomSoundComponent::PostDeferredStop() {
    // The run is captured now: a Start that bumps run_ before the task runs turns this stop into a
    // no-op.
    const uint64_t run = run_.load();
    control_.Post([this, run] {
        if (run == run_.load()) Stop();  // else that run has ended already
    });
}

void TMMCustomSoundComponent::PostHandlerFailure(std::exception_ptr error, uint64_t session,
                                                 const std::atomic<uint64_t>& currentSession) {
    // currentSession is read only when the task runs on the main thread, so a session ended in the
    // meantime is seen.
    control_.Post([this, error = std::move(error), session, &currentSession]() mutable {
        // std::exchange moves the error out, leaving the task's copy empty.
        HandlerFailed(std::exchange(error, {}), session, currentSession);
    });
}

void TMMCustomSoundComponent::HandlerFailed(std::exception_ptr error, uint64_t session,
                                            const std::atomic<uint64_t>& currentSession) {
    // The driver ends: stop, close, their events; then the general error
    // display shows what went wrong.
    if (session == currentSession.load()) Guarded([this] { Close(); });
    if (ShowRunFailure && !IsDestroying())
        Guarded([&] { ShowRunFailure(error); });
    else
        ShowException(std::move(error));
}

}  // namespace zt
