// Fuzzes the closing read: the input decides standard input's bytes, how
// ReadFile splits them, and where a read fails or the pipe breaks. Checks
// that reading stops exactly where the first line ends, and that the run
// ends with the status and report the failing call calls for.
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

// Steps: a control byte below 0xF0 delivers the next (c % 128) + 1 bytes;
// 0xF0 is a broken pipe, 0xF1 a failure whose code follows in two bytes,
// 0xF2 a read of 0 bytes.
std::vector<ReadStep> Decode(const uint8_t *data, size_t size) {
    std::vector<ReadStep> reads;
    size_t at = 0;
    while (at < size) {
        uint8_t control = data[at++];
        if (control == 0xF0) {
            reads.push_back({"", ERROR_BROKEN_PIPE});
        } else if (control == 0xF1) {
            DWORD code = at + 1 < size ? data[at] | data[at + 1] << 8 : 5;
            at += 2;
            if (code == 0 || code == ERROR_BROKEN_PIPE)
                code = 5;
            reads.push_back({"", code});
        } else if (control == 0xF2) {
            reads.push_back({""});
        } else {
            size_t take = std::min<size_t>(control % 128 + 1, size - at);
            reads.push_back({std::string(reinterpret_cast<const char *>(data + at), take)});
            at += take;
        }
    }
    return reads;
}

// What a correct closing read does: the reads it makes and the code it
// leaves.
void Model(const std::vector<ReadStep> &reads, unsigned *calls, DWORD *code) {
    bool pendingCr = false;
    *code = 0;
    for (size_t i = 0;; i++) {
        *calls = static_cast<unsigned>(i + 1);
        if (i >= reads.size() || reads[i].bytes.empty()) {
            if (i < reads.size() && reads[i].error != ERROR_BROKEN_PIPE)
                *code = reads[i].error;
            return;
        }
        for (char c : reads[i].bytes) {
            if (pendingCr && c == '\n')
                return;
            pendingCr = false;
            if (c == 26 || c == '\n')
                return;
            if (c == '\r')
                pendingCr = true;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FakeSystem system;
    system.titles = {"listed"};
    system.input.reads = Decode(data, size);
    UINT status = RunProgram(system);
    unsigned calls;
    DWORD code;
    Model(system.input.reads, &calls, &code);
    Check(system.input.readCalls == calls, "no read after the line end, none missing");
    Check(status == (code != 0 ? 1u : 0u), "exit status");
    Check(system.output.written == "listed" LINE_END, "the list is written whatever the read does");
    if (code == 0) {
        Check(system.error.written.empty(), "no report without a failure");
    } else {
        char report[512];
        unsigned length = FormatIoReport(report, sizeof report, code, 0);
        std::string expected(report, length);
        std::string message = expected.substr(expected.find(LINE_END) + sizeof LINE_END - 1);
        Check(system.error.written.find(LINE_END + message + LINE_END) != std::string::npos,
              "the report carries the failing call's code");
    }
    return 0;
}
