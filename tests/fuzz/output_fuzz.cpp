// Fuzzes the output stream and the reporter: the input decides the window
// titles (any bytes, any length), the output handle's file type, and which
// WriteFile call fails with which code. Checks the bytes and call sizes
// that reach the handle, and that a failure stops everything after it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/fake/fake_platform.h"
#include "line_end.h"
#include "rtl/run.h"
#include "rtl/streams.h"

namespace {

void Check(bool holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "property violated: %s\n", what);
        abort();
    }
}

struct Write {
    size_t bytes;
    size_t line;  // the window during whose line it happens; titles.size() at the end
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 4)
        return 0;
    const DWORD types[] = {FILE_TYPE_DISK, FILE_TYPE_CHAR, FILE_TYPE_PIPE, FILE_TYPE_UNKNOWN};
    FakeSystem system;
    system.output.type = types[data[0] % 4];
    unsigned failing = data[1] | data[2] << 8;  // 0xFFFF: none fails
    DWORD code = data[3] == 0 ? 112 : data[3];
    if (failing != 0xFFFF)
        system.output.failures = {{failing, code}};
    // Titles: a two-byte length (mod 320), then that many bytes.
    for (size_t at = 4; at + 1 < size;) {
        size_t length = (data[at] | data[at + 1] << 8) % 320;
        at += 2;
        length = std::min(length, size - at);
        system.titles.emplace_back(reinterpret_cast<const char *>(data + at), length);
        at += length;
    }
    UINT status = RunProgram(system);

    // The lines and the writes a correct stream makes.
    std::string expected;
    std::vector<Write> writes;
    size_t firstLine = system.titles.size();
    size_t pending = 0;
    for (size_t i = 0; i < system.titles.size(); i++) {
        std::string title = system.titles[i].substr(0, 253);
        title = title.substr(0, title.find('\0'));
        if (title.empty())
            continue;
        firstLine = std::min(firstLine, i);
        std::string line = title + LINE_END;
        expected += line;
        for (size_t n = line.size(); n > 0;) {
            size_t take = std::min(n, 128 - pending);
            pending += take;
            n -= take;
            if (pending == 128) {
                writes.push_back({128, i});
                pending = 0;
            }
        }
        if (system.output.type == FILE_TYPE_CHAR && pending > 0) {
            writes.push_back({pending, i});
            pending = 0;
        }
    }
    if (pending > 0)
        writes.push_back({pending, system.titles.size()});
    size_t fetched = 0;
    for (const std::string &entry : system.log)
        fetched += entry.rfind("GetWindowTextA", 0) == 0;

    if (system.output.type == FILE_TYPE_UNKNOWN) {
        bool any = !expected.empty();
        Check(status == (any ? 1u : 0u), "an unusable output fails at the first line");
        Check(system.output.writeCalls == 0, "nothing is written to it");
        Check(fetched == (any ? firstLine + 1 : system.titles.size()), "windows examined");
        Check(!any || system.error.written.find("I/O error 105.") != std::string::npos, "105");
        return 0;
    }
    if (failing >= writes.size()) {
        Check(status == 0, "success");
        Check(system.output.written == expected, "every line, byte-exact, in order");
        Check(system.output.writes.size() == writes.size(), "the number of writes");
        for (size_t i = 0; i < writes.size(); i++)
            Check(system.output.writes[i] == writes[i].bytes, "the size of each write");
        Check(fetched == system.titles.size(), "every window examined");
        return 0;
    }
    size_t kept = 0;
    for (unsigned i = 0; i < failing; i++)
        kept += writes[i].bytes;
    Check(status == 1, "a failed write ends the run with status 1");
    Check(system.output.written == expected.substr(0, kept), "a prefix of the list");
    Check(system.output.writeCalls == failing + 1, "nothing written after the failure");
    size_t line = writes[failing].line;
    Check(fetched == std::min(line + 1, system.titles.size()), "no window after the failure");
    Check(system.input.readCalls == (line == system.titles.size() ? 1u : 0u),
          "no read after a failed line");
    char report[512];
    std::string message(report, FormatIoReport(report, sizeof report, code, 0));
    message = message.substr(message.find(LINE_END));
    Check(system.error.written.find(message) != std::string::npos, "the failing call's code");
    return 0;
}
