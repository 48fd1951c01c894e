// Asking about many windows a part at a time, each part sent before the one
// before it is taken. The titles (batches.cpp) go part by part by hand, as
// taking one asks for more (WM_NAME), and so does the climb (managers.cpp),
// as it rarely has more than a part and this would cost it 200 bytes.
#pragma once

#include <stddef.h>

namespace x11 {

// The windows asked about at once: a part, and a batch of top-level windows.
constexpr size_t WindowsPerPart = 1024;

// send(part, start) sends a part, take(part) takes it and says whether to
// go on; on a stop, drop (if given) drops the part sent after it.
template <typename Part, typename Send, typename Take>
void Pipeline(Part (&parts)[2], size_t count, Send send, Take take,
              void (*drop)(const Part &) = nullptr) {
    if (count == 0)
        return;
    send(parts[0], size_t{0});
    for (size_t start = 0, k = 0; start < count; start += WindowsPerPart, k++) {
        Part &next = parts[(k + 1) % 2];
        bool sent = start + WindowsPerPart < count;
        if (sent)
            send(next, start + WindowsPerPart);
        if (!take(parts[k % 2])) {
            if (sent && drop != nullptr)
                drop(next);
            return;
        }
    }
}

} // namespace x11
