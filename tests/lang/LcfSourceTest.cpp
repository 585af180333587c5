// The translators' sources as the builder reads them: what a line means,
// and a malformed line refused with the file and line that hold it, so a
// translation that the program would silently skip never reaches a
// language file.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "LcfBuilder.h"
#include "lang/CodePages.h"

namespace zt {
namespace {

// Parses text as if read from "fr-FR.txt" and returns the runtime_error's message, or "<accepted>"
// when the parse succeeds, so a case that should fail but passes shows up as a mismatch; an
// exception of another type is not caught here and fails the test.
std::string Error(const std::string& text) {
    try {
        lcf::ParseSource(text, "fr-FR.txt");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "<accepted>";
}

TEST(LcfSourceTest, ReadsSettingsStringsAndWindowEntries) {
    const lcf::LanguageSource source = lcf::ParseSource(
        "\xEF\xBB\xBF# French\n"
        "language = 1036\n"
        "codepage = 1252\n"
        "\n"
        "[strings]\n"
        "28160 = Aucun périphérique\n"
        "29100 = \"  espaces gardés  \"\n"
        "29101 = ligne\\nsuivante \\\"cité\\\" \\\\ fin\n"
        "[TFrmGravar]\n"
        "LabelGravar-Caption = Enregistrer\n"
        "TVFormatos-Items(0).Text = \"  MP3: 32 kbps - 10 Go / mois\"\n"
        "ListView1-Columns<1>.Caption = Taille\n"
        "LabelGravar-Caption = Enregistrer !\n",
        "fr-FR.txt");
    EXPECT_EQ(source.lcid, 1036);
    EXPECT_EQ(source.codePage, 1252);
    EXPECT_EQ(Utf16ToUtf8(source.strings.at(28160)), "Aucun périphérique");
    EXPECT_EQ(Utf16ToUtf8(source.strings.at(29100)), "  espaces gardés  ");
    EXPECT_EQ(Utf16ToUtf8(source.strings.at(29101)), "ligne\nsuivante \"cité\" \\ fin");
    const auto& entries = source.classes.at("TFrmGravar");
    // Four lines under [TFrmGravar] give three entries, since the repeated LabelGravar-Caption key
    // counts once.
    ASSERT_EQ(entries.size(), 3u);
    // A later line for the same key replaces the earlier one in its place.
    EXPECT_EQ(entries[0].first, "LabelGravar-Caption");
    EXPECT_EQ(Utf16ToUtf8(entries[0].second), "Enregistrer !");
    EXPECT_EQ(entries[1].first, "TVFormatos-Items(0).Text");
    EXPECT_EQ(Utf16ToUtf8(entries[1].second), "  MP3: 32 kbps - 10 Go / mois");
    EXPECT_EQ(entries[2].first, "ListView1-Columns<1>.Caption");
}

TEST(LcfSourceTest, AMalformedLineIsRefusedWithItsFileAndLine) {
    struct Case {
        const char* what;
        const char* text;
        const char* error;  // the whole message begins with "fr-FR.txt:<line>: "
    };
    const Case cases[] = {
        {"list entry without a property",
         "language = 1036\n[TFrmGravar]\nTVFormatos-Items(3) = x\n",
         "fr-FR.txt:3: \"TVFormatos-Items(3)\" names an entry of a list, not a text: write the "
         "entry's property after its index (\"TVFormatos-Items(3).Text\")"},
        {"collection entry without a property",
         "language = 1036\n\n[TFrmGravar]\nListView1-Columns<1> = x\n",
         "fr-FR.txt:4: \"ListView1-Columns<1>\" names an entry of a list"},
        {"nested entry without a property",
         "language = 1036\n[TFrmGravar]\nA-Caption = a\nGrid-Columns<0>.Items(2) = x\n",
         "fr-FR.txt:4: \"Grid-Columns<0>.Items(2)\" names an entry of a list"},
        {"no property at all", "language = 1036\n[TFrmGravar]\nLabelGravar- = x\n",
         "fr-FR.txt:3: \"LabelGravar-\" names no property"},
        {"no component", "language = 1036\n[TFrmGravar]\nCaption = x\n",
         "fr-FR.txt:3: \"Component-Property\" expected"},
        {"no equals sign", "language = 1036\n[strings]\n28160 Aucun\n",
         "fr-FR.txt:3: \"key = value\" expected"},
        {"no key", "language = 1036\n[strings]\n = Aucun\n", "fr-FR.txt:3: the key is missing"},
        {"string number", "language = 1036\n[strings]\n28l60 = Aucun\n",
         "fr-FR.txt:3: \"28l60\" is not a number"},
        {"unknown escape", "language = 1036\n[strings]\n28160 = a\\qb\n",
         "fr-FR.txt:3: unknown escape \"\\q\""},
        {"section", "language = 1036\n[strings\n", "fr-FR.txt:2: a section is written"},
        {"unknown setting", "langue = 1036\n", "fr-FR.txt:1: unknown setting \"langue\""},
        {"no language", "[strings]\n28160 = Aucun\n",
         "fr-FR.txt: \"language = <identifier>\" is missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // rfind(c.error, 0) is 0 only when the message starts with c.error, so a case may give
        // just the start of a longer message, as the collection case does without the hint that
        // follows; the streamed second call shows the whole message on failure. The
        // missing-language case has no line number because it concerns the file as a whole.
        EXPECT_EQ(Error(c.text).rfind(c.error, 0), 0u) << Error(c.text);
    }
}

}  // namespace
}  // namespace zt
