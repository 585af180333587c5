#pragma once
// A sound card's identity as cfg.ini keeps it (key PlacaId), beside the card's
// position in the card list (Placa). A position names another card after a
// USB card enumerates in another order or arrives late; the identity does
// not: it is the ALSA device ("CARD=USB,DEV=0", the card's id, which the
// kernel derives from the card and keeps across reboots, and the device
// number; "default" for ALSA's default device) followed by "|" and the name
// shown in the card list, e.g. "CARD=USB,DEV=0|USB Audio CODEC".
//
// Threads: any; pure functions.

#include <string>
#include <vector>

namespace zt {

// The identity text of a device.
std::string SoundCardIdentityText(const std::string& device, const std::string& name);

// The device part of an identity text ("" for an empty text).
std::string SoundCardIdentityDevice(const std::string& identity);
// The name part ("" when the text has none).
std::string SoundCardIdentityName(const std::string& identity);

// The position in `cards` (the identity texts of the card list, in order) of
// the card `saved` names: the card with the same device, preferring the one
// whose name matches too; -1 when no card has that device (or `saved` is
// empty).
int FindSoundCard(const std::vector<std::string>& cards, const std::string& saved);

}  // namespace zt
