// The Linux platform's own logic: errno to Windows codes, descriptors to
// handles and file types, waiting on non-blocking descriptors, and the
// character set a locale's name says.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "platform/os/posix/errors.h"
#include "platform/os/posix/posix.h"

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

// A descriptor that a parent made non-blocking must behave as a blocking
// one: an operation that would block waits, and no EAGAIN comes through.
class NonBlocking : public StandardInput {
protected:
    // A pipe whose given end (0 or 1) stands in standard input's place,
    // non-blocking; the other end stays in pipes[1 - end].
    HANDLE Start(int end) {
        EXPECT_EQ(pipe(pipes), 0);
        EXPECT_EQ(fcntl(pipes[end], F_SETFL, O_NONBLOCK), 0);
        HANDLE handle = StartWith(pipes[end]);
        close(pipes[end]);
        return handle;
    }
    int pipes[2] = {-1, -1};
};

TEST_F(NonBlocking, ReadWaitsForData) {
    HANDLE reader = Start(0);
    std::thread late([&] {
        usleep(50 * 1000);
        EXPECT_EQ(write(pipes[1], "late\n", 5), 5);
    });
    char buffer[16];
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(std::string(buffer, got), "late\n");
    late.join();
    close(pipes[1]);
}

TEST_F(NonBlocking, WriteWaitsForTheReader) {
    HANDLE writer = Start(1);
    // More than the pipe holds, read only after a while.
    const std::string data(1 << 20, 'w');
    std::string read_back;
    std::thread late([&] {
        usleep(50 * 1000);
        char buffer[65536];
        ssize_t got;
        while ((got = read(pipes[0], buffer, sizeof buffer)) > 0)
            read_back.append(buffer, static_cast<size_t>(got));
    });
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(writer, data.data(), static_cast<DWORD>(data.size()), &done, nullptr));
    EXPECT_EQ(done, data.size());
    close(0);  // the last writer: lets the reader see the end
    late.join();
    EXPECT_EQ(read_back.size(), data.size());
    close(pipes[0]);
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
