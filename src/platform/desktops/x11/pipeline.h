// The one way the side asks about many windows: a part of WindowsPerPart at a time,
// each part's requests sent before the replies of the part before it are
// taken, so that the server answers them while that part is read, and a
// part costs no round trip of its own beyond the first.
#pragma once

#include <stddef.h>


namespace x11 {

// The windows asked about at once: a part, and a batch of top-level windows.
constexpr size_t WindowsPerPart = 1024;

// Goes through count items a part at a time, over the two parts given:
// send(part, start) sends the requests of the part that starts at start,
// take(part) takes its replies, and says whether to go on. Where it says
// to stop, the replies of the part sent after it are dropped, if there is
// one and drop is given.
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
