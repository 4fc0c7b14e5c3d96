#include "utilities/StringHelpers.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <limits>

#include "platform/Path.h"

namespace kelvara {
namespace {

constexpr char kBackslash = '\\';
constexpr char kSlash = '/';
// The separator that GetFileNamePart and RemoveFileName fall back on.
constexpr char kOtherSeparator = kPathSeparator == kSlash ? kBackslash : kSlash;

// The C library's white space in the C locale.
bool IsCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char folded = FoldChar(c);
    if (folded >= 'a' && folded <= 'f') return folded - 'a' + 10;
    return -1;
}

bool ContainsFolded(const std::string& text, const std::string& part) {
    return ToLower(text).find(ToLower(part)) != std::string::npos;
}

// A C locale of our own for the text-to-number conversions: a toolkit may have set the
// process locale from the environment, and a decimal comma must never be expected.
locale_t CLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

// Reads a "%d" number at position; advances it past what was read. Clamps to 32 bits.
bool ScanInt(const std::string& text, std::size_t& position, std::int32_t& value) {
    std::size_t at = position;
    while (at < text.size() && IsCSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || !IsDigit(text[at])) return false;
    std::int64_t magnitude = 0;
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    for (; at < text.size() && IsDigit(text[at]); ++at) {
        magnitude = std::min(kLimit, magnitude * 10 + (text[at] - '0'));
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    value = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(signedValue, std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::max()));
    position = at;
    return true;
}

// Matches one literal byte of a scan format.
bool ScanLiteral(const std::string& text, std::size_t& position, char literal) {
    if (position < text.size() && text[position] == literal) {
        ++position;
        return true;
    }
    return false;
}

void SkipSpace(const std::string& text, std::size_t& position) {
    while (position < text.size() && IsCSpace(text[position])) ++position;
}

// Keeps the text before the last separator; a separator at the very start is the root and
// stays, so "/a.jpg" gives "/".
void KeepBeforeLastSeparator(std::string& text, std::size_t separatorPosition) {
    if (separatorPosition == 0 && text[0] == kPathSeparator) {
        text.resize(1);
    } else {
        text.resize(separatorPosition);
    }
}

bool IsSeparator(char c, TokenizeMode mode) {
    switch (mode) {
        case TokenizeMode::WhiteSpaceAndCommas:
            return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',';
        case TokenizeMode::TabsAndLines:
            return c == '\t' || c == '\n' || c == '\r';
        case TokenizeMode::LinesAndCommas:
            return c == '\n' || c == '\r' || c == ',';
        case TokenizeMode::Lines:
            return c == '\n' || c == '\r';
        case TokenizeMode::LinesAndBars:
            return c == '\n' || c == '\r' || c == '|';
        case TokenizeMode::LinesAndTildes:
            return c == '\n' || c == '\r' || c == '~';
        case TokenizeMode::Nul:
            return c == '\0';
        case TokenizeMode::Dots:
            return c == '.';
        case TokenizeMode::Backslashes:
            return c == kBackslash;
        case TokenizeMode::Slashes:
            return c == kSlash;
    }
    return false;
}

std::string JoinWith(const StringList& list, char separator) {
    std::string joined;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0) joined += separator;
        joined += list[i];
    }
    return joined;
}

bool ContainsAnyFolded(const std::string& text, const auto& parts) {
    const std::string folded = ToLower(text);
    return std::any_of(std::begin(parts), std::end(parts),
                       [&](const char* part) { return folded.find(part) != std::string::npos; });
}

std::string JoinWithSeparator(std::string folder, const std::string& name,
                              const std::string& extension, char separator) {
    std::string fullName = name;
    if (!extension.empty() && name.find('.') == std::string::npos) {
        if (extension.find('.') == std::string::npos) fullName += '.';
        fullName += extension;
    }
    if (!folder.empty() && folder.back() != separator) folder += separator;
    return folder + fullName;
}

}  // namespace

// --- Paths and names -------------------------------------------------------------------

std::string JoinPath(const std::string& folder, const std::string& name,
                     const std::string& extension) {
    return JoinWithSeparator(folder, name, extension, kPathSeparator);
}

std::string JoinUrl(const std::string& base, const std::string& name,
                    const std::string& extension) {
    return JoinWithSeparator(base, name, extension, kSlash);
}

void EnsureTrailingBackslash(std::string& text) {
    if (!text.empty() && text.back() != kPathSeparator) text += kPathSeparator;
}

void EnsureTrailingSlash(std::string& text) {
    if (!text.empty() && text.back() != kSlash) text += kSlash;
}

std::string WithoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == kPathSeparator) path.pop_back();
    return path;
}

void GetFileNamePart(std::string& path) {
    std::size_t separator = path.rfind(kPathSeparator);
    if (separator == std::string::npos) separator = path.rfind(kOtherSeparator);
    if (separator != std::string::npos) path.erase(0, separator + 1);
}

std::string FileNameOf(const std::string& path) {
    std::string name = path;
    GetFileNamePart(name);
    return name;
}

void RemoveFileName(std::string& path) {
    std::size_t separator = path.rfind(kPathSeparator);
    if (separator == std::string::npos) separator = path.rfind(kOtherSeparator);
    if (separator != std::string::npos) KeepBeforeLastSeparator(path, separator);
}

void CutAtLastBackslash(std::string& text) {
    const std::size_t separator = text.rfind(kPathSeparator);
    if (separator != std::string::npos) KeepBeforeLastSeparator(text, separator);
}

void CutAtSubstring(std::string& text, const std::string& part) {
    const std::size_t found = text.find(part);
    if (found != std::string::npos) text.resize(found);
}

std::string GetExtensionPart(const std::string& path) {
    const std::size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

void AddExtensionIfMissing(std::string& path, const std::string& extension) {
    if (extension.empty()) return;  // "." alone is no extension
    const std::string dotted = "." + extension;
    if (ToUpper(path).find(ToUpper(dotted)) == std::string::npos) path += dotted;
}

void AppendExtensionIfMissing(std::string& path, const std::string& extension) {
    AddExtensionIfMissing(path, extension);
}

void TrimString(std::string& text) {
    const auto first = std::find_if_not(text.begin(), text.end(), IsCSpace);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsCSpace).base();
    text = first < last ? std::string(first, last) : std::string();
}

void CutAtLastChar(std::string& text, char character) {
    const std::size_t found = text.rfind(character);
    if (found != std::string::npos) text.resize(found);
}

void CutAtLastStar(std::string& text) { CutAtLastChar(text, '*'); }

void CutAtLastQuestionMark(std::string& text) { CutAtLastChar(text, '?'); }

void TabsToBlanks(std::string& text) { std::replace(text.begin(), text.end(), '\t', ' '); }

// --- Texts and lists -------------------------------------------------------------------

bool CompareText(const std::string& a, const std::string& b, bool ignoreCase, bool substring) {
    if (!substring) return ignoreCase ? EqualsNoCase(a, b) : a == b;
    return ignoreCase ? ContainsFolded(a, b) : a.find(b) != std::string::npos;
}

void Tokenize(const std::string& source, StringList& output, TokenizeMode mode) {
    std::string token;
    for (const char c : source) {
        if (!IsSeparator(c, mode)) {
            token += c;
        } else if (!token.empty()) {
            output.push_back(std::move(token));
            token.clear();
        }
    }
    if (!token.empty()) output.push_back(std::move(token));
}

void SortStringsNoCase(StringList& list) {
    std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
        return CompareNoCase(a, b) < 0;
    });
}

bool ContainsStringNoCase(const StringList& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& element) { return EqualsNoCase(element, text); });
}

bool RemoveStringNoCase(StringList& list, const std::string& text) {
    const auto found = std::find_if(list.begin(), list.end(), [&](const std::string& element) {
        return EqualsNoCase(element, text);
    });
    if (found == list.end()) return false;
    list.erase(found);
    return true;
}

std::string FindStringContainingNoCase(const StringList& list, const std::string& part) {
    for (const std::string& element : list) {
        if (ContainsFolded(element, part)) return element;
    }
    return {};
}

std::int32_t FindLastSubstring(const std::string& text, const std::string& part) {
    const std::size_t found = text.rfind(part);
    return found == std::string::npos ? -1 : static_cast<std::int32_t>(found);
}

std::string JoinWithCommas(const StringList& list) { return JoinWith(list, ','); }

std::string JoinWithTabs(const StringList& list) { return JoinWith(list, '\t'); }

std::string JoinWithBars(const StringList& list) { return JoinWith(list, '|'); }

// --- File names and addresses ----------------------------------------------------------

bool IsHttpUrl(const std::string& text) {
    static constexpr std::array kSchemes{"http:", "https:"};
    return ContainsAnyFolded(text, kSchemes);
}

bool IsMediaFileName(const std::string& name) {
    static constexpr std::array kMediaEndings{".jpg", ".jpeg", ".gif", ".mov", ".gz",
                                              ".bmp", ".png",  ".tif", ".tiff"};
    if (name.find('?') != std::string::npos) return false;
    return ContainsAnyFolded(name, kMediaEndings);
}

bool MatchesFileTypeList(const std::string& name) {
    static constexpr std::array kFileTypes{".tar", ".gz",   ".exe", ".pdf", ".doc",
                                           ".txt", ".zip",  ".pqa", ".pdb", ".prc",
                                           ".reg", ".wsdl", ".pd",  ".xml", ".ram"};
    std::string withoutQuery = name;
    CutAtLastQuestionMark(withoutQuery);
    return ContainsAnyFolded(withoutQuery, kFileTypes);
}

void CollectMediaFiles(const StringList& input, StringList& output) {
    std::copy_if(input.begin(), input.end(), std::back_inserter(output), IsMediaFileName);
}

std::string LastTwoDotParts(const std::string& text) {
    StringList parts;
    Tokenize(text, parts, TokenizeMode::Dots);
    if (parts.size() < 2) return text;
    return parts[parts.size() - 2] + "." + parts.back();
}

std::string HostFromUrl(const std::string& address) {
    std::string host = address;
    const std::size_t colon = host.find(':');
    if (colon != std::string::npos && colon > 0) {
        // Skip the "://" after the scheme.
        host = colon + 3 < host.size() ? host.substr(colon + 3) : std::string();
    }
    std::size_t cut = host.find(kSlash);
    if (cut == std::string::npos) cut = host.find(kBackslash);
    if (cut != std::string::npos && cut > 0) host.resize(cut);
    const std::size_t innerColon = host.find(':');
    const std::size_t innerBackslash = host.find(kBackslash);
    if ((innerColon != std::string::npos && innerColon > 0) ||
        (innerBackslash != std::string::npos && innerBackslash > 0)) {
        host = UrlToFileName(host, false);
    }
    return host;
}

std::string UrlToFileName(const std::string& address, bool skipToFirstSeparator) {
    constexpr std::size_t kMaximumLength = 100;
    std::string text = address;
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos && colon > 0) text.erase(0, colon + 1);
    const std::size_t query = text.find('?');
    if (query != std::string::npos && query > 0) text.resize(query);

    std::string name;
    bool skipping = skipToFirstSeparator;
    for (const char c : text) {
        const bool separator = c == kSlash || c == kBackslash;
        if (skipping) {
            skipping = !separator;
            continue;
        }
        if (c == '%' || c == '&' || c == '*' || c == '@' || c == '|') continue;
        if (c == '.') {
            name += '_';
        } else if (separator) {
            name += '-';
        } else {
            name += c;
        }
    }
    if (name.size() > kMaximumLength) name.resize(kMaximumLength);
    return name;
}

// --- Numbers and flags -----------------------------------------------------------------

bool AlwaysTrue() { return true; }

bool IntToBool(std::int32_t value) { return value != 0; }

bool ByteToBool(std::uint8_t value) { return value != 0; }

bool IsTrueText(const std::string& text) { return EqualsNoCase(text, "true"); }

bool StringToBool(const std::string& text) { return IsTrueText(text); }

std::string BoolToString(bool value) { return value ? "true" : "false"; }

std::int32_t ParseInt(const std::string& text) {
    std::size_t position = 0;
    std::int32_t value = 0;
    return ScanInt(text, position, value) ? value : 0;
}

std::int32_t ParseHex(const std::string& text) {
    std::size_t at = 0;
    SkipSpace(text, at);
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at + 2 < text.size() && text[at] == '0' && FoldChar(text[at + 1]) == 'x' &&
        HexDigitValue(text[at + 2]) >= 0) {
        at += 2;
    }
    constexpr std::uint64_t kMaximum = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    for (; at < text.size() && HexDigitValue(text[at]) >= 0; ++at) {
        value =
            std::min(kMaximum, value * 16 + static_cast<std::uint64_t>(HexDigitValue(text[at])));
    }
    auto bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return static_cast<std::int32_t>(bits);
}

double ParseDouble(const std::string& text) { return strtod_l(text.c_str(), nullptr, CLocale()); }

float ParseFloat(const std::string& text) { return strtof_l(text.c_str(), nullptr, CLocale()); }

std::string FormatInt(std::int32_t value) { return Format("%d", value); }

std::string FormatDouble(double value) { return Format("%g", value); }

std::string CountText(std::int64_t count, const char* singular, const char* plural) {
    return Format("%lld %s", static_cast<long long>(count), count == 1 ? singular : plural);
}

std::string LinesAndMore(const StringList& shownLines, std::size_t total) {
    std::string lines;
    for (const std::string& line : shownLines) {
        lines += '\n';
        lines += line;
    }
    if (total > shownLines.size()) lines += Format("\nand %zu more", total - shownLines.size());
    return lines;
}

std::string FileNameLines(const StringList& paths, std::size_t shown) {
    StringList names;
    for (std::size_t i = 0; i < std::min(paths.size(), shown); ++i) names.push_back(EscapeControlCharacters(FileNameOf(paths[i])));
    return LinesAndMore(names, paths.size());
}

std::string HexTokensToText(const std::string& text) {
    StringList tokens;
    Tokenize(text, tokens, TokenizeMode::WhiteSpaceAndCommas);
    std::string decoded;
    for (const std::string& token : tokens) {
        const std::int32_t value = ParseHex(token);
        decoded += (value >= 32 && value <= 255) ? static_cast<char>(value) : '.';
    }
    return decoded;
}

std::time_t ParseDateTime(const std::string& text) {
    // Fields as "%d/%d/%d %d:%d:%d" reads them; the scan stops at the first mismatch.
    std::int32_t month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    std::size_t at = 0;
    // (ScanInt skips white space itself, as "%d" does.)
    (void)(ScanInt(text, at, month) && ScanLiteral(text, at, '/') && ScanInt(text, at, day) &&
           ScanLiteral(text, at, '/') && ScanInt(text, at, year) && ScanInt(text, at, hour) &&
           ScanLiteral(text, at, ':') && ScanInt(text, at, minute) && ScanLiteral(text, at, ':') &&
           ScanInt(text, at, second));
    if (month < 1 || month > 12 || day < 1 || day > 31 || year < 0 || year > 99 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
        return 0;
    }
    std::tm fields{};
    fields.tm_year = year + 2000 - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    const std::time_t time = std::mktime(&fields);
    // mktime normalises "2/30" into March; such a text names no date.
    if (time == static_cast<std::time_t>(-1) || fields.tm_mon != month - 1 ||
        fields.tm_mday != day) {
        return 0;
    }
    return time;
}

std::string EscapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace kelvara
