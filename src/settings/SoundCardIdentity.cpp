/*
 * Builds and splits the "device|name" identity text of a sound card, and finds a saved card in the
 * current card list by its device, preferring one whose name also matches.
 */
#include "settings/SoundCardIdentity.h"

namespace zt {

std::string SoundCardIdentityText(const std::string& device, const std::string& name) {
    return device + "|" + name;
}

// A text without a bar is all device.
std::string SoundCardIdentityDevice(const std::string& identity) {
    return identity.substr(0, identity.find('|'));
}

std::string SoundCardIdentityName(const std::string& identity) {
    const size_t bar = identity.find('|');
    return bar == std::string::npos ? std::string() : identity.substr(bar + 1);
}

// Example: cards "default|Default", "CARD=USB,DEV=0|Other", "CARD=USB,DEV=0|USB Audio CODEC": the
// saved third text gives 2; a saved "CARD=USB,DEV=0|Old name" gives 1, the first card with that
// device.
int FindSoundCard(const std::vector<std::string>& cards, const std::string& saved) {
    const std::string device = SoundCardIdentityDevice(saved);
    if (device.empty()) return -1;
    int sameDevice = -1;
    for (size_t i = 0; i < cards.size(); ++i) {
        if (SoundCardIdentityDevice(cards[i]) != device) continue;
        if (cards[i] == saved) return int(i);
        if (sameDevice < 0) sameDevice = int(i);
    }
    return sameDevice;
}

}  // namespace zt
