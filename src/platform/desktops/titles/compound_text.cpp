// ISO 2022 as X's Compound Text Encoding uses it: GL starts as ASCII, GR as
// Latin-1's right half; UTF-8 segments and extended segments lie outside.
#include "platform/desktops/titles/compound_text.h"

#include <string.h>

#include "platform/desktops/titles/converters.h"

namespace {

constexpr unsigned char Csi = 0x9B, Stx = 0x02;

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

enum class Set {
    Ascii,
    Latin1,     // the right half of ISO 8859-1
    JisRoman,   // JIS X 0201 Roman: ASCII with a yen sign and an overline
    Katakana,   // JIS X 0201 Katakana: U+FF61 to U+FF9F
    Single,     // a right half of 96 characters of an iconv charset
    Double,     // two bytes of an EUC charset (none: a 94x94 set unknown)
    Unknown,    // U+FFFD for each character
};

struct Designation {
    Set set = Set::Ascii;
    const char *charset = nullptr;
};

// The charset of ESC - F.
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

// An extended segment's charset ("big5-0") in iconv's upper case; false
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
    bool CutOff() {
        if (!partial_)
            writer_.Put(Replacement);
        at_ = length_;
        return false;
    }

    // Returns false where the character was cut off.
    bool Character(const Designation &half, unsigned char c, unsigned char high) {
        unsigned char low = c & 0x7F;
        bool graphic = low > 0x20 && low < 0x7F;
        switch (half.set) {
        case Set::Latin1:
            writer_.Put(c);
            break;
        case Set::Ascii:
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
            // Back to ISO 2022, where we are.
        } else if (is("%/") && final <= '4') {
            return ExtendedSegment();
        } else if (count > 0 && strchr("()-./$,", intermediates[0]) != nullptr) {
            // An unknown set; one of 94x94 still takes two bytes a character.
            bool left = intermediates[count - 1] == '(' || intermediates[count - 1] == ',' ||
                        (count == 1 && intermediates[0] == '$');
            (left ? gl_ : gr_) = {intermediates[0] == '$' ? Set::Double : Set::Unknown, nullptr};
        } else {
            writer_.Put(Replacement);
        }
        return true;
    }

    // glibc's iconv has no JIS X 0201, whose halves map to Unicode by rule.
    static Designation Single94(unsigned char final) {
        switch (final) {
        case 'B': return {Set::Ascii, nullptr};
        case 'J': return {Set::JisRoman, nullptr};
        case 'I': return {Set::Katakana, nullptr};
        default: return {Set::Unknown, nullptr};
        }
    }

    static Designation Double94(unsigned char final) {
        return {Set::Double, Euc(final)};
    }

    // Up to ESC % @ or the end; any other ESC is U+FFFD, never passed on.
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
        if (text > 0)
            Convert(named ? charsets_.For(charset) : NoConverter, stx + 1, text, cut && partial_,
                    writer_);
        return !cut;
    }

    // Only the direction controls belong here, and they change no character.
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

void DecodeCompoundText(const char *bytes, size_t length, bool partial, Writer &writer) {
    CompoundText(bytes, length, partial, writer).Decode();
}
