// The X11 side's pipelining: each part's requests go out before the part
// before it is taken, the two parts in hand never share a slot, and a stop
// drops the replies of the one part sent but not taken, and no other.
#include <gtest/gtest.h>

#include <stdint.h>

#include <string>

#include "platform/desktops/x11/pipeline.h"

namespace {

using x11::WindowsPerPart;
using x11::Pipeline;

struct Part {
    size_t start = SIZE_MAX;
};

// What the steps did, in order: s, t and d for send, take and drop, each
// with the number of its part.
std::string Trace;

std::string Step(char step, const Part &part) {
    return step + std::to_string(part.start / WindowsPerPart) + " ";
}

void Drop(const Part &part) { Trace += Step('d', part); }

struct PipelineCase {
    const char *name;
    size_t count;
    size_t stopAt;  // the part whose take says to stop; SIZE_MAX for none
    bool dropGiven;
    const char *expected;
};

void PrintTo(const PipelineCase &c, std::ostream *out) { *out << c.name; }

class Pipelining : public testing::TestWithParam<PipelineCase> {};

TEST_P(Pipelining, SendsAheadAndDropsOnlyWhatWasSent) {
    const PipelineCase &c = GetParam();
    Trace.clear();
    Part parts[2];
    auto send = [](Part &part, size_t start) {
        part.start = start;
        Trace += Step('s', part);
    };
    auto take = [&c](const Part &part) {
        Trace += Step('t', part);
        return part.start / WindowsPerPart != c.stopAt;
    };
    Pipeline(parts, c.count, send, take, c.dropGiven ? Drop : nullptr);
    EXPECT_EQ(Trace, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Parts, Pipelining,
    testing::Values(
        PipelineCase{"nothing", 0, SIZE_MAX, true, ""},
        PipelineCase{"one_item", 1, SIZE_MAX, true, "s0 t0 "},
        PipelineCase{"one_full_part", WindowsPerPart, SIZE_MAX, true, "s0 t0 "},
        PipelineCase{"one_past_a_part", WindowsPerPart + 1, SIZE_MAX, true, "s0 s1 t0 t1 "},
        PipelineCase{"three_parts", 3 * WindowsPerPart, SIZE_MAX, true, "s0 s1 t0 s2 t1 t2 "},
        PipelineCase{"stop_at_the_first", 3 * WindowsPerPart, 0, true, "s0 s1 t0 d1 "},
        PipelineCase{"stop_in_the_middle", 3 * WindowsPerPart, 1, true, "s0 s1 t0 s2 t1 d2 "},
        PipelineCase{"stop_at_the_last", 2 * WindowsPerPart, 1, true, "s0 s1 t0 t1 "},
        PipelineCase{"stop_with_no_drop", 2 * WindowsPerPart, 0, false, "s0 s1 t0 "}),
    [](const testing::TestParamInfo<PipelineCase> &info) { return info.param.name; });

} // namespace
