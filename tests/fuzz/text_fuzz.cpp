// Fuzzes the decoding of title text of every type, and what a terminal is
// shown of it: the output stays in its room and is whole UTF-8 where the
// decoder makes it, valid UTF-8 of another type is kept as it is, a
// protocol's title is kept as whole UTF-8 of at most twice the bytes read,
// compound text never passes an escape byte on, a pipe sees no line end
// and every other byte as it was, a terminal sees no control character,
// bidi control or separator, and one that is not UTF-8 sees printable
// ASCII only.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/desktops/titles/decode_text.h"
#include "platform/desktops/titles/output_filter.h"
#include "platform/desktops/titles/utf8_text.h"
#include "platform/os/posix/utf8_form.h"

namespace {

void Check(bool holds, const char *what) {
    if (!holds) {
        fprintf(stderr, "property violated: %s\n", what);
        abort();
    }
}

bool IsUtf8(const char *bytes, size_t length) {
    for (size_t at = 0; at < length;) {
        int size = Utf8Length(bytes, length, at);
        if (size <= 0)
            return false;
        at += static_cast<size_t>(size);
    }
    return true;
}

// Whether a reader of lines (Python's splitlines(), editors) ends a line
// in bytes[at..]: the C0 line ends, NEL, U+2028 or U+2029.
bool LineEndAt(const char *bytes, size_t length, size_t at) {
    unsigned char byte = static_cast<unsigned char>(bytes[at]);
    if (byte == '\n' || byte == '\r' || byte == 0x0B || byte == 0x0C ||
        (byte >= 0x1C && byte <= 0x1E))
        return true;
    auto follows = [&](const char *next) {
        size_t count = strlen(next);
        return at + count <= length && memcmp(bytes + at, next, count) == 0;
    };
    return follows("\xc2\x85") || follows("\xe2\x80\xa8") || follows("\xe2\x80\xa9");
}

// The code point of a valid UTF-8 character of size bytes.
unsigned CodePoint(const char *bytes, int size) {
    static const unsigned char LeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned code = static_cast<unsigned char>(bytes[0]) & LeadBits[size];
    for (int i = 1; i < size; i++)
        code = code << 6 | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    TextType type = static_cast<TextType>(data[0] % 4);
    bool partial = data[0] & 4;
    size_t room = data[1] + 1;
    // The input in a buffer of its own size, so that a read past it is caught.
    std::vector<char> bytes(data + 2, data + size);
    std::vector<char> out(room);
    bool full = false;
    size_t length = DecodeText(type, bytes.data(), bytes.size(), partial, out.data(), room, &full);
    Check(length <= room, "within the room");
    // Latin-1, compound text and other text are made whole UTF-8.
    if (type != TextType::Utf8 && !partial)
        Check(IsUtf8(out.data(), length), "whole UTF-8 characters");
    if (type == TextType::Other && !full && IsUtf8(bytes.data(), bytes.size()))
        Check(length == bytes.size() &&
                  (length == 0 || memcmp(out.data(), bytes.data(), length) == 0),
              "valid UTF-8 kept as it is");
    if (type == TextType::Other) {
        // The same bytes as a protocol's string, up to its first NUL.
        std::string title(bytes.begin(), bytes.end());
        std::string kept;
        KeepText(kept, title.c_str(), room);
        Check(IsUtf8(kept.data(), kept.size()), "a kept title is whole UTF-8");
        Check(kept.size() <= 2 * room, "a kept title is at most twice the bytes read");
    }
    if (type == TextType::CompoundText)
        Check(memchr(out.data(), 0x1B, length) == nullptr, "no escape byte passed on");
    if (!full && type == TextType::Latin1)
        Check(length >= bytes.size(), "every Latin-1 byte is a character");
    // What a pipe is given: the same bytes, but a space for each byte of a
    // line end, so that no line end is left.
    std::vector<char> piped(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
    FinishTitle(piped.data(), length, Destination::Lines);
    for (size_t at = 0; at < length; at++) {
        Check(piped[at] == out[at] || piped[at] == ' ', "a pipe gets a byte or a space");
        Check(!LineEndAt(piped.data(), length, at), "a pipe sees no line end");
    }
    for (size_t at = 0; at < length; at++)
        if (LineEndAt(out.data(), length, at))
            Check(piped[at] == ' ', "a line end is a space in a pipe");
    // What a terminal of another character set than UTF-8 is shown.
    std::vector<char> ascii(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(length));
    FinishTitle(ascii.data(), length, Destination::ByteTerminal);
    for (size_t at = 0; at < length; at++) {
        unsigned char byte = static_cast<unsigned char>(ascii[at]);
        Check(byte >= 0x20 && byte < 0x7F, "printable ASCII only at a byte terminal");
        Check(ascii[at] == out[at] || byte == '?', "a byte terminal gets a byte or '?'");
    }
    FinishTitle(out.data(), length, Destination::Utf8Terminal);
    for (size_t at = 0; at < length;) {
        int step = Utf8Length(out.data(), length, at);
        Check(step > 0, "a terminal sees valid UTF-8 or '?'");
        unsigned char first = static_cast<unsigned char>(out[at]);
        Check(first >= 0x20 && first != 0x7F, "no C0 control or DEL at a terminal");
        unsigned code = CodePoint(out.data() + at, step);
        Check(!(code >= 0x80 && code <= 0x9F), "no C1 control at a terminal");
        Check(!(code >= 0x202A && code <= 0x202E) && !(code >= 0x2066 && code <= 0x2069),
              "no bidi control at a terminal");
        Check(code != 0x2028 && code != 0x2029, "no line or paragraph separator at a terminal");
        at += static_cast<size_t>(step);
    }
    return 0;
}
