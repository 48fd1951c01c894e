// The failure report: its exact bytes for every message, the executable's
// name, the code page conversion and the offset of the status test.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/fake/fake_platform.h"
#include "rtl/run.h"

namespace {

// Splits a report into the offset and the message line; false when its
// frame is not exactly as it must be.
bool ParseReport(const std::string &report, std::string *offset, std::string *message) {
    // The frame around the message is the head, eight offset digits, a full stop with CR LF, and
    // CR LF twice at the end: 8 + 3 + 4 = 15 characters beyond the head. The length test comes
    // before the later compares and the subtraction, so none of them can run past a short report.
    const std::string head = "Exception EInOutError in module wintitles.exe at ";
    if (report.compare(0, head.size(), head) != 0 || report.size() < head.size() + 15)
        return false;
    *offset = report.substr(head.size(), 8);
    // Only upper-case hexadecimal digits pass, so an offset printed in lower case fails the parse.
    if (offset->find_first_not_of("0123456789ABCDEF") != std::string::npos ||
        report.compare(head.size() + 8, 3, ".\r\n") != 0 ||
        report.compare(report.size() - 4, 4, "\r\n\r\n") != 0)
        return false;
    *message = report.substr(head.size() + 11, report.size() - head.size() - 15);
    // A CR or LF left inside would mean the report holds more than one message line.
    return message->find_first_of("\r\n") == std::string::npos;
}

struct MessageCase {
    DWORD code;
    const char *line;
};

// GoogleTest finds this overload by the argument's type and names a failing case by its code
// instead of dumping its bytes.
void PrintTo(const MessageCase &c, std::ostream *out) { *out << c.code; }

class ReportMessages : public testing::TestWithParam<MessageCase> {};

TEST_P(ReportMessages, ExactBytesOnStandardError) {
    FakeSystem system;
    // The program's wait for a line gets no bytes and this error code, which makes the run end
    // with a report.
    system.input.reads = {{"", GetParam().code}};
    EXPECT_EQ(RunProgram(system), 1u);
    const std::string &report = system.error.written;
    std::string offset, message;
    ASSERT_TRUE(ParseReport(report, &offset, &message)) << report;
    EXPECT_EQ(message, GetParam().line);
    // The text in one write, then the empty line in another.
    EXPECT_EQ(system.error.writes, (std::vector<unsigned>{unsigned(report.size() - 2), 2u}));
}

// Codes with a text of their own show it, the others their number. The number is printed signed:
// 0xFFFFFFFF comes out as -1.
INSTANTIATE_TEST_SUITE_P(
    Codes, ReportMessages,
    testing::Values(MessageCase{2, "File not found."}, MessageCase{3, "Invalid filename."},
                    MessageCase{4, "Too many open files."},
                    MessageCase{5, "File access denied."},
                    MessageCase{100, "Read beyond end of file."},
                    MessageCase{101, "Disk full."},
                    MessageCase{106, "Invalid numeric input."},
                    MessageCase{1, "I/O error 1."}, MessageCase{104, "I/O error 104."},
                    MessageCase{112, "I/O error 112."},
                    MessageCase{1359, "I/O error 1359."},
                    MessageCase{0x80000000u, "I/O error -2147483648."},
                    MessageCase{0xFFFFFFFFu, "I/O error -1."}),
    [](const auto &info) { return std::to_string(info.param.code); });

struct ModuleCase {
    const char *path;
    const char *name;
};

void PrintTo(const ModuleCase &c, std::ostream *out) { *out << c.name; }

class ReportModule : public testing::TestWithParam<ModuleCase> {};

// Paths past the old 260-byte limit, up to the longest Windows gives.
const std::string DeepPath = "C:\\" + std::string(300, 'd') + "\\deep.exe";
// The cases below keep only c_str() pointers into these strings, so they must live as long as the
// tests do.
const std::string DeepestPath = "/" + std::string(32000, 'e') + "/deepest";

TEST_P(ReportModule, NamesTheFileWithoutItsDirectory) {
    FakeSystem system;
    // FormatIoReport is called directly here, not through RunProgram, so the test itself installs
    // the fake that supplies the module path.
    Fake = &system;
    system.modulePath = GetParam().path;
    char report[512];
    unsigned length = FormatIoReport(report, sizeof report, 105, 0x0012ABCF);
    EXPECT_EQ(std::string(report, length), std::string("Exception EInOutError in module ") +
                                               GetParam().name +
                                               " at 0012ABCF.\r\nI/O error 105.\r\n");
    // The returned length leaves out the terminating NUL, which must stand right after the text.
    EXPECT_EQ(std::strlen(report), length);
}

// Backslash, slash and a bare drive colon each end the directory part. Tests are numbered by index
// because paths hold characters that a test name may not.
INSTANTIATE_TEST_SUITE_P(
    Paths, ReportModule,
    testing::Values(ModuleCase{"C:\\Program Files\\wintitles\\wintitles.exe", "wintitles.exe"},
                    ModuleCase{"wintitles.exe", "wintitles.exe"},
                    ModuleCase{"\\\\?\\D:\\long path\\w t.exe", "w t.exe"},
                    ModuleCase{"C:tool.exe", "tool.exe"},
                    ModuleCase{"/usr/local/bin/wintitles", "wintitles"},
                    ModuleCase{DeepPath.c_str(), "deep.exe"},
                    ModuleCase{DeepestPath.c_str(), "deepest"},
                    ModuleCase{"", ""}),
    [](const auto &info) { return std::to_string(info.index); });

TEST(Report, NeverOverrunsItsBuffer) {
    FakeSystem system;
    Fake = &system;
    system.modulePath = std::string(400, 'n');
    char report[64];
    std::memset(report, '#', sizeof report);
    // The call is told of 40 of the 64 bytes: 39 characters and the NUL fill them, and the '#' at
    // index 40 shows that nothing was written past the limit.
    unsigned length = FormatIoReport(report, 40, 106, 0);
    EXPECT_EQ(length, 39u);
    EXPECT_EQ(report[39], 0);
    EXPECT_EQ(report[40], '#');
}

TEST(Report, ConvertedToTheOemCodePage) {
    FakeSystem system;
    // The letter é is 0xE9 in the ANSI code page and 0x82 in the OEM one.
    system.modulePath = "C:\\Tools\\caf\xE9.exe";
    system.inputHandle = INVALID_HANDLE_VALUE;
    EXPECT_EQ(RunProgram(system), 1u);
    std::string expected = "Exception EInOutError in module caf\x82.exe at ";
    EXPECT_EQ(system.error.written.substr(0, expected.size()), expected);
}

// The offset must name the return position of the status test's call: the
// bytes before it are a direct call to IoCheck.
uint32_t ReportedOffset(FakeSystem &system) {
    std::string offset, message;
    // ASSERT_TRUE works only in functions returning void, so this one uses EXPECT_TRUE.
    EXPECT_TRUE(ParseReport(system.error.written, &offset, &message)) << system.error.written;
    return static_cast<uint32_t>(std::stoul(offset, nullptr, 16));
}

void ExpectCallToIoCheckBefore(uint32_t offset) {
    const unsigned char *at = reinterpret_cast<const unsigned char *>(ModuleBase() + offset);
    // A direct x86 call is the byte E8 and a signed 32-bit displacement, five bytes in all,
    // counted from the address after it. With a return position of 0x1000 and a displacement of
    // -0x200 the target is 0xE00.
    ASSERT_EQ(at[-5], 0xE8) << "no call instruction before the offset";
    int32_t displacement;
    // The displacement may lie at any alignment, so it is copied out.
    std::memcpy(&displacement, at - 4, 4);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(at + displacement),
              reinterpret_cast<uintptr_t>(&IoCheck));
}

TEST(Report, OffsetNamesEachStatusTest) {
    FakeSystem lineFails;
    lineFails.outputHandle = INVALID_HANDLE_VALUE;
    lineFails.titles = {"a"};
    FakeSystem readFails;
    readFails.inputHandle = INVALID_HANDLE_VALUE;
    FakeSystem endFails;
    endFails.titles = {"a"};
    // Output to a file is held back until the end, so failing write 0 fails the closing flush, not
    // the title's line.
    endFails.output.failures = {{0, 112}};
    std::vector<uint32_t> offsets;
    for (FakeSystem *system : {&lineFails, &readFails, &endFails}) {
        ASSERT_EQ(RunProgram(*system), 1u);
        offsets.push_back(ReportedOffset(*system));
        ExpectCallToIoCheckBefore(offsets.back());
    }
    // Equal offsets would mean that two of the failures were reported from one shared call, and
    // the report could not tell them apart.
    EXPECT_NE(offsets[0], offsets[1]);
    EXPECT_NE(offsets[1], offsets[2]);
    EXPECT_NE(offsets[0], offsets[2]);
}

} // namespace
