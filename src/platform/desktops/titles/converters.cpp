// Through glibc's iconv, which knows every registered charset X clients use.
#include "platform/desktops/titles/converters.h"

#include <errno.h>
#include <string.h>

namespace {

// Kept under the name a title gave; when every place is taken the least
// recently used gives it up, so that no title keeps another's charset out.
struct Converter {
    char name[NameRoom] = {};
    iconv_t handle = nullptr;
    unsigned long used = 0;  // the count of uses when it was last used
};
Converter Converters[Places];
unsigned long Uses;

// An X registry name as iconv knows it: renamed, else as it is, else
// without its encoding suffix ("BIG5-0" is iconv's "BIG5").
iconv_t Open(const char *name) {
    static const struct {
        const char *registry, *iconv;
    } Renamed[] = {
        {"ISO10646-1", "UCS-2BE"},     {"MICROSOFT-CP1251", "CP1251"},
        {"MICROSOFT-CP1255", "CP1255"}, {"MICROSOFT-CP1256", "CP1256"},
        {"IBM-CP1133", "CP1133"},     {"VISCII1.1-1", "VISCII"},
    };
    for (const auto &renamed : Renamed)
        // cppcheck-suppress useStlAlgorithm ; six names: the loop says it plainly
        if (strcmp(name, renamed.registry) == 0)
            return iconv_open("UTF-8", renamed.iconv);
    iconv_t handle = iconv_open("UTF-8", name);
    const char *dash = strrchr(name, '-');
    if (handle == NoConverter && dash != nullptr && dash[1] >= '0' && dash[1] <= '9' &&
        dash[2] == 0) {
        char stripped[sizeof Converters[0].name];
        size_t length = static_cast<size_t>(dash - name);
        memcpy(stripped, name, length);
        stripped[length] = 0;
        handle = iconv_open("UTF-8", stripped);
    }
    return handle;
}

iconv_t ConverterFor(const char *name) {
    if (strlen(name) >= sizeof Converters[0].name)
        return NoConverter;
    Converter *place = &Converters[0];
    for (Converter &converter : Converters) {
        if (converter.name[0] != 0 && strcmp(converter.name, name) == 0) {
            converter.used = ++Uses;
            return converter.handle;
        }
        if (converter.used < place->used)
            place = &converter;
    }
    iconv_t handle = Open(name);
    if (handle == NoConverter)
        return NoConverter;
    if (place->name[0] != 0)
        iconv_close(place->handle);
    strcpy(place->name, name);
    place->handle = handle;
    place->used = ++Uses;
    return handle;
}

} // namespace

iconv_t TitleCharsets::For(const char *name) {
    if (name == nullptr || *name == 0 || strlen(name) >= NameRoom)
        return NoConverter;
    for (size_t i = 0; i < count_; i++)
        if (strcmp(names_[i], name) == 0)
            return handles_[i] == NoConverter ? NoConverter : ConverterFor(name);
    if (count_ == Places)
        return NoConverter;
    iconv_t handle = ConverterFor(name);
    strcpy(names_[count_], name);
    handles_[count_++] = handle;
    return handle;
}

void Convert(iconv_t converter, const char *bytes, size_t length, bool partial,
             Writer &writer) {
    if (length == 0)
        return;
    if (converter == NoConverter) {
        writer.Put(Replacement);
        return;
    }
    char chunk[256];
    auto take = [&](const char *out) {
        size_t made = static_cast<size_t>(out - chunk);
        for (size_t at = 0; at < made && !writer.full;) {
            // cppcheck-suppress uninitvar ; iconv wrote the bytes before out
            int size = Utf8Length(chunk, made, at);
            if (size <= 0)
                size = 1;
            if (chunk[at] == Esc)
                writer.Put(Replacement);
            else
                writer.Put(chunk + at, static_cast<size_t>(size));
            at += static_cast<size_t>(size);
        }
    };
    // Stateful converters (CP1255, CP1258, TCVN) hold the last character
    // back in case a combining mark follows: the closing call gives it, and
    // returns the converter to its initial state.
    auto flush = [&] {
        char *out = chunk;
        size_t room = sizeof chunk;
        iconv(converter, nullptr, nullptr, &out, &room);
        take(out);
    };
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char *in = const_cast<char *>(bytes);
    size_t left = length;
    while (left > 0 && !writer.full) {
        char *out = chunk;
        size_t room = sizeof chunk;
        size_t result = iconv(converter, &in, &left, &out, &room);
        int error = errno;
        take(out);
        if (result != static_cast<size_t>(-1) || error == E2BIG)
            continue;
        if (error == EINVAL && partial)
            return;  // the rest of the character, and what may follow it, is unknown
        // An invalid sequence: one U+FFFD, and on after its first byte.
        flush();
        writer.Put(Replacement);
        in++;
        left--;
    }
    if (!writer.full)
        flush();
}
