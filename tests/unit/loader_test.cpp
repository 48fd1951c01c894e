// The loader of the libraries used at run time, over the C library itself
// (always there to load) and a soname that is nowhere.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <ostream>
#include <string>

#include "platform/os/posix/loader.h"

namespace {

constexpr const char *Absent = "wintitles_no_such_call";

struct LoadCase {
    const char *what;
    const char *soname;
    const char *names;  // of two calls
    bool loaded;
    const char *missing;  // the name the load says it lacked
    bool first, second;   // which pointers are filled
};

void PrintTo(const LoadCase &c, std::ostream *out) { *out << c.what; }

class Loader : public testing::TestWithParam<LoadCase> {};

TEST_P(Loader, FindsTheCallsOrSaysWhich) {
    const LoadCase &c = GetParam();
    void *calls[2] = {nullptr, nullptr};
    LoadResult result{};
    const LoadedLibrary library = {c.soname, c.names, calls, &result};
    ASSERT_EQ(Load(library), c.loaded);
    if (c.missing == nullptr) {
        EXPECT_EQ(result.missing, nullptr);
    } else {
        EXPECT_STREQ(result.missing, c.missing);
    }
    // The C library's own, as found from it: a sanitizer's stands in for
    // it in the program's scope.
    void *libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    void *strlenCall = dlsym(libc, "strlen");
    dlclose(libc);
    if (c.first) {
        EXPECT_EQ(calls[0], strlenCall);
    }
    if (c.second) {
        EXPECT_EQ(calls[1], strlenCall);
    }
    if (c.loaded) {
        // Where a call may be absent, its pointer is NULL, not a stale one.
        EXPECT_EQ(calls[0] != nullptr, c.first);
        EXPECT_EQ(calls[1] != nullptr, c.second);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Loader,
    testing::Values(
        LoadCase{"Both", "libc.so.6", "strlen\0strlen\0", true, nullptr, true, true},
        LoadCase{"NoLibrary", "libwintitles-absent.so.0", "strlen\0strlen\0", false, nullptr,
                 false, false},
        // The first call missing stops the load there, named.
        LoadCase{"FirstMissing", "libc.so.6", "wintitles_no_such_call\0strlen\0", false, Absent,
                 false, false},
        LoadCase{"LastMissing", "libc.so.6", "strlen\0wintitles_no_such_call\0", false, Absent,
                 true, false},
        // A call that may be absent leaves its pointer NULL and the next
        // one in its own place, wherever it stands in the list.
        LoadCase{"OptionalLastAbsent", "libc.so.6", "strlen\0?wintitles_no_such_call\0", true,
                 nullptr, true, false},
        LoadCase{"OptionalFirstAbsent", "libc.so.6", "?wintitles_no_such_call\0strlen\0", true,
                 nullptr, false, true},
        LoadCase{"OptionalPresent", "libc.so.6", "strlen\0?strlen\0", true, nullptr, true, true}),
    [](const auto &info) { return std::string(info.param.what); });

// The library is opened and its calls found once: a later Load answers
// from the first, loaded or not, and leaves the pointers as they are.
TEST(LoaderOnce, AnswersLaterLoadsFromTheFirst) {
    struct Case {
        const char *soname;
        bool loaded;
    } cases[] = {{"libc.so.6", true}, {"libwintitles-absent.so.0", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.soname);
        void *calls[1] = {nullptr};
        LoadResult result{};
        const LoadedLibrary library = {c.soname, "strlen\0", calls, &result};
        ASSERT_EQ(Load(library), c.loaded);
        calls[0] = nullptr;
        EXPECT_EQ(Load(library), c.loaded);
        EXPECT_EQ(calls[0], nullptr);
    }
}

} // namespace
