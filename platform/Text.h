// Text conventions: std::string holds bytes (UTF-8 here, may contain NULs); lists are
// std::vector<std::string>. Nothing here depends on the process locale.
#pragma once

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara {

using StringList = std::vector<std::string>;

// The one printf-style formatter of the project. Formats the way the C locale would for the
// integer and text conversions ("%d", "%05d", "%s", "%x"); floating conversions are routed
// through a C-locale formatter so "%g" never prints a decimal comma.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* format, std::va_list args);

// ASCII-only case folding: file names are bytes, and locale-dependent folding would make
// sorting and comparisons differ between users.
char FoldChar(char c);
char UpperChar(char c);
std::string ToLower(std::string text);
std::string ToUpper(std::string text);
bool EqualsNoCase(const std::string& a, const std::string& b);
// Byte order of the case-folded texts (unsigned), ties by raw bytes; the stable listing
// order of files and folders.
int CompareNoCase(const std::string& a, const std::string& b);
bool LessFoldedThenBytes(const std::string& a, const std::string& b);

// The UTF-8 bytes of a wide text holding one code point per wchar_t (as Linux does), for the
// wide-path entry points. nullopt when it holds a value no UTF-8 text can carry (a surrogate
// or anything beyond U+10FFFF).
std::optional<std::string> WideToUtf8(std::wstring_view text);

// A name (or any text a person reads) on one line, as every box, log and tool line shows it:
// the control characters (C0, DEL and the C1 controls U+0080..U+009F) and the bytes that are
// not UTF-8 become escapes ("\n", "\r", "\t", "\x1b", "\u0085", "\xe9"), so a name can
// neither break a line, move a terminal's cursor nor show as a blank glyph. Everything else,
// other scripts included, is kept as it is.
std::string EscapeControlCharacters(std::string_view text);

// Whether the text holds a control character: a byte below 0x20, DEL, or a C1 control
// (U+0080..U+009F) in UTF-8. Bytes that are not UTF-8 are no controls here: a name in another
// encoding is still a name.
bool HoldsControlCharacter(std::string_view text);

}  // namespace kelvara
