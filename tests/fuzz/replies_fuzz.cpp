// Fuzzes the reading of X server replies: property replies for the title
// and query-tree replies, with any counts in their headers, and the whole
// input as the connection's setup, for its first four screens. The buffers
// are exactly as long as the replies, so a read past them is caught.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/desktops/x11/replies.h"
#include "platform/desktops/titles/decode_text.h"
#include "platform/desktops/titles/title_cut.h"
#include "platform/desktops/x11/xcb_calls.h"

namespace {

void Check(bool holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "property violated: %s\n", what);
        abort();
    }
}

// A reply as XCB hands it over: a 32-byte header, then length * 4 bytes.
template <typename Reply>
Reply *MakeReply(const uint8_t *&data, size_t &size, std::vector<uint8_t> &storage) {
    size_t header = sizeof(Reply) < 32 ? 32 : sizeof(Reply);
    size_t body = size > header ? std::min<size_t>((size - header) / 4 * 4, 1024) : 0;
    storage.assign(header + body, 0);
    size_t take = std::min(size, header + body);
    memcpy(storage.data(), data, take);
    data += take;
    size -= take;
    Reply *reply = reinterpret_cast<Reply *>(storage.data());
    reply->length = static_cast<uint32_t>(body / 4);
    return reply;
}

} // namespace

// The readers call libxcb as the program does, once it is loaded.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    Check(x11::LoadXcb(), "libxcb.so.1 loads");
    return 0;
}

namespace {

// The setup as libxcb holds it: its own buffer, as long as the setup says.
void ReadSetup(const uint8_t *data, size_t size) {
    std::vector<uint32_t> words((size + 3) / 4);
    if (size != 0)
        memcpy(words.data(), data, size);
    std::vector<uint32_t> exact(words.begin(), words.begin() + size / 4);
    const auto *setup = reinterpret_cast<const xcb_setup_t *>(exact.data());
    for (int screen = 0; screen < 4; screen++) {
        xcb_window_t root = x11::SetupRoot(setup, exact.size() * 4, screen);
        Check(root == XCB_NONE || exact.size() * 4 >= sizeof(xcb_setup_t) + 40,
              "a root only from a screen the setup holds");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ReadSetup(data, size);
    if (size < 2)
        return 0;
    int count = data[0] + 1;
    bool nameMissing = data[1] & 1, legacyMissing = data[1] & 2;
    data += 2;
    size -= 2;
    std::vector<uint8_t> nameBuffer, legacyBuffer, treeBuffer;
    auto *name = MakeReply<xcb_get_property_reply_t>(data, size, nameBuffer);
    auto *legacy = MakeReply<xcb_get_property_reply_t>(data, size, legacyBuffer);
    auto *tree = MakeReply<xcb_query_tree_reply_t>(data, size, treeBuffer);

    const xcb_get_property_reply_t *chosen =
        x11::ChooseTitle(nameMissing ? nullptr : name, legacyMissing ? nullptr : legacy);
    if (chosen != nullptr) {
        size_t length = x11::PropertyLength(chosen);
        const char *bytes = static_cast<const char *>(xcb_get_property_value(chosen));
        TextType type = x11::TitleType(chosen, name, {0x1234, 0x1235});
        char decoded[256];
        bool full;
        size_t size = DecodeText(type, bytes, length, chosen->bytes_after != 0, decoded,
                                 sizeof decoded, &full);
        Check(size <= sizeof decoded, "decoded within its room");
        std::vector<char> text(count + 1, '#');
        int got = CopyTitle(text.data(), count, decoded, size);
        Check(got >= 0 && got <= count - 1, "at most count - 1 bytes");
        Check(text[got] == 0, "NUL-terminated");
        Check(text[count] == '#', "nothing written past count");
        Check(memchr(text.data(), 0, got) == nullptr, "no NUL inside");
        Check(memcmp(text.data(), decoded, got) == 0, "a prefix of the title");
        size_t whole = strnlen(decoded, size);
        if (static_cast<size_t>(got) < whole) {
            Check(static_cast<size_t>(got) + 4 > static_cast<size_t>(count) - 1, "cut only near the limit");
            // No whole character of the source is cut: a lead byte shortly
            // before the cut whose continuation bytes follow in the source
            // must end before the cut.
            for (int back = 1; back <= 3 && back <= got; back++) {
                size_t lead = got - back;
                unsigned char c = static_cast<unsigned char>(decoded[lead]);
                if ((c & 0xC0) == 0x80)
                    continue;
                size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
                bool intact = lead + need <= whole;
                for (size_t k = 1; intact && k < need; k++)
                    intact = (static_cast<unsigned char>(decoded[lead + k]) & 0xC0) == 0x80;
                Check(!intact || lead + need <= static_cast<size_t>(got),
                      "not cut inside a character");
                break;
            }
        }
    }
    size_t children = x11::ChildCount(tree);
    const xcb_window_t *windows = xcb_query_tree_children(tree);
    uint32_t sum = 0;
    for (size_t i = 0; i < children; i++)
        sum += windows[i];
    Check(children * 4 <= treeBuffer.size() - 32, "no more children than the reply carries");
    return static_cast<int>(sum & 0);
}
