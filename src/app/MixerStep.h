#pragma once
// What the main window's mixer files share: a mixer step that never holds up
// the window, and the mixer devices of the capture devices.
//
// Threads: main thread only.

#include <string>
#include <vector>

#include "audio/capture/WaveIn.h"
#include "mixer/alsa/AlsaMixerBackend.h"
#include "platform/EventLog.h"
#include "platform/Exceptions.h"
#include "platform/ResStrings.h"

namespace zt {

// Runs a mixer step; an error of the mixer is written to the event log and
// ends only that step. `what` names the step for the reader of this code.
template <class F>
void MixerStep([[maybe_unused]] const char* what, F&& step) {
    try {
        step();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        LogEvent(FormatResString(msg::MixerFailed, {e.what()}));
    }
}

// The mixer devices are the control devices of the capture devices, in the
// same order and with the same names.
std::vector<AlsaMixerDevice> MixerDevicesOf(TMMWaveIn& waveIn);

}  // namespace zt
