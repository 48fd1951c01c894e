#include "platform/desktops/x11/xcb_calls.h"

namespace x11 {

XcbLibrary XcbCalls;

namespace {

LoadResult XcbLoaded;
constexpr LoadedLibrary Xcb = {XCB_LIBRARY, XCB_CALLS(LOADED_NAME), &XcbCalls, &XcbLoaded};
static_assert(sizeof XcbCalls == (0 XCB_CALLS(LOADED_COUNT)) * sizeof(void *));

} // namespace

bool LoadXcb() { return Load(Xcb); }

} // namespace x11
