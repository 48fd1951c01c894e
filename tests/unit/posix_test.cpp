// The Linux platform's own logic: errno to Windows codes, descriptors to
// handles and file types, and the cutting of X11 titles.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "errors.h"
#include "posix.h"
#include "title.h"

namespace {

struct ErrnoCase {
    int error;
    DWORD code;
};

class ErrnoTable : public testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoTable, GivesTheWindowsCode) {
    EXPECT_EQ(WindowsError(GetParam().error), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Errors, ErrnoTable,
                         testing::Values(ErrnoCase{0, 0}, ErrnoCase{ENOSPC, 112},
                                         ErrnoCase{EPIPE, 232}, ErrnoCase{EBADF, 6},
                                         ErrnoCase{EACCES, 5}, ErrnoCase{ENOENT, 2},
                                         ErrnoCase{EMFILE, 4}, ErrnoCase{EFBIG, 223},
                                         // No Windows twin: a general device fault.
                                         ErrnoCase{EXDEV, 31}),
                         [](const auto &info) { return std::to_string(info.param.error); });

// Puts a descriptor in standard input's place for one test, as if the
// process had been started with it, and restores the original afterwards.
class StandardInput : public testing::Test {
protected:
    void SetUp() override { saved = dup(0); }
    void TearDown() override {
        dup2(saved, 0);
        close(saved);
        RecordStandardDescriptors();
    }
    HANDLE StartWith(int fd) {
        if (fd < 0)
            close(0);
        else
            dup2(fd, 0);
        RecordStandardDescriptors();
        return GetStdHandle(STD_INPUT_HANDLE);
    }
    int saved = -1;
};

TEST_F(StandardInput, FileTypeFollowsTheDescriptor) {
    int pipes[2], sockets[2];
    ASSERT_EQ(pipe(pipes), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    struct Case {
        const char *name;
        int fd;
        DWORD type;
    } cases[] = {
        {"regular file", open("/proc/self/exe", O_RDONLY), FILE_TYPE_DISK},
        {"character device", open("/dev/null", O_RDONLY), FILE_TYPE_CHAR},
        {"pipe", pipes[0], FILE_TYPE_PIPE},
        {"socket", sockets[0], FILE_TYPE_PIPE},
        {"directory", open("/", O_RDONLY | O_DIRECTORY), FILE_TYPE_UNKNOWN},
    };
    for (const Case &c : cases) {
        ASSERT_GE(c.fd, 0) << c.name;
        HANDLE handle = StartWith(c.fd);
        ASSERT_NE(handle, INVALID_HANDLE_VALUE) << c.name;
        EXPECT_NE(handle, nullptr) << c.name;
        EXPECT_EQ(GetFileType(handle), c.type) << c.name;
        close(c.fd);
    }
    close(pipes[1]);
    close(sockets[1]);
}

TEST_F(StandardInput, ClosedAtStartIsInvalidEvenIfReusedLater) {
    EXPECT_EQ(StartWith(-1), INVALID_HANDLE_VALUE);
    // A descriptor opened later takes number 0; it is still not standard input.
    int reused = open("/dev/null", O_RDONLY);
    EXPECT_EQ(reused, 0);
    EXPECT_EQ(GetStdHandle(STD_INPUT_HANDLE), INVALID_HANDLE_VALUE);
}

TEST_F(StandardInput, ReadsAndWritesGiveWindowsCodes) {
    signal(SIGPIPE, SIG_IGN);
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    HANDLE reader = StartWith(pipes[0]);
    close(pipes[0]);
    ASSERT_EQ(write(pipes[1], "abc", 3), 3);
    char buffer[8];
    DWORD done = 99;
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 3u);
    close(pipes[1]);
    ASSERT_TRUE(ReadFile(reader, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(done, 0u);

    struct Case {
        const char *path;
        DWORD code;
    } sinks[] = {{"/dev/full", 112}};
    for (const Case &sink : sinks) {
        HANDLE handle = StartWith(open(sink.path, O_WRONLY));
        EXPECT_FALSE(WriteFile(handle, "x", 1, &done, nullptr));
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(GetLastError(), sink.code);
    }

    ASSERT_EQ(pipe(pipes), 0);
    HANDLE writer = StartWith(pipes[1]);
    close(pipes[1]);
    close(pipes[0]);
    EXPECT_FALSE(WriteFile(writer, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), 232u);
}

struct TitleCase {
    const char *name;
    std::string bytes;
    bool utf8;
    int count;
    std::string expected;
};

void PrintTo(const TitleCase &c, std::ostream *out) { *out << c.name; }

class TitleCut : public testing::TestWithParam<TitleCase> {};

TEST_P(TitleCut, EndsOnACharacterBoundary) {
    const TitleCase &c = GetParam();
    char text[300];
    memset(text, '#', sizeof text);
    int length = CopyTitle(text, c.count, c.bytes.data(), c.bytes.size(), c.utf8);
    EXPECT_EQ(std::string(text, length), c.expected);
    EXPECT_EQ(text[length], 0);
    EXPECT_LT(length, c.count);
}

const std::string A252(252, 'a');

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleCut,
    testing::Values(
        TitleCase{"fits", "short", true, 254, "short"},
        TitleCase{"exactly_253", std::string(253, 'b'), true, 254, std::string(253, 'b')},
        TitleCase{"ascii_cut", std::string(300, 'c'), true, 254, std::string(253, 'c')},
        TitleCase{"two_byte_across_cut", A252 + "\xC3\xA9" "z", true, 254, A252},
        TitleCase{"two_byte_ends_at_cut", A252.substr(1) + "\xC3\xA9" "z", true, 254,
                  A252.substr(1) + "\xC3\xA9"},
        TitleCase{"three_byte_across_cut", A252 + "\xE2\x82\xAC", true, 254, A252},
        TitleCase{"four_byte_across_cut", A252.substr(1) + "\xF0\x9F\x98\x80", true, 254,
                  A252.substr(1)},
        TitleCase{"latin1_not_backed_off", A252 + "\xE9\xA9\xA9", false, 254, A252 + "\xE9"},
        TitleCase{"nul_ends_title", std::string("ab\0cd", 5), true, 254, "ab"},
        TitleCase{"count_one_is_empty", "abc", true, 1, ""},
        // Stray continuation bytes are no character to protect.
        TitleCase{"stray_continuations_kept", A252 + std::string(10, '\x80'), true, 254,
                  A252 + "\x80"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
