// The title text module's output filter: what a title becomes in a pipe or
// a file, and what a terminal is shown of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/desktops/titles/output_filter.h"
#include "platform/desktops/titles/title_cut.h"
#include "platform/os/posix/utf8_form.h"

namespace {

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
    FinishTitle(piped.data(), piped.size(), Destination::Lines);
    FinishTitle(shown.data(), shown.size(), Destination::Utf8Terminal);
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
                    terminal ? Destination::Utf8Terminal : Destination::Lines);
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
        FinishTitle(text.data(), text.size(), Destination::ByteTerminal);
        EXPECT_EQ(text, c.shown) << c.name;
    }
}

} // namespace
