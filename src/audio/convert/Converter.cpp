/*
 * Converts the PCM passing through the chain with a CodecStreamChain, either pushed by BufferReady
 * or pulled by BufferLoad. Recompute derives differ_ and possible_ from the input, effective and
 * enabled state and rebuilds the chain while open. It then announces either the effective or the
 * input format. Opened builds the chain and throws when a needed conversion has no path. Started
 * arms the run flags, and BufferReady feeds input in pieces and pushes the output on in records.
 * BufferLoad pulls and converts from the Input until the destination is full, flushing once the
 * Input is exhausted. Stopped flushes a pushed signal's tail and marks leftover output to be
 * dropped by the worker.
 */
#include "audio/convert/Converter.h"

#include <algorithm>
#include <cstring>

#include "audio/chain/MMErrors.h"

namespace zt {

TMMACMConverter::TMMACMConverter(std::string name) : TMMDSPComponent(std::move(name)) {}

TMMACMConverter::~TMMACMConverter() {
    // Marking destruction first makes SetWaveFormat ignore any request that arrives while the
    // chain is torn down.
    BeginDestroying();
    chain_.reset();
}

void TMMACMConverter::SetEnabled(bool value) {
    if (value == enabled_) return;
    enabled_ = value;
    Recompute();
}

void TMMACMConverter::SetQuality(TMMConvertQuality value) {
    if (value == quality_) return;
    quality_ = value;
    Recompute();
}

// ---- formats ------------------------------------------------------------------

void TMMACMConverter::InputFormatChanged(const WAVEFORMATEX* format) {
    input_ = CopyWaveFormat(format);
    Recompute();
}

void TMMACMConverter::SetWaveFormat(const WAVEFORMATEX* format) {
    // The held (announced) record coming back is the base's re-send after
    // loading, not a new request.
    if (format && format == TMMDSPComponent::GetWaveFormat()) {
        TMMDSPComponent::SetWaveFormat(format);
        return;
    }
    // A null request is ignored and so is any request during destruction; the requested format
    // keeps its old value.
    if (!format || IsDestroying()) return;
    requested_ = CopyWaveFormat(format);
    Recompute();
}

void TMMACMConverter::Loaded() {
    TMMDSPComponent::Loaded();
    Recompute();
}

void TMMACMConverter::PrepareOutputFormat() {
    effective_ = CopyWaveFormat(requested_.get());
}

void TMMACMConverter::Recompute() {
    // With no input format or with conversion disabled, both stay false and the input format is
    // announced.
    differ_ = possible_ = false;
    if (input_ && enabled_) {
        PrepareOutputFormat();
        if (WaveFormatsDiffer(effective_.get(), input_.get())) {
            differ_ = true;
            possible_ = CanConvert(input_.get(), effective_.get(), quality_);
        }
    }
    if (IsOpened()) {
        // A change while open: the old signal ends with the old chain, and
        // the chain must match the new pair.
        if (IsStarted()) Stopped();
        chain_.reset();
        if (differ_ && possible_) {
            chain_ = CodecStreamChain::Build(*input_, *effective_, quality_,
                                             CodecStreamChain::kMaxChunk);
            // A failed build falls back to announcing the input format.
            if (!chain_) possible_ = false;
        }
    }
    // For example, 44100 Hz stereo input with an 8000 Hz mono request announces the 8000 Hz format
    // when a path exists, else the 44100 Hz one.
    TMMDSPComponent::SetWaveFormat(possible_ ? effective_.get() : input_.get());
}

// ---- notifications --------------------------------------------------------------

void TMMACMConverter::Opened() {
    // A second Opened while opened returns, so the chain is built only once per open.
    if (IsOpened()) return;
    if (enabled_ && differ_) {
        if (possible_) {
            chain_ = CodecStreamChain::Build(*input_, *effective_, quality_,
                                             CodecStreamChain::kMaxChunk);
            if (!chain_) possible_ = false;
        }
        // The throw comes before the base Opened, so the converter does not count as opened.
        if (!possible_) throw EMMConverterError(LoadResString(msg::UnableToConvert));
    }
    TMMDSPComponent::Opened();
}

void TMMACMConverter::Started() {
    if (IsOpened() && !IsStarted()) {
        // The flags are reset only on the move to started while opened; a repeated Started leaves
        // a running pass alone.
        inputExhausted_ = flushed_ = false;
        pushed_ = false;
        dropOutput_ = false;
        running_ = true;
    }
    TMMDSPComponent::Started();
}

void TMMACMConverter::Stopped() {
    // Pushing ends with the stop: what the codecs still hold (a resampler's
    // delay, a last part block) belongs to the signal and goes downstream
    // before the downstream members stop in their turn.
    if (running_ && pushed_ && Converting() && GetOutput()) {
        try {
            DropStaleOutput();
            do {
                // A negative Flush result ends the flush; otherwise each round's output is passed
                // on while more is pending and the run continues.
                if (chain_->Flush() < 0) break;
                PassOutput();
            } while (chain_->FlushPending() && running_);
        } catch (...) {
            // A stop never fails: a tail that cannot be converted is lost.
        }
    }
    running_ = false;
    pushed_ = false;
    // The worker's next call discards output left in the chain from this run.
    dropOutput_ = true;
    TMMDSPComponent::Stopped();
}

void TMMACMConverter::Closed() {
    // Stopping first sends the flushed tail downstream while the chain still exists.
    Stopped();
    chain_.reset();
    TMMDSPComponent::Closed();
}

void TMMACMConverter::Reset() {
    TMMDSPComponent::Reset();
    // Clearing the exhaustion flags lets the next pull read the Input again instead of only
    // flushing.
    if (chain_) chain_->Reset();
    inputExhausted_ = flushed_ = false;
}

// ---- data -------------------------------------------------------------------------

bool TMMACMConverter::AnnouncesConversion() const {
    return input_ && WaveFormatsDiffer(TMMDSPComponent::GetWaveFormat(), input_.get());
}

bool TMMACMConverter::Converting() const {
    return enabled_ && differ_ && possible_ && chain_ && IsOpened() && AnnouncesConversion();
}

void TMMACMConverter::Fail() {
    possible_ = false;
    throw EMMConverterError(LoadResString(msg::UnableToConvert));
}

void TMMACMConverter::DropStaleOutput() {
    // exchange clears the flag as it reads it, so each Stopped causes a single drop.
    if (dropOutput_.exchange(false) && chain_) chain_->DropOutput();
}

void TMMACMConverter::PassOutput() {
    // A buffer size of 0 or less gives 1-byte records; with 3000 bytes waiting and a size of 1024
    // the records are 1024, 1024 and 952 bytes.
    const uint32_t limit = static_cast<uint32_t>(std::max<int32_t>(GetBufferSize(), 1));
    while (running_ && chain_->OutputAvailable() > 0) {
        const uint32_t n = std::min(chain_->OutputAvailable(), limit);
        record_ = {};
        // The record points into the chain's output area; the incoming data is not copied into a
        // record of its own.
        record_.wh.lpData = const_cast<char*>(reinterpret_cast<const char*>(chain_->OutputData()));
        record_.wh.dwBufferLength = n;
        record_.wh.dwBytesRecorded = n;
        chain_->Consume(n);
        if (OnBufferReady) OnBufferReady(this, &record_);
        if (TMMDSPComponent* out = GetOutput()) out->BufferReady(&record_);
    }
}

void TMMACMConverter::BufferReady(PWaveHdr buffer) {
    if (!buffer) return;
    // Opened and running with no Output: the buffer is dropped because there is nowhere to push.
    if (IsOpened() && running_ && !GetOutput()) return;
    if (!(running_ && Converting())) {
        // Raw input never goes downstream in place of the converted format
        // this component announces.
        if (!AnnouncesConversion()) TMMDSPComponent::BufferReady(buffer);
        return;
    }
    DropStaleOutput();
    pushed_ = true;
    const auto* p = reinterpret_cast<const uint8_t*>(buffer->wh.lpData);
    // A record without data counts as empty.
    uint32_t remaining = p ? buffer->wh.dwBytesRecorded : 0;
    while (remaining > 0) {
        // For example, 20000 bytes with an 8192-byte chunk and enough room go in as 8192, 8192 and
        // 3616.
        const uint32_t n = std::min({remaining, chain_->ChunkSize(), chain_->InputRoom()});
        std::memcpy(chain_->InputArea(), p, n);
        const int64_t produced = chain_->Convert(n);
        if (produced < 0) Fail();
        // No output, nothing held and no need for more means the input was refused, which counts
        // as a failed conversion.
        if (produced == 0 && !chain_->HoldsLeftover() && !chain_->NeedsMore()) Fail();
        PassOutput();
        p += n;
        remaining -= n;
    }
}

void TMMACMConverter::BufferLoad(PWaveHdr buffer, bool& moreBuffers) {
    if (!buffer) return;
    if (!Converting()) {
        if (!AnnouncesConversion()) TMMDSPComponent::BufferLoad(buffer, moreBuffers);
        return;
    }
    DropStaleOutput();
    auto* dest = reinterpret_cast<uint8_t*>(buffer->wh.lpData);
    // A null destination asks for 0 bytes, so the loop is skipped and 0 bytes are reported.
    const uint32_t wanted = dest ? buffer->wh.dwBufferLength : 0;
    uint32_t filled = 0;
    int emptyConversions = 0;
    while (filled < wanted) {
        // Output already converted is used first, before any more input is pulled.
        if (const uint32_t waiting = chain_->OutputAvailable()) {
            const uint32_t n = std::min(waiting, wanted - filled);
            std::memcpy(dest + filled, chain_->OutputData(), n);
            chain_->Consume(n);
            filled += n;
            continue;
        }
        if (inputExhausted_) {
            // After exhaustion the codecs are flushed until nothing is pending; the loop then ends
            // even if the buffer is not full.
            if (flushed_) break;
            if (chain_->Flush() < 0) Fail();
            flushed_ = !chain_->FlushPending();
            continue;
        }
        record_ = {};
        record_.wh.lpData = reinterpret_cast<char*>(chain_->InputArea());
        record_.wh.dwBufferLength = std::min(chain_->ChunkSize(), chain_->InputRoom());
        bool more = true;
        if (TMMDSPComponent* in = GetInput())
            in->BufferLoad(&record_, more);
        else
            more = false;
        if (!more) inputExhausted_ = true;
        // A reported byte count is never trusted beyond the size offered.
        const uint32_t got = std::min(record_.wh.dwBytesRecorded, record_.wh.dwBufferLength);
        // An empty final pull goes straight to flushing without a conversion.
        if (got == 0 && inputExhausted_) continue;
        const int64_t produced = chain_->Convert(got);
        if (produced < 0) Fail();
        // A stage that took the input without output yet (a resampler
        // filling its filter, part of a block) is progress; only a
        // conversion that took nothing counts as empty.
        const bool progress =
            produced > 0 || (got > 0 && (chain_->NeedsMore() || chain_->HoldsLeftover()));
        // With kEmptyConversionsTolerated at 4, the fifth conversion in a row without progress
        // fails.
        if (progress)
            emptyConversions = 0;
        else if (++emptyConversions > kEmptyConversionsTolerated)
            Fail();
    }
    buffer->wh.dwBytesRecorded = filled;
    // More buffers follow while output, held input or a pending flush remains, or the Input is not
    // exhausted.
    moreBuffers =
        chain_->OutputAvailable() > 0 || chain_->HoldsLeftover() || !inputExhausted_ || !flushed_;
    if (OnBufferLoad) OnBufferLoad(this, buffer, moreBuffers);
}

}  // namespace zt
