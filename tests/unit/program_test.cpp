// The whole run over scripted windows: the exact bytes of the list, the
// order of the end, and what a failure stops.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fake/fake_platform.h"

namespace {

TEST(Program, ListsEveryTitledWindowByteExact) {
    FakeSystem system;
    system.titles = {
        "",                                  // no line at all
        "first",
        std::string(300, 'x'),               // cut to 253
        std::string(253, 'y'),               // kept whole
        "two\r\nlines\rand\nmore",           // control characters unchanged
        "twin", "twin",                      // both listed
        "caf\xE9 \x80\xFF",                  // ANSI bytes unchanged
        std::string("nul\0hidden", 10),      // a title ends at its NUL
    };
    EXPECT_EQ(RunProgram(system), 0u);
    EXPECT_EQ(system.output.written,
              "first\r\n" + std::string(253, 'x') + "\r\n" + std::string(253, 'y') +
                  "\r\n"
                  "two\r\nlines\rand\nmore\r\n"
                  "twin\r\ntwin\r\n"
                  "caf\xE9 \x80\xFF\r\n"
                  "nul\r\n");
    EXPECT_EQ(system.error.written, "");
}

TEST(Program, NormalEndClosesInputThenOutputAndKeepsTheHandles) {
    FakeSystem system;
    system.titles = {"a"};
    system.input.reads = {{"\n"}};
    EXPECT_EQ(RunProgram(system), 0u);
    std::vector<std::string> expected = {
        "EnumWindows",       "GetWindowTextA 0", "GetStdHandle output",
        "GetFileType output", "GetStdHandle input", "ReadFile input",
        "WriteFile output 3", "ExitProcess 0"};
    EXPECT_EQ(system.log, expected);
}

TEST(Program, NoWindowsStillWaitsForALine) {
    FakeSystem system;
    system.input.reads = {{"typed\r\n"}};
    EXPECT_EQ(RunProgram(system), 0u);
    EXPECT_EQ(system.input.readCalls, 1u);
    EXPECT_EQ(system.output.writeCalls, 0u);
}

TEST(Program, FailureAtTheFirstLineStopsEverything) {
    FakeSystem system;
    system.output.type = FILE_TYPE_CHAR;
    system.output.failures = {{0, 232}};
    system.titles = {"first", "second", "third"};
    EXPECT_EQ(RunProgram(system), 1u);
    auto fetched = std::count_if(system.log.begin(), system.log.end(), [](auto &entry) {
        return entry.rfind("GetWindowTextA", 0) == 0;
    });
    EXPECT_EQ(fetched, 1);
    EXPECT_EQ(system.input.readCalls, 0u);
    EXPECT_EQ(system.output.writeCalls, 1u);
    EXPECT_NE(system.error.written.find("\r\nI/O error 232.\r\n"), std::string::npos);
}

// A report after the list has been written to a file: the list's last block
// goes out first, then the report.
TEST(Program, ReportFollowsTheWrittenList) {
    FakeSystem system;
    system.inputHandle = INVALID_HANDLE_VALUE;
    system.titles = {"one"};
    EXPECT_EQ(RunProgram(system), 1u);
    auto list = std::find(system.log.begin(), system.log.end(), "WriteFile output 5");
    auto report = std::find(system.log.begin(), system.log.end(), "GetStdHandle error");
    EXPECT_LT(list, report);
    EXPECT_EQ(system.output.written, "one\r\n");
}

} // namespace
