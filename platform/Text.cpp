/*
 * Formats, compares, converts and escapes byte strings without depending on the process locale.
 * Format and FormatV print under a private C locale that is switched in only for the calling
 * thread and only for the length of the call. Case folding and ordering touch ASCII letters alone,
 * so UTF-8 bytes pass through unchanged. EscapeControlCharacters asks Utf8SequenceLength where
 * each well-formed sequence ends and uses Format for its hex escapes. The only shared state is the
 * locale, created lazily once.
 */
#include "platform/Text.h"

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace kelvara {
namespace {

// A C locale of our own, so formatting never follows the user's LC_NUMERIC even when a
// toolkit set the process locale from the environment.
locale_t CLocale() {
    // Created on the first call and never freed, so the handle stays valid for every later call
    // from any thread.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// The length of the well-formed UTF-8 sequence that starts at `at` (overlong forms,
// surrogates and values past U+10FFFF are not), or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byteAt = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byteAt(at);
    std::size_t length = 0;
    // These bounds apply to the second byte only. They are narrowed for E0 (overlong 3-byte), ED
    // (surrogates), F0 (overlong 4-byte) and F4 (above U+10FFFF). For example, ED A0 80 would
    // encode U+D800 and fails because A0 is above 9F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The caller guarantees at < size, so this subtraction cannot wrap, and a sequence cut off by
    // the end of the text is rejected before any byte past it is read.
    if (text.size() - at < length) return 0;
    if (byteAt(at + 1) < low || byteAt(at + 1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byteAt(at + i) < 0x80 || byteAt(at + i) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // ASCII bytes are judged one by one and need no UTF-8 check.
        if (byte < 0x80) {
            if (byte == '\n') {
                shown += "\\n";
            } else if (byte == '\r') {
                shown += "\\r";
            } else if (byte == '\t') {
                shown += "\\t";
            } else if (byte < 0x20 || byte == 0x7F) {
                shown += Format("\\x%02x", byte);
            } else {
                shown += static_cast<char>(byte);
            }
            ++at;
            continue;
        }
        const std::size_t length = Utf8SequenceLength(text, at);
        if (length == 0) {
            shown += Format("\\x%02x", byte);  // not UTF-8: the raw byte, C1 values included
            ++at;
        } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            shown += Format("\\u%04x", static_cast<unsigned char>(text[at + 1]));
            at += 2;
        } else {
            // A valid sequence is copied whole, so characters of other scripts pass through
            // unchanged.
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}

bool HoldsControlCharacter(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // Only the pair C2 80..9F counts here, and the rest of the text is not validated; a C2 in
        // the last byte counts as no control.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

std::string FormatV(const char* format, std::va_list args) {
    // uselocale affects only the calling thread; the previous locale is put back before every
    // return.
    const locale_t previous = uselocale(CLocale());
    std::va_list copy;
    // The first vsnprintf consumes the copy, which leaves args unread for the second pass.
    va_copy(copy, args);
    char small[256];
    // needed excludes the terminating NUL, so output of 300 characters gives 300, which does not
    // fit in 256 and leads to the second pass.
    const int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string result;
    // A negative count means vsnprintf failed, and the result stays empty.
    if (needed < 0) {
        result.clear();
    } else if (static_cast<std::size_t>(needed) < sizeof small) {
        result.assign(small, static_cast<std::size_t>(needed));
    } else {
        // The extra byte holds the NUL that vsnprintf writes; the resize below removes it.
        result.resize(static_cast<std::size_t>(needed) + 1);
        std::vsnprintf(result.data(), result.size(), format, args);
        result.resize(static_cast<std::size_t>(needed));
    }
    uselocale(previous);
    return result;
}

std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::string result = FormatV(format, args);
    va_end(args);
    return result;
}

// Only A-Z are changed, so bytes of 0x80 and above stay as they are.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ToLower(std::string text) {
    for (char& c : text) c = FoldChar(c);
    return text;
}

std::string ToUpper(std::string text) {
    for (char& c : text) c = UpperChar(c);
    return text;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    }
    return true;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        // The cast to unsigned makes bytes of 0x80 and above sort after ASCII instead of before it
        // as negative chars.
        const auto ca = static_cast<unsigned char>(FoldChar(a[i]));
        const auto cb = static_cast<unsigned char>(FoldChar(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // A proper prefix sorts first: "ab" before "abc".
    return a.size() < b.size() ? -1 : 1;
}

bool LessFoldedThenBytes(const std::string& a, const std::string& b) {
    const int folded = CompareNoCase(a, b);
    if (folded != 0) return folded < 0;
    // Ties are broken by raw bytes, giving "A" and "a" a fixed order: 0x41 before 0x61.
    return a < b;
}

std::optional<std::string> WideToUtf8(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == 4, "one code point per wchar_t");
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t character : text) {
        const auto code = static_cast<std::uint32_t>(character);
        if (code < 0x80) {
            bytes += static_cast<char>(code);
        } else if (code < 0x800) {
            // U+00E9 gives 0xC0|3 = C3 and 0x80|0x29 = A9.
            bytes += static_cast<char>(0xC0 | (code >> 6));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            // A surrogate fails the whole conversion; no partial text is returned.
            if (code >= 0xD800 && code <= 0xDFFF) return std::nullopt;
            bytes += static_cast<char>(0xE0 | (code >> 12));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code <= 0x10FFFF) {
            bytes += static_cast<char>(0xF0 | (code >> 18));
            bytes += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            // This also catches wchar_t values that are negative, since they become large once
            // cast to uint32_t.
            return std::nullopt;
        }
    }
    return bytes;
}

}  // namespace kelvara
