// The closing read: where the line ends, how far the input is read, and
// which answers of ReadFile end the run with a report.
#include <gtest/gtest.h>

#include "tests/fake/fake_platform.h"

namespace {

struct ReadCase {
    const char *name;
    std::vector<ReadStep> reads;
    unsigned readCalls;    // ReadFile calls made: none after the line end
    UINT status;
    const char *message;   // the report's message line, or "" for none
};

void PrintTo(const ReadCase &c, std::ostream *out) { *out << c.name; }

class ClosingRead : public testing::TestWithParam<ReadCase> {};

TEST_P(ClosingRead, EndsWhereTheLineEnds) {
    const ReadCase &c = GetParam();
    FakeSystem system;
    system.titles = {"window"};
    system.input.reads = c.reads;
    // One step more than the line needs, so that reading on would show.
    system.input.reads.push_back({"never read\n"});
    EXPECT_EQ(RunProgram(system), c.status);
    EXPECT_EQ(system.input.readCalls, c.readCalls);
    EXPECT_EQ(system.log.back(), "ExitProcess " + std::to_string(c.status));
    std::string message = *c.message ? std::string("\r\n") + c.message + "\r\n" : "";
    if (message.empty())
        EXPECT_EQ(system.error.written, "");
    else
        EXPECT_NE(system.error.written.find(message), std::string::npos);
    // The list is complete whatever the read did.
    EXPECT_EQ(system.output.written, "window\r\n");
}

const std::string Full(128, 'x');

INSTANTIATE_TEST_SUITE_P(
    Chunks, ClosingRead,
    testing::Values(
        ReadCase{"lf", {{"abc\ndef"}}, 1, 0, ""},
        ReadCase{"crlf", {{"abc\r\ndef"}}, 1, 0, ""},
        ReadCase{"empty_line", {{"\n"}}, 1, 0, ""},
        ReadCase{"line_over_several_blocks", {{Full}, {Full}, {"end\n"}}, 3, 0, ""},
        // A CR followed by anything else is part of the line.
        ReadCase{"cr_inside_line", {{"abc\rdef\nrest"}}, 1, 0, ""},
        ReadCase{"cr_then_cr_lf", {{"a\r\r\n"}}, 1, 0, ""},
        // A CR as the last byte of a block: the next block decides.
        ReadCase{"cr_at_block_edge_then_lf", {{Full.substr(1) + "\r"}, {"\nafter"}}, 2, 0, ""},
        ReadCase{"cr_at_block_edge_then_text", {{Full.substr(1) + "\r"}, {"def"}, {"\n"}}, 3, 0,
                 ""},
        ReadCase{"cr_at_block_edge_then_end", {{Full.substr(1) + "\r"}, {""}}, 2, 0, ""},
        ReadCase{"cr_then_ctrl_z", {{"abc\r\x1a\n"}}, 1, 0, ""},
        // The end of the input, by each of its three signs.
        ReadCase{"empty_input", {{""}}, 1, 0, ""},
        ReadCase{"text_then_end", {{"abc"}, {""}}, 2, 0, ""},
        ReadCase{"broken_pipe", {{"", ERROR_BROKEN_PIPE}}, 1, 0, ""},
        ReadCase{"text_then_broken_pipe", {{"abc"}, {"", ERROR_BROKEN_PIPE}}, 2, 0, ""},
        ReadCase{"ctrl_z", {{"\x1a\r\n"}}, 1, 0, ""},
        ReadCase{"text_then_ctrl_z", {{"ab\x1a" "cd\n"}}, 1, 0, ""},
        // Any other failure is reported with its code.
        ReadCase{"access_denied", {{"", 5}}, 1, 1, "File access denied."},
        ReadCase{"failure_after_text", {{"abc"}, {"", 6}}, 2, 1, "I/O error 6."},
        ReadCase{"failure_after_cr", {{"abc\r"}, {"", 995}}, 2, 1, "I/O error 995."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClosingRead, InvalidInputHandleIs104AfterTheList) {
    FakeSystem system;
    system.inputHandle = INVALID_HANDLE_VALUE;
    system.titles = {"listed"};
    EXPECT_EQ(RunProgram(system), 1u);
    EXPECT_EQ(system.output.written, "listed\r\n");
    EXPECT_EQ(system.input.readCalls, 0u);
    EXPECT_NE(system.error.written.find("\r\nI/O error 104.\r\n"), std::string::npos);
    // The input handle's type is never asked.
    for (const std::string &entry : system.log)
        EXPECT_NE(entry, "GetFileType input");
}

} // namespace
