#pragma once
// Exception classes of the audio components and the numbers of their
// message texts (see platform/ResStrings.h for the texts themselves).
// A failed platform step is reported as the step's own numbered text around
// the text of the error, "Não foi possível abrir a placa de som:\n<text>":
// StepError(msg::WaveInOpenFailed, ...). Every word the operator reads is a
// numbered string, so the language file translates it; the error's text is
// a numbered string too, or the system's own words (snd_strerror).

#include <string>

#include "platform/Exceptions.h"
#include "platform/ResStrings.h"

namespace zt {

class EMMWaveInError : public Exception {
public:
    using Exception::Exception;
};
class EMMTriggerError : public Exception {
public:
    using Exception::Exception;
};
class EMMConnectorError : public Exception {
public:
    using Exception::Exception;
};
class EMMConverterError : public Exception {
public:
    using Exception::Exception;
};
class EMMWaveError : public Exception {
public:
    using Exception::Exception;
};
class EMMACMError : public Exception {
public:
    using Exception::Exception;
};
class EMMAudioError : public Exception {
public:
    using Exception::Exception;
};
class EMMMpegError : public Exception {
public:
    using Exception::Exception;
};

namespace msg {
inline constexpr int UnableToLoad = 28040;
inline constexpr int ChangeWhileOpen = 28060;
inline constexpr int InvalidDeviceID = 28061;
inline constexpr int HeaderAllocFailed = 28064;
inline constexpr int UnableToStart = 28080;
inline constexpr int ErrorFillingBuffer = 28081;
inline constexpr int UnknownError = 28086;
inline constexpr int CantRecordFormat = 28087;
inline constexpr int CouldNotCreateThread = 28088;
inline constexpr int InvalidWaveFormat = 28089;
inline constexpr int NoRecordingDevice = 28160;
inline constexpr int UnableToOpen = 28162;
inline constexpr int UnableToClose = 28163;

// The capture's steps (each "%s" is the reason).
inline constexpr int WaveInOpenFailed = 29150;
inline constexpr int WaveInPrepareHeaderFailed = 29151;
inline constexpr int WaveInAddBufferFailed = 29152;
inline constexpr int WaveInStartFailed = 29153;
inline constexpr int WaveInPauseFailed = 29154;
inline constexpr int WaveInRestartFailed = 29155;
inline constexpr int WaveInStopFailed = 29156;
inline constexpr int WaveInResetFailed = 29157;
inline constexpr int WaveInUnprepareHeaderFailed = 29158;
inline constexpr int WaveInCloseFailed = 29159;
inline constexpr int WaveInGetPositionFailed = 29160;
inline constexpr int WaveInRecordFailed = 29161;  // the device failed while recording
inline constexpr int WaveInThreadFailed = 29162;
// The capture back end's texts for its own result codes.
inline constexpr int WaveInNoError = 29163;
inline constexpr int WaveInBadDeviceIdText = 29164;
inline constexpr int WaveInInvalidHandleText = 29165;
inline constexpr int WaveInNoMemoryText = 29166;
inline constexpr int WaveInInvalidParamText = 29167;
inline constexpr int WaveInBadFormatText = 29168;
inline constexpr int WaveInStillQueuedText = 29169;
inline constexpr int WaveInUnpreparedText = 29170;
// The MP3 encoder.
inline constexpr int Mp3CreateFileFailed = 29171;  // path, reason
inline constexpr int Mp3LibraryMissing = 29172;
inline constexpr int Mp3UnsupportedInput = 29173;
inline constexpr int Mp3InitStreamFailed = 29174;
inline constexpr int Mp3EncodeFailed = 29175;
inline constexpr int Mp3DeinitStreamFailed = 29176;
// The pump's steps (each "%s" is the reason).
inline constexpr int TriggerOpenFailed = 29177;
inline constexpr int TriggerStartFailed = 29178;
inline constexpr int TriggerThreadFailed = 29179;
// Audio files and conversion.
inline constexpr int WaveCreateFailed = 29180;
inline constexpr int WaveBufferFailed = 29181;
inline constexpr int WaveReadFailed = 29182;
inline constexpr int WaveInvalid = 29183;
inline constexpr int NotAnAudioFile = 29184;
inline constexpr int UnableToConvert = 29185;
inline constexpr int MpegUnknownError = 29186;
inline constexpr int MpegLibraryVersion = 29187;
}  // namespace msg

// The numbered text of a step (msg::WaveInOpenFailed, ...) around the text
// of its error.
inline std::string StepError(int stepMessage, const std::string& text) {
    return FormatResString(stepMessage, {text});
}

}  // namespace zt
