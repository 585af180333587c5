/*
 * Runs a buffer pump whose rounds happen on a worker thread. Open creates the worker and one
 * stream buffer. Start loads the first buffer on the calling thread and signals the worker, which
 * then calls ProcessBuffer once per round and waits GetInterval milliseconds before the next.
 * ProcessBuffer pushes the loaded buffer and loads the next one. A Stop or Close asked while a
 * round runs only sets stopPending_ or closePending_, and the round finishes it when it leaves.
 * lock_ guards every flag the main thread and the worker share, and run_ counts Starts so a worker
 * failure can be tied to its run.
 */
#include "audio/pump/Trigger.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <system_error>
#include <utility>

#include "audio/chain/DSPThread.h"
#include "audio/chain/MMErrors.h"
#include "platform/ErrorDisplay.h"

namespace zt {

// ---- the worker ------------------------------------------------------------------

// Waits for "go" (one buffer round, then go again unless the pump is
// stopping) or "end". The started signal tells Open that it runs.
class TMMTriggerThread : public TMMDSPThread {
public:
    explicit TMMTriggerThread(TMMTrigger* owner) : TMMDSPThread(owner), pump_(owner) {}
    // Runs in the derived destructor, so lock_, signal_ and the flags still exist while the worker
    // is ended.
    ~TMMTriggerThread() override { TerminateAndWait(); }

    // go_ is a flag, not a count, so several Go calls made before the worker wakes give a single
    // round.
    void Go() EXCLUDES(lock_) {
        MutexLock guard(lock_);
        go_ = true;
        signal_.notify_all();
    }
    // end_ is never cleared, and Execute tests it before go_, so End wins over a Go still pending.
    void End() EXCLUDES(lock_) {
        MutexLock guard(lock_);
        end_ = true;
        signal_.notify_all();
    }
    bool WaitStarted(std::chrono::milliseconds timeout) EXCLUDES(lock_) {
        // The deadline is taken before the lock, so time spent waiting for the lock counts toward
        // the timeout. At the deadline the current started_ is returned, so a late start still
        // gives true.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        UniqueLock guard(lock_);
        while (!started_)
            if (!guard.WaitUntil(signal_, deadline)) return started_;
        return true;
    }

protected:
    void Execute() override {
        {
            MutexLock guard(lock_);
            started_ = true;
            signal_.notify_all();
        }
        // Read when the worker starts, during Open and before Start increments run_. WorkerFailed
        // therefore reports the larger of this value and run_'s current one.
        const uint64_t run = pump_->run_.load();
        try {
            for (;;) {
                {
                    UniqueLock guard(lock_);
                    while (!go_ && !end_) guard.Wait(signal_);
                    if (end_) return;
                    // Cleared so the next round needs a new Go, whether from Start or from the
                    // worker itself.
                    go_ = false;
                }
                if (!pump_->Stopping()) pump_->ProcessBuffer();
                // While stopping, the loop goes back to waiting without arming a new round, so
                // only End or another Go can wake it.
                if (pump_->Stopping()) continue;
                // Clamped to at least 1 ms, so an interval of 0 or less cannot make the loop spin
                // without pausing.
                const auto pause = std::chrono::milliseconds(std::max(pump_->GetInterval(), 1));
                {
                    const auto until = std::chrono::steady_clock::now() + pause;
                    UniqueLock guard(lock_);
                    while (!end_)
                        if (!guard.WaitUntil(signal_, until)) break;
                    if (end_) return;
                }
                // Re-arms itself. With an interval of 20 this gives a round, a 20 ms pause, then
                // the next round, until stopping_ is set.
                if (!pump_->Stopping()) Go();
            }
        } catch (...) {
            // The round failed and nobody marked it handled: this worker
            // ends, the main thread closes the pump and shows the error.
            pump_->WorkerFailed(std::current_exception(), run);
        }
    }

private:
    TMMTrigger* pump_;
    Mutex lock_;
    std::condition_variable signal_;
    bool started_ GUARDED_BY(lock_) = false;
    bool go_ GUARDED_BY(lock_) = false;
    bool end_ GUARDED_BY(lock_) = false;
};

// ---- construction ------------------------------------------------------------------

TMMTrigger::TMMTrigger(std::string name) : TMMCustomSoundComponent(std::move(name)) {}

TMMTrigger::~TMMTrigger() {
    BeginDestroying();
    Close();
    // Close leaves the pump open when a round had a stop pending.
    if (Is(trsOpen)) {
        // A round is still running: its end posts the stop, which would
        // finish the close. Wait for it here instead, serving hand-offs.
        TMMDSPThread::WaitOnMainThread(
            [this] {
                MutexLock guard(lock_);
                return handlerDepth_ == 0;
            },
            std::chrono::milliseconds(0));
        Stop();
        if (Is(trsOpen)) Close();
    }
    // The worker is destroyed before the buffer it pushes is freed.
    thread_.reset();
    control_.DropPending();  // messages still queued must not reach a destroyed pump
    if (buffer_) Allocator().FreeStreamBuffer(buffer_);
    Allocator().Empty();
}

// ---- errors ---------------------------------------------------------------------------

void TMMTrigger::RaiseError(const std::string& message) {
    RaiseReported(std::make_exception_ptr(EMMTriggerError(message)));
}

void TMMTrigger::WorkerFailed(std::exception_ptr error, uint64_t run) {
    {
        MutexLock guard(lock_);
        // Set under lock_ because the main thread reads these flags too.
        threadFailed_ = true;
    }
    PostHandlerFailure(std::move(error), std::max(run, run_.load()), run_);
}

int64_t TMMTrigger::BytesPumped() const {
    MutexLock guard(lock_);
    return bytesPumped_;
}

bool TMMTrigger::Stopping() const {
    MutexLock guard(lock_);
    return stopping_;
}

// ---- properties ------------------------------------------------------------------------

void TMMTrigger::SetBufferSize(int32_t bytes) {
    if (bytes == bufferSizeAsked_) return;
    // The size cannot change while the pump is open.
    if (Is(trsOpen)) RaiseError(LoadResString(msg::ChangeWhileOpen));
    Allocator().Empty();
    // The stored size is clamped. Asking twice for a value below kMinBufferSize therefore passes
    // the equality test both times and empties the allocator again.
    bufferSizeAsked_ = std::max(bytes, kMinBufferSize);
    TMMDSPComponent::SetBufferSize(bufferSizeAsked_);
}

void TMMTrigger::SetWaveFormat(const WAVEFORMATEX* format) {
    // The pointers are compared, not the formats, so an equal format at another address still
    // closes the pump.
    if (format != GetWaveFormat()) Close();
    TMMDSPComponent::SetWaveFormat(format);
}

// ---- Open ------------------------------------------------------------------------------

void TMMTrigger::Open() {
    if (!GetWaveFormat())
        RaiseError(StepError(msg::TriggerOpenFailed, LoadResString(msg::InvalidWaveFormat)));
    if (Is(trsOpen)) Close();
    // Close can leave the pump open with a close deferred until the running round ends. Open then
    // gives up rather than reopening over it.
    if (Is(trsOpen) || closing_) return;
    try {
        OpenSteps();
    } catch (...) {
        ReportError(std::current_exception());
        // The state is marked open so Close's trsOpen check passes and it tears down whatever
        // OpenSteps built. The state is then forced to closed and the error is rethrown.
        StoreState(trsOpen);
        Close();
        StoreState(trsClosed);
        throw;
    }
}

void TMMTrigger::OpenSteps() {
    // A failed or deferred earlier close may have left these flags set, so they are reset before a
    // new open.
    closing_ = closePending_ = false;
    {
        MutexLock guard(lock_);
        stopping_ = stopPending_ = stopPosted_ = threadFailed_ = paused_ = false;
        handlerDepth_ = 0;
    }
    TMMCustomSoundComponent::Opened();
    StartWorker();
    try {
        buffer_ = Allocator().AllocStreamBuffer(static_cast<uint32_t>(bufferSizeAsked_));
    } catch (const std::bad_alloc&) {
        RaiseError(LoadResString(msg::HeaderAllocFailed));
    }
    // The pump counts as open only after the worker and the buffer both exist.
    StoreState(trsOpen);
    Fire(OnOpen);
}

void TMMTrigger::StartWorker() {
    const std::string failure =
        StepError(msg::TriggerThreadFailed, LoadResString(msg::CouldNotCreateThread));
    try {
        thread_ = std::make_unique<TMMTriggerThread>(this);
        // Creating or resuming the thread reports failure as std::system_error. That is turned
        // into the pump's own error with the thread dropped.
        thread_->Resume();
    } catch (const std::system_error&) {
        thread_.reset();
        RaiseError(failure);
    }
    // The worker must set started_ within kThreadWaitMs or Open fails.
    if (!thread_->WaitStarted(std::chrono::milliseconds(kThreadWaitMs))) RaiseError(failure);
}

// ---- Start -----------------------------------------------------------------------------

void TMMTrigger::Start() {
    if (!Is(trsOpen)) Open();
    // Returns when Open failed to open the pump, or when a run is already going.
    if (!Is(trsOpen) || Is(trsStarted)) return;
    try {
        StartSteps();
    } catch (...) {
        ReportError(std::current_exception());
        // A failed start closes the whole pump, not just the run.
        Close();
        StoreState(trsClosed);
        throw;
    }
}

void TMMTrigger::StartSteps() {
    // Incremented once per Start, so a failure can be tied to its run.
    ++run_;
    {
        MutexLock guard(lock_);
        bytesPumped_ = 0;
        handlerDepth_ = 0;
        stopPending_ = stopping_ = stopPosted_ = false;
    }
    TMMCustomSoundComponent::Started();
    {
        MutexLock guard(lock_);
        moreBuffers_ = true;
    }
    SetStateBits(trsStarted);
    // The first buffer is filled here before the worker is signalled, so the first round has data
    // to push.
    const bool data = LoadBuffer();
    if (data) {
        if (OnBufferFilled) OnBufferFilled(this, buffer_);
        // A paused pump's worker holds back at its pause gate until Restart.
        thread_->Go();
        Fire(OnStart);
        return;
    }
    // Nothing to pump: the run never started, so it ends without OnStop.
    TMMCustomSoundComponent::Stopped();
    ClearStateBits(trsStarted | trsPaused);
    RaiseError(StepError(msg::TriggerStartFailed, LoadResString(msg::UnableToStart)));
}

// ---- buffers ---------------------------------------------------------------------------

void TMMTrigger::BufferLoad(PWaveHdr buffer, bool& moreBuffers) {
    // The chain sees the full buffer length to fill. Afterwards the length is cut to the bytes
    // recorded, so PushBuffer and bytesPumped_ count only filled bytes.
    buffer->wh.dwBufferLength = static_cast<uint32_t>(GetBufferSize());
    buffer->wh.dwBytesRecorded = 0;
    buffer->lpLooping = 0;
    TMMDSPComponent::BufferLoad(buffer, moreBuffers);
    buffer->wh.dwBufferLength = buffer->wh.dwBytesRecorded;
}

bool TMMTrigger::LoadBuffer() {
    bool more = false;
    {
        MutexLock guard(lock_);
        moreBuffers_ = false;
    }
    BufferLoad(buffer_, more);
    const bool data = buffer_->wh.dwBytesRecorded > 0;
    MutexLock guard(lock_);
    // More data is assumed only after a load that gave bytes, so a load of 0 bytes ends the stream
    // even when the source reports more.
    moreBuffers_ = more && data;
    return data;
}

void TMMTrigger::PushBuffer() {
    {
        MutexLock guard(lock_);
        bytesPumped_ += buffer_->wh.dwBufferLength;
    }
    TMMDSPComponent::BufferReady(buffer_);
}

void TMMTrigger::ProcessBuffer() {
    {
        UniqueLock guard(lock_);
        while (paused_ && !stopping_) guard.Wait(resume_);
        if (stopping_ || !Is(trsStarted)) return;
        // Counts the rounds in progress. Stop reads handlerDepth_ to decide whether to defer, and
        // Leave's destructor runs LeaveHandler on every way out, exceptions included.
        ++handlerDepth_;
    }
    // Leaving the round: the outermost handler posts the stop when the data
    // has ended or a stop was asked for meanwhile.
    struct Leave {
        TMMTrigger* self;
        ~Leave() { self->LeaveHandler(); }
    } leave{this};
    try {
        PushBuffer();
        bool more, pending;
        {
            MutexLock guard(lock_);
            more = moreBuffers_;
            pending = stopPending_;
        }
        // A stop asked during the push means no further load.
        if (more && !pending) {
            // An empty load in the middle of a run is an error.
            if (!LoadBuffer()) RaiseError(LoadResString(msg::ErrorFillingBuffer));
            {
                MutexLock guard(lock_);
                pending = stopPending_;
                more = moreBuffers_;
            }
            if (!pending) {
                if (OnBufferFilled) OnBufferFilled(this, buffer_);
                // The source's last data goes out in this round.
                if (!more) PushBuffer();
            }
        }
    } catch (...) {
        ReportError(std::current_exception());
        bool handled = false;
        if (OnErrorEx) OnErrorEx(this, handled);
        // An error the OnErrorEx handler marks as handled ends here. Otherwise it reaches
        // Execute's catch, which ends the worker through WorkerFailed.
        if (!handled) throw;
    }
}

// ---- Stop ------------------------------------------------------------------------------

void TMMTrigger::Stop() {
    if (!Is(trsStarted) && !Is(trsPaused)) return;
    {
        MutexLock guard(lock_);
        // Setting stopping_ and notifying resume_ releases a round parked at the pause gate, which
        // then returns without pushing.
        stopping_ = true;
        resume_.notify_all();
        if (handlerDepth_ > 0) {
            // The running round posts the stop when it leaves.
            stopPending_ = true;
            return;
        }
        stopPending_ = false;
        paused_ = false;
    }
    ClearStateBits(trsStarted | trsPaused);
    TMMCustomSoundComponent::Stopped();
    Fire(OnStop);
    // Finishes a Close that was deferred while a round ran.
    if (closePending_) Close();
}

// ---- Close -----------------------------------------------------------------------------

void TMMTrigger::Close() {
    if (!Is(trsOpen)) return;
    // Blocks a nested Close while one is under way. The exception is the deferred one that Stop
    // re-enters with closePending_ set.
    if (closing_ && !closePending_) return;
    closing_ = true;
    try {
        if (Is(trsStarted) || Is(trsPaused)) Stop();
        {
            MutexLock guard(lock_);
            if (stopPending_) {
                // closing_ stays true, so further Close calls return until the round ends and Stop
                // calls Close.
                closePending_ = true;
                return;
            }
        }
        CloseSteps();
    } catch (...) {
        // A failing close must not leave the pump half open; the exception
        // itself goes no further.
        closing_ = closePending_ = false;
        StoreState(trsClosed);
        EndWorker();
        if (buffer_) Allocator().FreeStreamBuffer(buffer_);
    }
}

void TMMTrigger::CloseSteps() {
    closePending_ = false;
    StoreState(trsClosed);
    // Queued control messages are dropped so none acts on the closed pump.
    control_.DropPending();
    TMMCustomSoundComponent::Closed();
    // The worker ends before the buffer it uses is freed.
    EndWorker();
    if (buffer_) Allocator().FreeStreamBuffer(buffer_);
    // Cleared before OnClose because Open returns while closing_ is set, so an OnClose handler can
    // reopen the pump.
    closing_ = false;
    Fire(OnClose);
}

void TMMTrigger::EndWorker() {
    if (!thread_) return;
    // The worker is told to end, then waited on for at most kThreadWaitMs, and dropped either way.
    thread_->End();
    // On the main thread the wait serves the worker's hand-offs, so a
    // worker inside one can still finish.
    thread_->WaitFor(std::chrono::milliseconds(kThreadWaitMs));
    thread_.reset();
}

// ---- Pause / Restart ---------------------------------------------------------------

void TMMTrigger::Pause() {
    if (!Is(trsOpen)) Open();
    // Pausing needs only an open pump. A pump paused before Start holds its rounds at the pause
    // gate.
    if (!Is(trsOpen) || Is(trsPaused)) return;
    RunOrClose([&] {
        {
            MutexLock guard(lock_);
            paused_ = true;
        }
        SetStateBits(trsPaused);
        TMMCustomSoundComponent::Paused();
        Fire(OnPause);
    });
}

void TMMTrigger::Restart() {
    // Only a run that is both started and paused is restarted.
    if (!Is(trsStarted) || !Is(trsPaused)) return;
    RunOrClose([&] {
        {
            MutexLock guard(lock_);
            paused_ = false;
            // Wakes a round waiting in ProcessBuffer so it goes on pushing.
            resume_.notify_all();
        }
        ClearStateBits(trsPaused);
        TMMCustomSoundComponent::Restarted();
        Fire(OnRestart);
    });
}

}  // namespace zt
