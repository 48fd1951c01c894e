// The standard output stream: when it opens, how its 128-byte buffer
// reaches the handle, and what a failed write leaves behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fake/fake_platform.h"

namespace {

using Sizes = std::vector<unsigned>;

bool Logged(const FakeSystem &system, const std::string &entry) {
    return std::find(system.log.begin(), system.log.end(), entry) != system.log.end();
}

long Position(const FakeSystem &system, const std::string &entry) {
    auto at = std::find(system.log.begin(), system.log.end(), entry);
    return at == system.log.end() ? -1 : at - system.log.begin();
}

// Every table below names each case by its `name`, in the test's name and
// in a failure's message.
template <class Case>
    requires requires(const Case &c) { std::string(c.name); }
void PrintTo(const Case &c, std::ostream *out) {
    *out << c.name;
}

constexpr auto ByName = [](const auto &info) { return std::string(info.param.name); };

struct BlockCase {
    const char *name;
    DWORD type;
    Sizes writes;
};

using OutputBlocks = testing::TestWithParam<BlockCase>;

// A 10-byte and a 253-byte title: lines of 12 and 255 bytes.
TEST_P(OutputBlocks, WriteSizesFollowTheFileType) {
    FakeSystem system;
    system.output.type = GetParam().type;
    system.titles = {std::string(10, 'a'), std::string(253, 'b')};
    EXPECT_EQ(RunProgram(system), 0u);
    EXPECT_EQ(system.output.writes, GetParam().writes);
    EXPECT_EQ(system.output.written,
              std::string(10, 'a') + "\r\n" + std::string(253, 'b') + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Types, OutputBlocks,
    testing::Values(BlockCase{"disk", FILE_TYPE_DISK, {128, 128, 11}},
                    BlockCase{"pipe", FILE_TYPE_PIPE, {128, 128, 11}},
                    // A console gets every line at its end, in full blocks
                    // where the line is longer than the buffer.
                    BlockCase{"console", FILE_TYPE_CHAR, {12, 128, 127}}),
    ByName);

TEST(OutputStream, ConsoleLineIsWrittenBeforeTheNextTitleIsFetched) {
    FakeSystem system;
    system.output.type = FILE_TYPE_CHAR;
    system.titles = {"one", "two"};
    EXPECT_EQ(RunProgram(system), 0u);
    EXPECT_LT(Position(system, "WriteFile output 5"), Position(system, "GetWindowTextA 1"));
}

TEST(OutputStream, PartialBlockOfAFileLeavesOnlyAfterTheClosingRead) {
    FakeSystem system;
    system.titles = {"one", "two"};
    EXPECT_EQ(RunProgram(system), 0u);
    EXPECT_EQ(system.output.writes, Sizes{10});
    EXPECT_GT(Position(system, "WriteFile output 10"), Position(system, "ReadFile input"));
    EXPECT_EQ(system.log.back(), "ExitProcess 0");
}

TEST(OutputStream, NoTitledWindowNeverOpensOutput) {
    FakeSystem system;
    system.outputHandle = INVALID_HANDLE_VALUE;
    system.titles = {"", ""};
    EXPECT_EQ(RunProgram(system), 0u);
    EXPECT_FALSE(Logged(system, "GetStdHandle output"));
    EXPECT_TRUE(Logged(system, "ReadFile input"));
}

struct UnusableCase {
    const char *name;
    bool invalidHandle;
    bool closes;
};

using UnusableOutput = testing::TestWithParam<UnusableCase>;

TEST_P(UnusableOutput, FirstLineFailsWith105) {
    FakeSystem system;
    if (GetParam().invalidHandle)
        system.outputHandle = INVALID_HANDLE_VALUE;
    else
        system.output.type = FILE_TYPE_UNKNOWN;
    system.titles = {"", "first", "second"};
    EXPECT_EQ(RunProgram(system), 1u);
    EXPECT_EQ(Logged(system, "GetFileType output"), !GetParam().invalidHandle);
    EXPECT_EQ(Logged(system, "CloseHandle output"), GetParam().closes);
    EXPECT_EQ(std::count(system.log.begin(), system.log.end(), "CloseHandle output"),
              GetParam().closes ? 1 : 0);
    EXPECT_FALSE(Logged(system, "GetWindowTextA 2"));
    EXPECT_FALSE(Logged(system, "ReadFile input"));
    EXPECT_EQ(system.output.writeCalls, 0u);
    EXPECT_NE(system.error.written.find("\r\nI/O error 105.\r\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Handles, UnusableOutput,
                         testing::Values(UnusableCase{"invalid", true, false},
                                         UnusableCase{"unknown_type", false, true}),
                         ByName);

struct FailedWriteCase {
    const char *name;
    DWORD type;
    unsigned failingCall;
    std::vector<std::string> titles;
    std::string kept;  // what reached the handle before the failure
    unsigned lastWindow;  // the last window whose title is fetched
};

using FailedWrite = testing::TestWithParam<FailedWriteCase>;

TEST_P(FailedWrite, DropsTheBlockAndEndsTheRun) {
    const FailedWriteCase &c = GetParam();
    FakeSystem system;
    system.output.type = c.type;
    system.output.failures = {{c.failingCall, 112}};
    system.titles = c.titles;
    EXPECT_EQ(RunProgram(system), 1u);
    EXPECT_EQ(system.output.written, c.kept);
    // The dropped block is never offered again, and nothing follows it.
    EXPECT_EQ(system.output.writeCalls, c.failingCall + 1);
    EXPECT_TRUE(Logged(system, "GetWindowTextA " + std::to_string(c.lastWindow)));
    EXPECT_FALSE(Logged(system, "GetWindowTextA " + std::to_string(c.lastWindow + 1)));
    EXPECT_FALSE(Logged(system, "ReadFile input"));
    EXPECT_NE(system.error.written.find("\r\nI/O error 112.\r\n"), std::string::npos);
    EXPECT_EQ(system.log.back(), "ExitProcess 1");
}

const std::string Long(200, 'L');

INSTANTIATE_TEST_SUITE_P(
    Blocks, FailedWrite,
    testing::Values(
        // The first block fails inside the first line.
        FailedWriteCase{"first_block", FILE_TYPE_DISK, 0, {Long, "x", "y"}, "", 0},
        // The second block fails inside the second line; the first stays.
        FailedWriteCase{"second_block", FILE_TYPE_PIPE, 1, {Long, Long, "y"},
                        (Long + "\r\n" + Long).substr(0, 128), 1},
        // A console's line write-out fails at the second line.
        FailedWriteCase{"console_line", FILE_TYPE_CHAR, 1, {"one", "two", "three"},
                        "one\r\n", 1}),
    ByName);

// The last partial block is written when the run ends; losing it must not
// be reported as success.
TEST(OutputStream, FailedFinalWriteIsReported) {
    FakeSystem system;
    system.output.failures = {{0, 112}};
    system.titles = {"short", "list"};
    EXPECT_EQ(RunProgram(system), 1u);
    EXPECT_EQ(system.output.written, "");
    EXPECT_NE(system.error.written.find("\r\nI/O error 112.\r\n"), std::string::npos);
    EXPECT_EQ(system.log.back(), "ExitProcess 1");
}

// A write that the system calls a success but that took fewer bytes would
// otherwise lose the rest of the block unnoticed.
TEST(OutputStream, ShortWriteCountsAsDiskFull) {
    FakeSystem system;
    system.output.type = FILE_TYPE_CHAR;
    system.output.shortWrites = {0};
    system.titles = {"lost", "never"};
    EXPECT_EQ(RunProgram(system), 1u);
    EXPECT_FALSE(Logged(system, "GetWindowTextA 1"));
    EXPECT_NE(system.error.written.find("\r\nDisk full.\r\n"), std::string::npos);
}

} // namespace
