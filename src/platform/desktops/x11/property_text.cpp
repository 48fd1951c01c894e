// Title text to UTF-8. STRING is ISO 8859-1 and maps byte for byte.
// COMPOUND_TEXT is ISO 2022 as the X consortium's Compound Text Encoding
// uses it: GL starts as ASCII and GR as the right half of ISO 8859-1, escape
// sequences designate other sets into either half, and two kinds of segment
// carry text outside ISO 2022 (UTF-8 between ESC % G and ESC % @, and
// extended segments that name their charset). The sets that are not
// Latin-1 are decoded with glibc's iconv, which knows every registered one
// that X clients use; whatever it cannot decode becomes U+FFFD.
#include "platform/desktops/x11/property_text.h"
#include "platform/os/posix/utf8.h"

#include <errno.h>
#include <iconv.h>
#include <string.h>

namespace {

constexpr unsigned char Esc = 0x1B, Csi = 0x9B, Stx = 0x02;
constexpr unsigned Replacement = 0xFFFD;

// Whole UTF-8 characters into a fixed buffer; the first that does not fit
// ends the output.
struct Writer {
    char *out;
    size_t room;
    size_t length;
    bool full;

    bool Put(const char *bytes, size_t count) {
        if (full || count > room - length) {
            full = true;
            return false;
        }
        memcpy(out + length, bytes, count);
        length += count;
        return true;
    }

    bool Put(unsigned code) {
        char bytes[4];
        size_t count = EncodeUtf8(code, bytes);
        return Put(bytes, count);
    }
};

// Valid characters are copied, and each byte that starts none becomes
// U+FFFD; a character cut off at the end of partial bytes is left out.
void CopyUtf8(const char *bytes, size_t length, bool partial, Writer &writer) {
    for (size_t at = 0; at < length && !writer.full;) {
        int size = Utf8Length(bytes, length, at);
        if (size < 0 && partial)
            return;
        if (size <= 0) {
            writer.Put(Replacement);
            at++;
        } else {
            writer.Put(bytes + at, static_cast<size_t>(size));
            at += static_cast<size_t>(size);
        }
    }
}

// Converters to UTF-8, opened on first use and kept for the process under
// the name a title gave, so that each name is resolved once. A name that
// iconv does not know takes no place, and when every place is taken the
// converter used least recently gives its place up: no title can keep
// another's charset from being decoded.
constexpr size_t Places = 16;
constexpr size_t NameRoom = 64;
struct Converter {
    char name[NameRoom] = {};  // as an extended segment names it, in upper case
    iconv_t handle = nullptr;
    unsigned long used = 0;  // when it was last used, by the count of uses
};
Converter Converters[Places];
unsigned long Uses;

const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// An X registry name (such as "big5-0" or "microsoft-cp1251", upper case
// here) as iconv knows it: from the table where the two differ otherwise,
// else as it is, else without the registry's encoding suffix ("BIG5-0" is
// iconv's "BIG5").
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
    // An empty place was never used, so it is taken before any other.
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

// The charsets one title names, each resolved once for it: opening a
// converter costs far more than a character, so a title may name at most
// as many as the converters kept, and each further one is not opened but
// shown as U+FFFD. Its own converters are then the ones it used last, and
// none of them gives its place up while it is decoded.
class TitleCharsets {
public:
    iconv_t For(const char *name) {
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

private:
    char names_[Places][NameRoom] = {};
    iconv_t handles_[Places] = {};  // NoConverter where iconv does not know the name
    size_t count_ = 0;
};

// Converts bytes of a charset; each byte it cannot decode becomes U+FFFD,
// and a character cut off at the end of partial bytes is left out. An ESC
// that the charset passes through is shown as U+FFFD too. Without a
// converter, the bytes are one U+FFFD.
void Convert(iconv_t converter, const char *bytes, size_t length, bool partial,
             Writer &writer) {
    if (length == 0)
        return;
    if (converter == NoConverter) {
        writer.Put(Replacement);
        return;
    }
    char chunk[256];
    // Passes on what iconv made: whole characters of valid UTF-8.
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
        // An invalid or incomplete sequence: one replacement, and go on
        // after its first byte.
        flush();
        writer.Put(Replacement);
        in++;
        left--;
    }
    if (!writer.full)
        flush();
}

// What a half of the code table holds.
enum class Set {
    Ascii,      // 94 characters of ASCII (in GR: with the high bit set)
    Latin1,     // the right half of ISO 8859-1
    JisRoman,   // JIS X 0201 Roman: ASCII with a yen sign and an overline
    Katakana,   // JIS X 0201 Katakana: the half-width forms U+FF61 to U+FF9F
    Single,     // a right half of 96 characters of an iconv charset
    Double,     // two bytes of an EUC charset, both with the high bit set
                // (no charset: a 94x94 set we do not know)
    Unknown,    // a set designated but not known: U+FFFD for each character
};

struct Designation {
    Set set = Set::Ascii;
    const char *charset = nullptr;
};

// The charset of ESC - F: the right halves of the ISO 8859 parts.
const char *Iso8859(unsigned char final) {
    switch (final) {
    case 'B': return "ISO-8859-2";
    case 'C': return "ISO-8859-3";
    case 'D': return "ISO-8859-4";
    case 'F': return "ISO-8859-7";
    case 'G': return "ISO-8859-6";
    case 'H': return "ISO-8859-8";
    case 'L': return "ISO-8859-5";
    case 'M': return "ISO-8859-9";
    case 'T': return "ISO-8859-11";
    case 'V': return "ISO-8859-10";
    case 'Y': return "ISO-8859-13";
    case '_': return "ISO-8859-14";
    case 'b': return "ISO-8859-15";
    case 'f': return "ISO-8859-16";
    default: return nullptr;
    }
}

// The EUC form of the 94x94 sets of ESC $ ( F and ESC $ ) F.
const char *Euc(unsigned char final) {
    switch (final) {
    case 'A': return "EUC-CN";  // GB 2312
    case 'B': return "EUC-JP";  // JIS X 0208
    case 'C': return "EUC-KR";  // KS C 5601
    default: return nullptr;
    }
}

// An extended segment's charset name as the X registry spells it (such as
// "big5-0" or "iso8859-14"), in upper case as iconv's names are; false
// where it is too long to be one.
bool UpperCase(const char *name, size_t length, char *out, size_t size) {
    if (length >= size)
        return false;
    for (size_t i = 0; i < length; i++) {
        char c = name[i];
        out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    out[length] = 0;
    return true;
}

class CompoundText {
public:
    CompoundText(const char *bytes, size_t length, bool partial, Writer &writer)
        : bytes_(bytes), length_(length), partial_(partial), writer_(writer) {
        gr_.set = Set::Latin1;
    }

    void Decode() {
        while (at_ < length_ && !writer_.full) {
            unsigned char c = At(bytes_, at_);
            if (c == Esc) {
                if (!Escape())
                    return;
            } else if (c == Csi) {
                if (!ControlSequence())
                    return;
            } else if (c < 0x20 || c == 0x7F) {
                writer_.Put(c);
                at_++;
            } else if (c < 0x80) {
                if (!Character(gl_, c, 0))
                    return;
            } else if (c < 0xA0) {
                writer_.Put(Replacement);  // C1 controls have no place here
                at_++;
            } else if (!Character(gr_, c, 0x80)) {
                return;
            }
        }
    }

private:
    // Something cut off at the end: left out of partial bytes, else shown.
    bool CutOff() {
        if (!partial_)
            writer_.Put(Replacement);
        at_ = length_;
        return false;
    }

    // One character of the set in a half whose bytes have the given high
    // bit. Returns false where it was cut off.
    bool Character(const Designation &half, unsigned char c, unsigned char high) {
        unsigned char low = c & 0x7F;
        bool graphic = low > 0x20 && low < 0x7F;
        switch (half.set) {
        case Set::Latin1:
            writer_.Put(c);
            break;
        case Set::Ascii:
            // Space and DEL stand outside the 94 sets.
            writer_.Put(graphic || high == 0 ? low : Replacement);
            break;
        case Set::JisRoman:
            writer_.Put(!graphic ? (high == 0 ? low : Replacement)
                        : low == 0x5C ? 0xA5u : low == 0x7E ? 0x203Eu : low);
            break;
        case Set::Katakana:
            writer_.Put(low >= 0x21 && low <= 0x5F ? 0xFF61u + (low - 0x21)
                        : !graphic && high == 0 ? low : Replacement);
            break;
        case Set::Single: {
            // All 96 bytes of the right half are characters.
            char byte = static_cast<char>(low | 0x80);
            Convert(charsets_.For(half.charset), &byte, 1, false, writer_);
            break;
        }
        case Set::Double:
            if (!graphic) {
                writer_.Put(high == 0 ? low : Replacement);
                break;
            }
            if (at_ + 1 >= length_)
                return CutOff();
            {
                unsigned char second = At(bytes_, at_ + 1);
                if ((second & 0x80) != high || (second & 0x7F) <= 0x20 || (second & 0x7F) == 0x7F) {
                    writer_.Put(Replacement);
                    break;
                }
                const char pair[2] = {static_cast<char>(c | 0x80), static_cast<char>(second | 0x80)};
                Convert(charsets_.For(half.charset), pair, 2, false, writer_);
                at_++;
            }
            break;
        case Set::Unknown:
            writer_.Put(graphic ? Replacement : low);
            break;
        }
        at_++;
        return true;
    }

    // ESC, intermediates 0x20-0x2F, then a final byte 0x30-0x7E.
    bool Escape() {
        size_t start = at_ + 1, end = start;
        while (end < length_ && At(bytes_, end) >= 0x20 && At(bytes_, end) <= 0x2F)
            end++;
        if (end >= length_)
            return CutOff();
        unsigned char final = At(bytes_, end);
        at_ = end + 1;
        if (final < 0x30 || final > 0x7E) {
            writer_.Put(Replacement);
            at_ = end;  // the byte after the intermediates is read again
            return true;
        }
        const char *intermediates = bytes_ + start;
        size_t count = end - start;
        auto is = [&](const char *text) {
            return count == strlen(text) && memcmp(intermediates, text, count) == 0;
        };
        if (is("(")) {
            gl_ = Single94(final);
        } else if (is(")")) {
            gr_ = Single94(final);
        } else if (is("-")) {
            if (final == 'A')
                gr_ = {Set::Latin1, nullptr};
            else if (const char *charset = Iso8859(final))
                gr_ = {Set::Single, charset};
            else
                gr_ = {Set::Unknown, nullptr};
        } else if (is("$(") || is("$")) {
            gl_ = Double94(final);
        } else if (is("$)")) {
            gr_ = Double94(final);
        } else if (is("%") && final == 'G') {
            return Utf8Segment();
        } else if (is("%") && final == '@') {
            // Back to ISO 2022, where we already are.
        } else if (is("%/") && final <= '4') {
            return ExtendedSegment();
        } else if (count > 0 && strchr("()-./$,", intermediates[0]) != nullptr) {
            // A set we do not know, designated into one half or the other;
            // one of 94x94 characters still takes two bytes a character.
            bool left = intermediates[count - 1] == '(' || intermediates[count - 1] == ',' ||
                        (count == 1 && intermediates[0] == '$');
            (left ? gl_ : gr_) = {intermediates[0] == '$' ? Set::Double : Set::Unknown, nullptr};
        } else {
            writer_.Put(Replacement);
        }
        return true;
    }

    // The 94-character sets. glibc's iconv has no JIS X 0201, and both its
    // halves map to Unicode by rule.
    static Designation Single94(unsigned char final) {
        switch (final) {
        case 'B': return {Set::Ascii, nullptr};
        case 'J': return {Set::JisRoman, nullptr};
        case 'I': return {Set::Katakana, nullptr};
        default: return {Set::Unknown, nullptr};
        }
    }

    static Designation Double94(unsigned char final) {
        // An unknown set keeps its two bytes a character: one U+FFFD each.
        return {Set::Double, Euc(final)};
    }

    // UTF-8 up to ESC % @ or the end; the designations stay as they were.
    // Any other ESC in it is shown as U+FFFD, never passed on.
    bool Utf8Segment() {
        for (;;) {
            const void *esc = memchr(bytes_ + at_, Esc, length_ - at_);
            size_t stop = esc != nullptr ? static_cast<size_t>(static_cast<const char *>(esc) - bytes_)
                                         : length_;
            CopyUtf8(bytes_ + at_, stop - at_, partial_ && stop == length_, writer_);
            at_ = stop;
            if (stop == length_ || writer_.full)
                return true;
            if (stop + 3 <= length_ && bytes_[stop + 1] == '%' && bytes_[stop + 2] == '@') {
                at_ = stop + 3;
                return true;
            }
            if (partial_ && stop + 3 > length_ && (stop + 1 == length_ || bytes_[stop + 1] == '%')) {
                at_ = length_;
                return false;
            }
            writer_.Put(Replacement);
            at_++;
        }
    }

    // ESC % / F M L, then (M - 128) * 128 + (L - 128) bytes: the charset's
    // name, STX, and the text in that charset.
    bool ExtendedSegment() {
        if (at_ + 2 > length_)
            return CutOff();
        unsigned char m = At(bytes_, at_), l = At(bytes_, at_ + 1);
        if (m < 0x80 || l < 0x80) {
            writer_.Put(Replacement);
            return true;
        }
        size_t size = static_cast<size_t>(m - 0x80) * 128 + (l - 0x80);
        size_t start = at_ + 2;
        size_t end = start + size;
        bool cut = end > length_;
        if (cut)
            end = length_;
        const char *name = bytes_ + start;
        const char *stx = static_cast<const char *>(memchr(name, Stx, end - start));
        at_ = end;
        if (stx == nullptr) {
            if (!(cut && partial_))
                writer_.Put(Replacement);
            return !cut;
        }
        char charset[NameRoom];
        bool named = UpperCase(name, static_cast<size_t>(stx - name), charset, sizeof charset);
        size_t text = static_cast<size_t>(bytes_ + end - stx - 1);
        // An empty text opens no converter.
        if (text > 0)
            Convert(named ? charsets_.For(charset) : NoConverter, stx + 1, text, cut && partial_,
                    writer_);
        return !cut;
    }

    // CSI parameters, intermediates and a final byte: only the direction
    // controls belong in compound text, and they change no character.
    bool ControlSequence() {
        size_t end = at_ + 1;
        while (end < length_ && At(bytes_, end) >= 0x20 && At(bytes_, end) <= 0x3F)
            end++;
        if (end >= length_)
            return CutOff();
        unsigned char final = At(bytes_, end);
        if (final != ']')
            writer_.Put(Replacement);
        at_ = final >= 0x40 && final <= 0x7E ? end + 1 : end;
        return true;
    }

    const char *bytes_;
    size_t length_;
    bool partial_;
    Writer &writer_;
    size_t at_ = 0;
    Designation gl_, gr_;
    TitleCharsets charsets_;
};

} // namespace

size_t DecodeText(TextType type, const char *bytes, size_t length, bool partial, char *out,
                  size_t room, bool *full) {
    Writer writer = {out, room, 0, false};
    switch (type) {
    case TextType::Utf8:
        // Kept byte for byte, valid or not; only a cut stays on a boundary.
        writer.length = length;
        if (room < length) {
            writer.full = true;
            writer.length = CharacterBoundary(bytes, room);
        }
        if (writer.length > 0)  // an empty property may come with no bytes at all
            memcpy(out, bytes, writer.length);
        break;
    case TextType::Latin1:
        for (size_t i = 0; i < length && writer.Put(At(bytes, i)); i++) {
        }
        break;
    case TextType::CompoundText:
        CompoundText(bytes, length, partial, writer).Decode();
        break;
    case TextType::Other:
        return Utf8OrLatin1(bytes, length, partial, out, room, full);
    }
    *full = writer.full;
    return writer.length;
}
