// The title text module's decoders: property bytes of every type turned
// into UTF-8, and titles kept from the protocols that say UTF-8.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "platform/desktops/titles/decode_text.h"
#include "platform/desktops/titles/utf8_text.h"

namespace {

struct DecodeCase {
    const char *name;
    TextType type;
    std::string bytes;
    std::string expected;
    bool partial = false;
};

void PrintTo(const DecodeCase &c, std::ostream *out) { *out << c.name; }

class Decode : public testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesUtf8) {
    const DecodeCase &c = GetParam();
    char out[512];
    bool full = true;
    size_t length = DecodeText(c.type, c.bytes.data(), c.bytes.size(), c.partial, out,
                               sizeof out, &full);
    EXPECT_EQ(std::string(out, length), c.expected);
    EXPECT_FALSE(full);
}

const std::string Esc = "\x1b";

// An extended segment: ESC % / 1, its length in two bytes, the charset's
// name, STX and the text.
std::string Segment(const std::string &charset, const std::string &text) {
    size_t size = charset.size() + 1 + text.size();
    return Esc + "%/1" + static_cast<char>(0x80 + size / 128) +
           static_cast<char>(0x80 + size % 128) + charset + "\x02" + text;
}

std::string Repeat(const std::string &text, int count) {
    std::string repeated;
    for (int i = 0; i < count; i++)
        repeated += text;
    return repeated;
}

std::string Decoded(TextType type, const std::string &bytes) {
    char out[512];
    bool full;
    return std::string(out, DecodeText(type, bytes.data(), bytes.size(), false, out, sizeof out,
                                       &full));
}

INSTANTIATE_TEST_SUITE_P(
    Types, Decode,
    testing::Values(
        DecodeCase{"utf8_kept", TextType::Utf8, "Привет café", "Привет café"},
        DecodeCase{"utf8_invalid_kept", TextType::Utf8, "a\xff\xc3", "a\xff\xc3"},
        DecodeCase{"latin1", TextType::Latin1, "caf\xe9 \xa9\xff", "café ©ÿ"},
        DecodeCase{"other_valid_utf8", TextType::Other, "naïve", "naïve"},
        DecodeCase{"other_else_latin1", TextType::Other, "na\xefve", "naïve"},
        // Each byte that starts no UTF-8 character is Latin-1, and only it.
        DecodeCase{"other_stray_byte_spoils_nothing", TextType::Other, "naïve café \xff",
                   "naïve café ÿ"},
        DecodeCase{"other_late_stray_byte", TextType::Other, Repeat("é", 150) + "\xe9",
                   Repeat("é", 151)},
        DecodeCase{"other_cut_sequence_is_latin1", TextType::Other, "\xe2\x82 \xc3",
                   "â\u0082 Ã"},
        DecodeCase{"other_partial_leaves_a_cut_character_out", TextType::Other, "a€\xe2\x82",
                   "a€", true},
        // Compound text starts with ASCII in GL and Latin-1 in GR.
        DecodeCase{"ct_default_latin1", TextType::CompoundText, "caf\xe9", "café"},
        DecodeCase{"ct_cyrillic_then_latin1", TextType::CompoundText,
                   Esc + "-L\xbf\xe0\xd8\xd2\xd5\xe2 " + Esc + "-Acaf\xe9", "Привет café"},
        DecodeCase{"ct_greek", TextType::CompoundText, Esc + "-F\xe1\xe2\xe3", "αβγ"},
        DecodeCase{"ct_latin2", TextType::CompoundText, Esc + "-B\xb1\xe6", "ąć"},
        DecodeCase{"ct_utf8_segment", TextType::CompoundText,
                   "a" + Esc + "%G€ 😀" + Esc + "%@\xe9", "a€ 😀é"},
        DecodeCase{"ct_utf8_segment_unclosed", TextType::CompoundText, Esc + "%G€", "€"},
        DecodeCase{"ct_utf8_segment_bad_bytes", TextType::CompoundText,
                   Esc + "%Ga\xff" + Esc + "[b" + Esc + "%@", "a\uFFFD\uFFFD[b"},
        DecodeCase{"ct_gb2312_gr", TextType::CompoundText, Esc + "$)A\xc4\xe3\xba\xc3",
                   "你好"},
        DecodeCase{"ct_jisx0208_gl", TextType::CompoundText,
                   Esc + "$(B\x24\x33\x24\x73" + Esc + "(B!", "こん!"},
        DecodeCase{"ct_ksc5601_gr", TextType::CompoundText, Esc + "$)C\xc7\xd1", "한"},
        DecodeCase{"ct_katakana_gr", TextType::CompoundText, Esc + ")I\xb1", "ｱ"},
        DecodeCase{"ct_extended_segment", TextType::CompoundText,
                   Esc + "%/1\x80\x89" "koi8-r\x02\xd0\xd2", "пр"},
        DecodeCase{"ct_direction_controls_dropped", TextType::CompoundText,
                   "\x9b" "2]ab\x9b]", "ab"},
        // What cannot be decoded is U+FFFD, never an escape byte.
        DecodeCase{"ct_unknown_set", TextType::CompoundText, Esc + "-~\xe9z",
                   "\uFFFDz"},
        DecodeCase{"ct_unknown_escape", TextType::CompoundText, "a" + Esc + "#5b",
                   "a\uFFFDb"},
        DecodeCase{"ct_escape_cut_off", TextType::CompoundText, "a" + Esc + "$", "a\uFFFD"},
        DecodeCase{"ct_c1_control", TextType::CompoundText, "a\x85" "b", "a\uFFFDb"},
        DecodeCase{"ct_half_a_pair", TextType::CompoundText, Esc + "$)A\xc4", "\uFFFD"},
        DecodeCase{"ct_thai_has_nbsp", TextType::CompoundText, Esc + "-T\xa0\xc1", "\u00a0ม"},
        // Extended segments name their charset as the X registry does.
        DecodeCase{"ct_registry_armscii", TextType::CompoundText,
                   Segment("armscii-8", "\xb4\xb3\xf1\xbb\xf5"), "Բարեւ"},
        DecodeCase{"ct_registry_microsoft_cp1251", TextType::CompoundText,
                   Segment("microsoft-cp1251", "\xcf\xf0\xe8\xe2\xe5\xf2"), "Привет"},
        DecodeCase{"ct_registry_microsoft_cp1256", TextType::CompoundText,
                   Segment("microsoft-cp1256", "\xd3\xe1\xc7\xe3"), "سلام"},
        DecodeCase{"ct_registry_ibm_cp1133", TextType::CompoundText,
                   Segment("ibm-cp1133", "\xa6\xc0\xae\xc1\xa8"), "ສະບາຍ"},
        DecodeCase{"ct_registry_viscii", TextType::CompoundText,
                   Segment("viscii1.1-1", "\x56\x69\xae\x74"), "Việt"},
        DecodeCase{"ct_registry_suffix_dropped", TextType::CompoundText,
                   Segment("big5-0", "\xa4\xa4\xa4\xe5"), "中文"},
        // Stateful charsets hold a letter back until the segment ends.
        DecodeCase{"ct_stateful_tcvn", TextType::CompoundText,
                   Segment("tcvn-5712", "\x54\x69\xd5\x6e\x67\x20\x56\x69\xd6\x74") + "!",
                   "Tiếng Việt!"},
        DecodeCase{"ct_stateful_cp1255", TextType::CompoundText,
                   Segment("microsoft-cp1255", "\xf9\xec\xe5\xed"), "שלום"},
        DecodeCase{"ct_stateful_cp1258_before_a_bad_byte", TextType::CompoundText,
                   Segment("cp1258", "Vi\xea\xf2t\x81z"), "Việt\uFFFDz"},
        DecodeCase{"ct_unknown_extended_charset", TextType::CompoundText,
                   Esc + "%/1\x80\x87" "nope\x02xy" "z", "\uFFFDz"},
        // The start of a longer property leaves out what it cut off.
        DecodeCase{"partial_escape_left_out", TextType::CompoundText, "a" + Esc + "$)", "a",
                   true},
        DecodeCase{"partial_pair_left_out", TextType::CompoundText, Esc + "$)A\xc4\xe3\xba",
                   "你", true},
        DecodeCase{"partial_utf8_left_out", TextType::CompoundText, Esc + "%Gab\xe2\x82",
                   "ab", true}),
    [](const auto &info) { return std::string(info.param.name); });

// The converters are kept for the whole run: what one title names must
// never keep another title's charset from being decoded.
TEST(Decode, NoTitleSpoilsTheCharsetsOfOthers) {
    std::string hostile;
    for (int i = 0; i < 20; i++)
        hostile += Segment("made-up-" + std::to_string(i), "x");
    EXPECT_EQ(Decoded(TextType::CompoundText, hostile), Repeat("\uFFFD", 20));
    EXPECT_EQ(Decoded(TextType::CompoundText, Esc + "-L\xbf\xe0\xd8\xd2\xd5\xe2"), "Привет");

    // Seventeen charsets across a desktop, one a title, then the first again.
    const struct {
        std::string bytes, text;
    } titles[] = {
        {Esc + "-B\xe3", "ă"}, {Esc + "-C\xe4", "ä"}, {Esc + "-D\xe3", "ã"},
        {Esc + "-F\xe3", "γ"}, {Esc + "-G\xe3", "ك"}, {Esc + "-H\xe3", "ד"},
        {Esc + "-L\xe3", "у"}, {Esc + "-M\xe3", "ã"}, {Esc + "-T\xe3", "ใ"},
        {Esc + "-V\xe3", "ã"}, {Esc + "-Y\xe3", "ć"}, {Esc + "-_\xe3", "ã"},
        {Esc + "-b\xe3", "ã"}, {Esc + "-f\xe3", "ă"}, {Esc + "$)A\xc4\xe3", "你"},
        {Esc + "$)B\xa4\xb3", "こ"}, {Esc + "$)C\xc7\xd1", "한"}, {Esc + "-B\xe3", "ă"},
    };
    for (const auto &title : titles)
        EXPECT_EQ(Decoded(TextType::CompoundText, title.bytes), title.text) << title.text;
}

// Opening a converter costs far more than a character: one title opens at
// most sixteen, and each charset past them is U+FFFD wherever it comes, so
// that a title cycling through twenty costs sixteen opens, not one a
// segment. What it shows does not depend on the titles before it.
TEST(Decode, OneTitleOpensAtMostSixteenCharsets) {
    const char *names[] = {
        "koi8-r", "koi8-u", "microsoft-cp1251", "microsoft-cp1255", "microsoft-cp1256",
        "armscii-8", "big5-0", "iso8859-2", "iso8859-3", "iso8859-4",
        "iso8859-5", "iso8859-6", "iso8859-7", "iso8859-8", "iso8859-9",
        "iso8859-10", "iso8859-13", "iso8859-14", "iso8859-15", "cp1258",
    };
    std::string cycling, shown, last;
    for (int round = 0; round < 3; round++)
        for (size_t i = 0; i < std::size(names); i++) {
            cycling += Segment(names[i], "x");
            shown += i < 16 ? "x" : "\uFFFD";
        }
    for (size_t i = 16; i < std::size(names); i++)
        last += Segment(names[i], "y");
    for (int twice = 0; twice < 2; twice++) {
        EXPECT_EQ(Decoded(TextType::CompoundText, cycling), shown) << twice;
        // The cap is a title's: the next one opens those left out.
        EXPECT_EQ(Decoded(TextType::CompoundText, last), "yyyy") << twice;
    }
    // Designations count as the charsets they name; a name iconv does not
    // know counts once, however often it comes.
    std::string mixed = Repeat(Segment("made-up", "z"), 40);
    for (unsigned char final : {'B', 'C', 'D', 'F', 'G', 'H', 'L', 'M', 'T', 'V', 'Y', '_', 'b',
                                'f'})
        mixed += Esc + "-" + static_cast<char>(final) + (final == 'C' ? "\xe4" : "\xe3");
    mixed += Segment("koi8-r", "\xd0") + Segment("koi8-u", "\xd0");
    EXPECT_EQ(Decoded(TextType::CompoundText, mixed),
              Repeat("\uFFFD", 40) + "ăäãγكדуãใãćããă" + "п\uFFFD");
}

TEST(Decode, StopsBeforeACharacterThatDoesNotFit) {
    char out[8];
    bool full = false;
    // Two letters é fit in 5 bytes; the third would not.
    EXPECT_EQ(DecodeText(TextType::Latin1, "\xe9\xe9\xe9", 3, false, out, 5, &full), 4u);
    EXPECT_TRUE(full);
    full = false;
    EXPECT_EQ(DecodeText(TextType::Utf8, "ab\xe2\x82\xac", 5, false, out, 4, &full), 2u);
    EXPECT_TRUE(full);
}

// A title from a protocol that says UTF-8 (Wayland's, KWin's, GNOME's):
// read up to most bytes, a stray byte Latin-1, and a character that the
// most bytes cut off left out rather than read as Latin-1.
TEST(KeepText, ReadsUtf8ElseLatin1UpToMost) {
    const struct {
        const char *name;
        std::string title;
        size_t most;
        std::string kept;
    } cases[] = {
        {"utf8_kept", "Привет 😀", SIZE_MAX, "Привет 😀"},
        {"stray_byte_latin1", "caf\xe9 \xff", SIZE_MAX, "café ÿ"},
        {"ends_at_most", "abcdef", 3, "abc"},
        {"most_is_the_length", "ab€", 5, "ab€"},
        {"character_cut_by_most_left_out", "ab€", 4, "ab"},
        {"lead_byte_at_most_left_out", "\xe9\xe9\xe9", 2, "é"},
        {"empty", "", 256, ""},
        {"wayland_bound_of_latin1", std::string(300, '\xe9'), 256, Repeat("é", 255)},
    };
    for (const auto &c : cases) {
        std::string kept = "left over";
        KeepText(kept, c.title.c_str(), c.most);
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

} // namespace
