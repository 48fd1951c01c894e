// The title text module's cut: a title copied into the caller's count,
// ended on a character boundary.
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "platform/desktops/titles/decode_text.h"
#include "platform/desktops/titles/title_cut.h"

namespace {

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

} // namespace
