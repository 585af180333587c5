// The chooser component over the codec manager's formats, and the stored
// export format in the per-user store.

#include "audio/convert/FormatChooserComponent.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "audio/convert/FormatChooser.h"
#include "platform/UserStore.h"
#include "support/TempDir.h"

namespace zt {
namespace {

// Store key under which the tests write and read the stored export format, always with the value
// name "Formato".
constexpr const char* kKey = "SOFTWARE\\Zelta Tresona";

// Answers the chooser with the first format of a given codec and keeps the
// request it was shown.
class ScriptedChooser final : public FormatChooser {
public:
    // Installs itself as the chooser on construction and restores the earlier one on destruction,
    // so the override lasts exactly as long as the object.
    ScriptedChooser() { previous_ = SetFormatChooser(this); }
    ~ScriptedChooser() override { SetFormatChooser(previous_); }
    // Every call records the title, initial format and offered tags, even when it then cancels.
    WaveFormatPtr Choose(const FormatChoiceRequest& request) override {
        ++asked;
        title = request.title;
        initial = request.initial;
        tags.clear();
        for (const FormatChoiceTag& t : request.tags) tags.push_back(t.tag);
        if (!answerTag) return nullptr;
        // Answers with a copy of the first format offered for answerTag; a tag that is missing or
        // offers no formats counts as a cancel.
        for (const FormatChoiceTag& t : request.tags)
            if (t.tag == answerTag && !t.formats.empty())
                return CopyWaveFormat(t.formats.front().get());
        return nullptr;
    }
    uint16_t answerTag = 0;  // 0: cancel
    int asked = 0;
    std::string title;
    const WAVEFORMATEX* initial = nullptr;
    std::vector<uint16_t> tags;

private:
    FormatChooser* previous_ = nullptr;
};

class ACMTest : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME points at the fixture's temporary directory for the length of each test and
    // is unset afterwards.
    ACMTest() { ::setenv("XDG_CONFIG_HOME", dir_.path().c_str(), 1); }
    ~ACMTest() override { ::unsetenv("XDG_CONFIG_HOME"); }
    test::TempDir dir_;
    ScriptedChooser chooser_;
};

TEST_F(ACMTest, ExecuteOffersTheCodecsAndKeepsTheChoice) {
    FormatChooserComponent acm;
    EXPECT_TRUE(acm.ACMPresent());
    EXPECT_GE(acm.NumCodecs(), 2);
    EXPECT_EQ(acm.Title(), "Select...");
    const WAVEFORMATEX source = MakePCMFormat(16, 2, 44100);

    // Tag 0x31 is 49, the GSM tag used across these tests.
    chooser_.answerTag = 0x31;
    ASSERT_TRUE(acm.Execute(&source, "Escolha o formato desejado"));
    EXPECT_EQ(chooser_.title, "Escolha o formato desejado");
    EXPECT_EQ(chooser_.initial, &source);
    for (uint16_t tag : {uint16_t(1), uint16_t(0x31), uint16_t(6), uint16_t(7)})
        EXPECT_NE(std::find(chooser_.tags.begin(), chooser_.tags.end(), tag), chooser_.tags.end())
            << tag;
    ASSERT_NE(acm.Format(), nullptr);
    EXPECT_EQ(acm.Format()->wFormatTag, 0x31);

    // Cancelled: false, and the earlier choice is not replaced.
    chooser_.answerTag = 0;
    EXPECT_FALSE(acm.Execute(&source));
    // A call without a title shows the component's default title.
    EXPECT_EQ(chooser_.title, "Select...");
    EXPECT_EQ(acm.Format()->wFormatTag, 0x31);

    // Restricted to the source's tag, only PCM is offered.
    acm.SetEnumFormats(TMMACMEnumFormats::efRestrict);
    acm.Execute(&source);
    EXPECT_EQ(chooser_.tags, std::vector<uint16_t>{1});
}

TEST_F(ACMTest, StoredFormatRoundTripsAndBadValuesReadAsNone) {
    // Before anything is stored, loading finds nothing.
    EXPECT_FALSE(FormatChooserComponent::LoadFormat(kKey, "Formato"));
    FormatChooserComponent acm;
    chooser_.answerTag = 0x31;
    const WAVEFORMATEX source = MakePCMFormat(16, 1, 8000);
    ASSERT_TRUE(acm.Execute(&source));
    FormatChooserComponent::StoreFormat(acm.Format(), kKey, "Formato");
    WaveFormatPtr loaded = FormatChooserComponent::LoadFormat(kKey, "Formato");
    ASSERT_TRUE(loaded);
    ASSERT_EQ(WaveFormatSize(loaded.get()), WaveFormatSize(acm.Format()));
    // The loaded record must match the chosen one byte for byte, codec extra bytes included.
    EXPECT_EQ(0, std::memcmp(loaded.get(), acm.Format(), WaveFormatSize(acm.Format())));

    const std::string good(reinterpret_cast<const char*>(acm.Format()),
                           WaveFormatSize(acm.Format()));
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than a record", good.substr(0, 16)},
        {"codec data cut off", good.substr(0, good.size() - 1)},
        {"longer than the read buffer", good + std::string(1100, '\0')},
        {"no channels",
         [&] {
             std::string b = good;
             // Bytes 2 and 3 of a WAVEFORMATEX hold nChannels, so zeroing them leaves a record
             // with no channels.
             b[2] = b[3] = 0;
             return b;
         }()},
    };
    for (const Case& c : cases) {
        WriteUserValue(kKey, "Formato", c.bytes);
        EXPECT_FALSE(FormatChooserComponent::LoadFormat(kKey, "Formato")) << c.what;
    }
}

}  // namespace
}  // namespace zt
