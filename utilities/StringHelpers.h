// Path and string helpers shared by every subsystem. They hold no state and may be called
// from any thread.
//
// Argument convention: a `std::string&` argument is rewritten in place; every other text
// argument is read only. No helper does both for the same text.
//
// Separators: helpers for local paths use kPathSeparator ('/') where their names say
// "backslash"; a backslash is an ordinary file-name byte on Linux. `GetFileNamePart` and
// `RemoveFileName` also understand the other separator ('\\') when a text has no '/', so
// Windows-style and remote texts still split. The root "/" is never cut down to "".
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "platform/Text.h"

namespace kelvara {

// Separator sets of `Tokenize`. Any other value means "no separator": the whole text is one
// token. `Backslashes` splits at a literal backslash (Windows-style and remote paths); local
// paths split with `Slashes`, the local separator.
enum class TokenizeMode : std::int32_t {
    WhiteSpaceAndCommas = 0,  // TAB, LF, CR, blank and ','
    TabsAndLines = 1,         // TAB, LF, CR
    LinesAndCommas = 2,       // LF, CR and ','
    Lines = 3,                // LF, CR
    LinesAndBars = 4,         // LF, CR and '|'
    LinesAndTildes = 5,       // LF, CR and '~'
    Nul = 6,                  // the NUL byte
    Dots = 7,                 // '.'
    Backslashes = 8,          // '\\'
    Slashes = 9,              // '/'
};

// --- Paths and names -------------------------------------------------------------------

// folder + separator + name, with ".extension" added when the name has no '.' at all. An
// extension that already holds a '.' is appended as it is. Nothing else is normalised.
std::string JoinPath(const std::string& folder, const std::string& name,
                     const std::string& extension = "");
// As JoinPath with '/' (web addresses).
std::string JoinUrl(const std::string& base, const std::string& name,
                    const std::string& extension = "");
// Append the separator to a non-empty text that does not end with one.
void EnsureTrailingBackslash(std::string& text);
void EnsureTrailingSlash(std::string& text);
// The path without its trailing local separators; the root "/" stays "/".
std::string WithoutTrailingSeparators(std::string path);
// Keep the text after the last '/' (else after the last '\\'); unchanged when neither.
void GetFileNamePart(std::string& path);
// The same as a copy: the file name of a path.
std::string FileNameOf(const std::string& path);
// Keep the text before the last '/' (else before the last '\\'), without the separator;
// unchanged when neither. "/a.jpg" gives "/".
void RemoveFileName(std::string& path);
// Keep the text before the last local separator; unchanged when there is none.
void CutAtLastBackslash(std::string& text);
// Keep the text before the first occurrence of part (case-sensitive).
void CutAtSubstring(std::string& text, const std::string& part);
// The text after the last '.' anywhere in the path (folders included); "" without a '.'.
std::string GetExtensionPart(const std::string& path);
// Append "." + extension unless the path already contains it anywhere, ignoring case; an
// empty extension appends nothing.
void AddExtensionIfMissing(std::string& path, const std::string& extension);
void AppendExtensionIfMissing(std::string& path, const std::string& extension);
// Remove leading and trailing blanks, TAB, CR, LF, vertical tab and form feed.
void TrimString(std::string& text);
void CutAtLastChar(std::string& text, char character);
void CutAtLastStar(std::string& text);
void CutAtLastQuestionMark(std::string& text);
void TabsToBlanks(std::string& text);

// --- Texts and lists -------------------------------------------------------------------

// Without substring: a equals b. With substring: b occurs in a (an empty b always does).
bool CompareText(const std::string& a, const std::string& b, bool ignoreCase, bool substring);
// Appends the non-empty tokens of source to output (not cleared first).
void Tokenize(const std::string& source, StringList& output, TokenizeMode mode);
// Stable ascending sort of the case-folded texts: equal-folded elements keep their order.
void SortStringsNoCase(StringList& list);
bool ContainsStringNoCase(const StringList& list, const std::string& text);
// Removes the first element equal to text ignoring case; false when there is none.
bool RemoveStringNoCase(StringList& list, const std::string& text);
// The first element containing part ignoring case; "" when none.
std::string FindStringContainingNoCase(const StringList& list, const std::string& part);
// Position of the last occurrence of part; -1 when none.
std::int32_t FindLastSubstring(const std::string& text, const std::string& part);
std::string JoinWithCommas(const StringList& list);
std::string JoinWithTabs(const StringList& list);
std::string JoinWithBars(const StringList& list);

// --- File names and addresses ----------------------------------------------------------

// Substring tests on the lower-cased text, as the web-page callers expect.
bool IsHttpUrl(const std::string& text);
bool IsMediaFileName(const std::string& name);
bool MatchesFileTypeList(const std::string& name);
void CollectMediaFiles(const StringList& input, StringList& output);
// The two last '.'-separated parts of a text ("www.example.com" gives "example.com").
std::string LastTwoDotParts(const std::string& text);
// The host part of an address, or a file-name form of it when it still holds ':' or '\\'.
std::string HostFromUrl(const std::string& address);
// A file-name form of an address: scheme and query dropped, at most 100 characters. With
// skipToFirstSeparator, everything up to and including the first '/' or '\\' is dropped.
std::string UrlToFileName(const std::string& address, bool skipToFirstSeparator);

// --- Numbers and flags -----------------------------------------------------------------
// Conversions never depend on the process locale: the decimal separator is always '.'.

bool AlwaysTrue();
bool IntToBool(std::int32_t value);
bool ByteToBool(std::uint8_t value);
// "true" ignoring case.
bool IsTrueText(const std::string& text);
bool StringToBool(const std::string& text);
std::string BoolToString(bool value);
// Reads like the C library's "%d": leading white space skipped, an optional sign, digits,
// anything after them ignored; 0 when no number can be read. Values beyond the 32-bit range
// are clamped to it.
std::int32_t ParseInt(const std::string& text);
// Reads like "%x" (optional sign and "0x"); saturates at 0xFFFFFFFF; the bits are returned.
std::int32_t ParseHex(const std::string& text);
// Reads like atof and "%f"; 0 when no number can be read.
double ParseDouble(const std::string& text);
float ParseFloat(const std::string& text);
std::string FormatInt(std::int32_t value);
// "%g": six significant digits, so 25.0 gives "25" and 12.5 gives "12.5".
std::string FormatDouble(double value);
// A count with its noun for people to read: "1 file", "2 files", "0 files".
std::string CountText(std::int64_t count, const char* singular, const char* plural);
// The lines for a message, each after a line feed, then "and 3 more" for the `total` less
// those shown.
std::string LinesAndMore(const StringList& shownLines, std::size_t total);
// The file names of the paths for a message, each after a line feed and escaped
// (EscapeControlCharacters): the first `shown` of them, then "and 3 more" for the rest.
std::string FileNameLines(const StringList& paths, std::size_t shown);
// Splits with WhiteSpaceAndCommas and reads each token as hex; 32..255 become that byte,
// anything else '.'.
std::string HexTokensToText(const std::string& text);
// "month/day/yy hh:mm:ss" (two-digit year after 2000) as a calendar time, the local time
// zone deciding daylight saving. Missing time fields read as 0. Returns 0 when the text
// does not name a real date (a field missing or out of range, e.g. "2/30/21", or a year of
// more than two digits).
std::time_t ParseDateTime(const std::string& text);

// "&", "<", ">", '"' and "'" as character references; every other byte as it is.
std::string EscapeHtml(std::string_view text);

}  // namespace kelvara
