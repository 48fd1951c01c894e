// Title text on Linux: property bytes of every type turned into UTF-8, the
// cut to the caller's count, and what a terminal is shown.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/desktops/x11/property_text.h"
#include "platform/os/posix/utf8.h"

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

struct CutCase {
    const char *name;
    std::string bytes;
    int count;
    std::string expected;
};

void PrintTo(const CutCase &c, std::ostream *out) { *out << c.name; }

class TitleCut : public testing::TestWithParam<CutCase> {};

TEST_P(TitleCut, EndsOnACharacterBoundary) {
    const CutCase &c = GetParam();
    char text[300];
    memset(text, '#', sizeof text);
    int length = CopyTitle(text, c.count, c.bytes.data(), c.bytes.size());
    EXPECT_EQ(std::string(text, length), c.expected);
    EXPECT_EQ(text[length], 0);
    EXPECT_LT(length, c.count);
}

const std::string A252(252, 'a');

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleCut,
    testing::Values(
        CutCase{"fits", "short", 254, "short"},
        CutCase{"exactly_253", std::string(253, 'b'), 254, std::string(253, 'b')},
        CutCase{"ascii_cut", std::string(300, 'c'), 254, std::string(253, 'c')},
        CutCase{"two_byte_across_cut", A252 + "\xC3\xA9" "z", 254, A252},
        CutCase{"two_byte_ends_at_cut", A252.substr(1) + "\xC3\xA9" "z", 254,
                A252.substr(1) + "\xC3\xA9"},
        CutCase{"three_byte_across_cut", A252 + "\xE2\x82\xAC", 254, A252},
        CutCase{"four_byte_across_cut", A252.substr(1) + "\xF0\x9F\x98\x80", 254,
                A252.substr(1)},
        CutCase{"nul_ends_title", std::string("ab\0cd", 5), 254, "ab"},
        CutCase{"count_one_is_empty", "abc", 1, ""},
        // A lead byte and its continuations stay together, valid or not.
        CutCase{"invalid_lead_kept_whole", A252.substr(2) + "\xfa\x97\x97\x97", 254,
                A252.substr(2)},
        // Stray continuation bytes are no character to protect.
        CutCase{"stray_continuations_kept", A252 + std::string(10, '\x80'), 254,
                A252 + "\x80"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TitleCut, Latin1IsCutAsUtf8) {
    // A Latin-1 title of 253 letters é is 506 bytes of UTF-8: 126 letters fit.
    char decoded[512], text[254];
    bool full;
    size_t length =
        DecodeText(TextType::Latin1, std::string(253, '\xe9').data(), 253, false, decoded,
                   sizeof decoded, &full);
    int cut = CopyTitle(text, sizeof text, decoded, length);
    EXPECT_EQ(cut, 252);
    std::string expected;
    for (int i = 0; i < 126; i++)
        expected += "é";
    EXPECT_EQ(std::string(text, cut), expected);
}

// What a title becomes in a pipe or a file, and at a terminal.
struct FinishCase {
    std::string name;
    std::string text;
    std::string piped;
    std::string shown;
};

void PrintTo(const FinishCase &c, std::ostream *out) { *out << c.name; }

class TitleText : public testing::TestWithParam<FinishCase> {};

TEST_P(TitleText, IsOneLineAndAtATerminalPrintable) {
    const FinishCase &c = GetParam();
    std::string piped = c.text, shown = c.text;
    FinishTitle(piped.data(), piped.size(), Reader::Lines);
    FinishTitle(shown.data(), shown.size(), Reader::Utf8Terminal);
    EXPECT_EQ(piped, c.piped);
    EXPECT_EQ(shown, c.shown);
}

// A character between two letters: in a pipe kept, or a space a byte where
// a reader of lines takes it for a line end; at a terminal kept or shown as
// one '?' a byte.
FinishCase Between(const char *name, unsigned code, bool printable, bool separator) {
    char bytes[4];
    std::string character(bytes, EncodeUtf8(code, bytes));
    std::string text = "a" + character + "b";
    return {name, text, separator ? "a" + std::string(character.size(), ' ') + "b" : text,
            printable ? text : "a" + std::string(character.size(), '?') + "b"};
}

std::vector<FinishCase> FinishCases() {
    std::vector<FinishCase> cases = {
        {"printable_kept", "Привет café € 😀 ~", "Привет café € 😀 ~", "Привет café € 😀 ~"},
        {"retitle_sequence", "\x1b]0;owned\x07tail", "\x1b]0;owned\x07tail",
         "?]0;owned?tail"},
        {"c0_and_del", "a\tb\r\nc\x7f", "a\tb  c\x7f", "a?b??c?"},
        {"c1_controls", "x\xc2\x9b" "31m\xc2\x85y\xc2\xa0", "x\xc2\x9b" "31m  y\xc2\xa0",
         "x??31m??y\xc2\xa0"},
        {"invalid_utf8", "a\xff\xc3(\xe2\x82", "a\xff\xc3(\xe2\x82", "a?" "?(?" "?"},
        {"overlong_and_surrogate", "\xc0\xaf\xed\xa0\x80", "\xc0\xaf\xed\xa0\x80", "?????"},
        {"beyond_unicode", "\xf4\x90\x80\x80", "\xf4\x90\x80\x80", "????"},
        // Each line end is a space where it stands, and the rest stays.
        {"lf", "head\nforged", "head forged", "head?forged"},
        {"cr_lf", "head\r\nforged\r\n", "head  forged  ", "head??forged??"},
        {"cr", "a\rb\r", "a b ", "a?b?"},
        {"lf_cr", "a\n\rb", "a  b", "a??b"},
        {"line_ends_only", "\n\r\n\r", "    ", "????"},
        // A stray byte beside a line end is Latin-1 made UTF-8 before it
        // gets here, or invalid: neither hides the line end.
        {"line_end_after_a_lead_byte", "\xe2\n\xc3\r", "\xe2 \xc3 ", "????"},
        // Only the bidi controls and the separators of the 20xx block.
        {"separators_among_printables", "\u2026\u2028\u2030\u2029\u2039",
         "\u2026   \u2030   \u2039", "\u2026???\u2030???\u2039"},
        // Every line end that splitlines() and editors know, each a space a
        // byte; the other C0 controls stay in a pipe.
        {"splitlines_ends", "a\vb\fc\x1c" "d\x1d" "e\x1e" "f\x1f" "g\x1bh",
         "a b c d e f\x1f" "g\x1bh", "a?b?c?d?e?f?g?h"},
        // Their bytes inside other characters, or cut short, are not theirs.
        {"separator_bytes_elsewhere", "\xe2\x80\xa7\xc3\x85\xe2\x82\xa8\xe2\x80",
         "\xe2\x80\xa7\xc3\x85\xe2\x82\xa8\xe2\x80", "\xe2\x80\xa7\xc3\x85\xe2\x82\xa8??"},
        // A stray lead byte before a separator leaves it a separator.
        {"separator_after_a_stray_byte", "\xe2\xe2\x80\xa8\xc2\xc2\x85",
         "\xe2   \xc2  ", "???????"},
    };
    const struct {
        const char *name;
        unsigned code;
        bool printable;
        bool separator = false;
    } characters[] = {
        {"nel", 0x85, false, true},
        {"line_separator", 0x2028, false, true},
        {"paragraph_separator", 0x2029, false, true},
        {"lre", 0x202A, false},
        {"rle", 0x202B, false},
        {"pdf", 0x202C, false},
        {"lro", 0x202D, false},
        {"rlo", 0x202E, false},
        {"lri", 0x2066, false},
        {"rli", 0x2067, false},
        {"fsi", 0x2068, false},
        {"pdi", 0x2069, false},
        // Their neighbours are ordinary characters.
        {"hyphenation_point_kept", 0x2027, true},
        {"narrow_no_break_space_kept", 0x202F, true},
        {"u2065_kept", 0x2065, true},
        {"u206a_kept", 0x206A, true},
        {"nbsp_kept", 0xA0, true},
        // The same last two bytes after another first byte.
        {"myanmar_kept", 0x1028, true},
        {"hiragana_kept", 0x3068, true},
    };
    for (const auto &character : characters)
        cases.push_back(
            Between(character.name, character.code, character.printable, character.separator));
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Outputs, TitleText, testing::ValuesIn(FinishCases()),
                         [](const auto &info) { return info.param.name; });

// A title cut to the buffer, then finished: what is cut off is gone whole,
// and what is shown keeps the cut's length.
class TitleTextAtTheCut : public testing::TestWithParam<FinishCase> {};

TEST_P(TitleTextAtTheCut, KeepsTheCutsLength) {
    const FinishCase &c = GetParam();
    for (bool terminal : {false, true}) {
        char text[254];
        int length = CopyTitle(text, sizeof text, c.text.data(), c.text.size());
        FinishTitle(text, static_cast<size_t>(length),
                    terminal ? Reader::Utf8Terminal : Reader::Lines);
        EXPECT_EQ(std::string(text, length), terminal ? c.shown : c.piped) << terminal;
        EXPECT_EQ(text[length], 0);
    }
}

const std::string A250(250, 'a');

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleTextAtTheCut,
    testing::Values(
        FinishCase{"rlo_ends_at_the_cut", A250 + "\u202E" "z", A250 + "\u202E", A250 + "???"},
        FinishCase{"rlo_across_the_cut", A250 + "a\u202E", A250 + "a", A250 + "a"},
        FinishCase{"pdi_across_the_cut", A250 + "aa\u2069", A250 + "aa", A250 + "aa"},
        FinishCase{"separator_ends_at_the_cut", A250 + "\u2029", A250 + "   ",
                 A250 + "???"},
        FinishCase{"nel_ends_at_the_cut", A250 + "a\u0085" "z", A250 + "a  ",
                 A250 + "a??"},
        FinishCase{"nel_across_the_cut", A250 + "aa\u0085", A250 + "aa", A250 + "aa"},
        FinishCase{"lf_ends_at_the_cut", A250 + "aa\n", A250 + "aa ", A250 + "aa?"},
        // The LF of a CR LF cut off: the CR alone is a space too.
        FinishCase{"cr_lf_across_the_cut", A250 + "aa\r\n", A250 + "aa ", A250 + "aa?"},
        FinishCase{"lf_after_the_cut", A250 + "aaa\n", A250 + "aaa", A250 + "aaa"}),
    [](const auto &info) { return info.param.name; });

// At a terminal whose character set is not UTF-8 a byte from 0x80 up may
// be a C1 control there: 0x9B is CSI, 0x9D OSC, 0x9C ST. Every such byte,
// and every C0 control and DEL, is shown as one '?'.
TEST(TitleText, AtAByteTerminalIsAscii) {
    const struct {
        const char *name;
        std::string text, shown;
    } cases[] = {
        {"clear_screen", "\xc3\x9b" "2J", "??2J"},
        {"retitle", "\xc3\x9d" "0;owned \xc3\x9c", "??0;owned ??"},
        {"every_high_byte", "\x80\x9f\xa0\xff", "????"},
        {"controls", "a\r\n\x1b[2J\x7f", "a???[2J?"},
        {"ascii_kept", " ~azAZ09!", " ~azAZ09!"},
    };
    for (const auto &c : cases) {
        std::string text = c.text;
        FinishTitle(text.data(), text.size(), Reader::ByteTerminal);
        EXPECT_EQ(text, c.shown) << c.name;
    }
}

// LC_ALL, LC_CTYPE and LANG name a locale; only its codeset says UTF-8.
TEST(Locale, NamesUtf8) {
    const struct {
        const char *name;
        bool utf8;
    } cases[] = {
        {"en_US.UTF-8", true}, {"de_DE.utf8", true},   {"C.UTF-8", true},
        {"sr_RS.UTF-8@latin", true}, {"UTF-8", true},  {"C", false},
        {"POSIX", false},      {"en_US", false},       {"en_US.ISO-8859-1", false},
        {"ja_JP.eucJP", false}, {"en_US.UTF-16", false}, {"en_US.UTF-8x", false},
        {"utf8_XX.C", false},  {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(NamesUtf8(c.name), c.utf8) << c.name;
}

} // namespace
