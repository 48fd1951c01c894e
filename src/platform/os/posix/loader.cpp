/*
 * Opens a library with dlopen on first request, copies its symbols' addresses into the caller's
 * table, and keeps the verdict in LoadResult, which later calls just repeat.
 */
#include "platform/os/posix/loader.h"

#include <dlfcn.h>
#include <string.h>

bool Load(const LoadedLibrary &library) {
    LoadResult &result = *library.result;
    if (result.state != 0)
        return result.state > 0;
    // Failure is recorded first, so both early returns leave it standing and no later call
    // retries.
    result.state = -1;
    void *handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return false;
    auto *slot = static_cast<unsigned char *>(library.calls);
    for (const char *name = library.names; *name != 0; name += strlen(name) + 1) {
        bool optional = *name == '?';
        name += optional ? 1 : 0;
        void *found = dlsym(handle, name);
        if (found == nullptr && !optional) {
            result.missing = name;
            return false;
        }
        // POSIX has dlsym's result convert to a function's pointer.
        memcpy(slot, static_cast<const void *>(&found), sizeof found);
        slot += sizeof found;
    }
    result.state = 1;
    return true;
}
