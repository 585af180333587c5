#pragma once
// Numbered strings. Components take their texts from a table keyed by
// number through one lookup function behind a replaceable pointer, so the
// language file can redirect every numbered text at once.
//
// Threads: the loader is replaced on the main thread at start-up, before
// any worker exists; lookups may then come from any thread.

#include <initializer_list>
#include <string>

namespace zt {

using StringLoader = std::string (*)(int id);

// The text of a numbered string through the current loader.
std::string LoadResString(int id);

// The built-in text of a numbered string, or "" for an unknown number.
std::string BuiltInResString(int id);

// Replaces the loader; nullptr restores the built-in table. Returns the
// previous loader.
StringLoader SetStringLoader(StringLoader loader);

// The numbered string with its "%s" replaced by the values, in order.
std::string FormatResString(int id, std::initializer_list<std::string> values);
// `text` with its "%s" replaced by the values, in order; a value that holds
// "%s" itself is not filled in again, and "%s" left over stay as they are.
std::string FillPlaceholders(std::string text, std::initializer_list<std::string> values);

// The recorder's own messages.
namespace msg {
inline constexpr int NotRecordingRetrying = 29110;   // reason
inline constexpr int NotRecordingNoSpace = 29111;    // reason
inline constexpr int WriteFailedWillResume = 29112;  // path, reason
inline constexpr int WriteFailed = 29113;            // path, reason
inline constexpr int RenameFailed = 29114;           // final path, provisional path, reason
inline constexpr int RenameNamesTaken = 29115;       // provisional path, final path
inline constexpr int SegmentFileGone = 29116;        // provisional path
inline constexpr int CopyFailed = 29117;             // final path, copy path, reason
inline constexpr int UnknownReason = 29118;
inline constexpr int CaptureStopped = 29119;
inline constexpr int CaptureDidNotStart = 29120;
inline constexpr int SavedSoundCardMissing = 29121;   // card number
inline constexpr int SavedSoundCardNotFound = 29122;  // saved card's name, card used
inline constexpr int SoundCardsChanged = 29200;       // number of capture devices
inline constexpr int SavedSoundCardAwaited = 29201;   // saved card's name
inline constexpr int MixerFailed = 29202;             // the mixer's error
inline constexpr int UpdateRefused = 29203;           // why
inline constexpr int UpdateInterrupted = 29204;       // why
inline constexpr int QtCatalogueMissing = 29205;      // language tag, folder
inline constexpr int ProcessListReadError = 29206;
inline constexpr int PriorityChangeError = 29207;
// "Gravar" refused: the heading, then one line per value.
inline constexpr int SettingsNotSaved = 29210;
inline constexpr int FolderUnusable = 29211;   // folder, the system's reason
inline constexpr int ValueOutOfRange = 29212;  // value, key, minimum, maximum
inline constexpr int StoppedByOperator = 29213;
// The alarm line while the operator has stopped recording.
inline constexpr int NotRecordingStopped = 29214;
// The alarm line's last line while it holds incidents that have healed.
inline constexpr int AcknowledgeIncidents = 29221;
// The alarm line's count of the older incidents it has no room for.
inline constexpr int EarlierIncidents = 29222;
// cfg.ini's values that could not be used: the heading (cfg.ini's path),
// then one line per value, for a key the settings panel writes (section,
// key, value read, default used) or for one only cfg.ini holds (the same,
// then the key and cfg.ini's path again).
inline constexpr int InvalidSettings = 29140;
inline constexpr int InvalidSettingUntilSaved = 29141;
inline constexpr int InvalidSettingEditFile = 29142;
// The event log's account of the program's life: its start and exit (the
// version), who started a recording, what a save of the settings changed
// in cfg.ini, and each update check with its outcome.
inline constexpr int ProgramStarted = 29240;  // version
inline constexpr int ProgramEnded = 29241;    // version
inline constexpr int RecordingStartedByOperator = 29242;
inline constexpr int RecordingStartedAutomatically = 29243;
inline constexpr int SettingsSaved = 29244;   // the changes, joined by "; "
inline constexpr int SettingChanged = 29245;  // section, key, before, after
inline constexpr int SettingsSavedUnchanged = 29246;
inline constexpr int UpdateCheckNone = 29247;          // the version running
inline constexpr int UpdateCheckAvailable = 29248;     // the version offered
inline constexpr int UpdateCheckFailed = 29249;        // why
inline constexpr int UpdateCheckNotAllowed = 29250;    // why, for UpdateCheckFailed
inline constexpr int UpdateCheckServiceError = 29251;  // why, for UpdateCheckFailed
}  // namespace msg

}  // namespace zt
