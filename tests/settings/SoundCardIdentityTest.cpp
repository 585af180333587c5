#include "settings/SoundCardIdentity.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

TEST(SoundCardIdentity, TextAndParts) {
    const std::string text = SoundCardIdentityText("CARD=USB,DEV=0", "USB Audio CODEC");
    EXPECT_EQ(text, "CARD=USB,DEV=0|USB Audio CODEC");
    EXPECT_EQ(SoundCardIdentityDevice(text), "CARD=USB,DEV=0");
    EXPECT_EQ(SoundCardIdentityName(text), "USB Audio CODEC");
    // A name may hold the separator itself.
    EXPECT_EQ(SoundCardIdentityName("CARD=X,DEV=0|A|B"), "A|B");
    EXPECT_EQ(SoundCardIdentityName("CARD=X,DEV=0"), "");
}

TEST(SoundCardIdentity, FindsTheCardByItsDevice) {
    const std::vector<std::string> cards = {
        "default|Default",
        "CARD=CODEC,DEV=0|USB Audio CODEC",
        "CARD=CODEC_1,DEV=0|USB Audio CODEC",
        "CARD=PCH,DEV=0|HDA Intel PCH",
        "CARD=PCH,DEV=2|HDA Intel PCH",
    };
    struct Case {
        const char* saved;
        int found;
    };
    const Case cases[] = {
        {"CARD=CODEC_1,DEV=0|USB Audio CODEC", 2},  // the second of two identical cards
        {"CARD=CODEC,DEV=0|USB Audio CODEC", 1},
        {"CARD=PCH,DEV=2|HDA Intel PCH", 4},  // the device number counts
        {"CARD=CODEC,DEV=0|Renamed", 1},      // the device decides, not the name
        {"default|Default", 0},
        {"CARD=Pro,DEV=0|Studio Pro", -1},
        {"CARD=PCH,DEV=1|HDA Intel PCH", -1},
        {"", -1},
        {"|USB Audio CODEC", -1},  // a name alone names no device
    };
    for (const Case& c : cases) EXPECT_EQ(FindSoundCard(cards, c.saved), c.found) << c.saved;
    // Two devices of the same identity (a list made by hand): the one whose
    // name matches too.
    EXPECT_EQ(FindSoundCard({"a|A", "a|B"}, "a|B"), 1);
    EXPECT_EQ(FindSoundCard({"a|A", "a|B"}, "a|C"), 0);
}

}  // namespace
}  // namespace zt
