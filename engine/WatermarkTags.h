// The tags a text watermark may contain, and their expansion into the text that is stamped.
//
// Dates and times are always written in English with the C locale's digits, whatever the
// user's locale, so a batch gives the same watermark on every machine.
#pragma once

#include <array>
#include <ctime>
#include <string>
#include <string_view>

namespace kelvara {

// In the order of expansion. "<fdate>" is known but never replaced: it stays as written.
inline constexpr std::array<std::string_view, 12> WatermarkTags = {
    "<time>", "<time24>", "<year>", "<month>", "<day>", "<date>",
    "<eudate>", "<c>", "<tm>", "<r>", "<fn>", "<fdate>",
};

// The text with every occurrence of every tag (case-sensitive) replaced by its value.
// localTime is the broken-down local time, taken once per stamp so every tag shows the same
// moment; sourcePath gives "<fn>" its file name. Unknown tags and tags in another letter case
// stay as written, and nothing a tag inserts is expanded again.
std::string ExpandWatermarkTags(std::string_view text, const std::string& sourcePath, const std::tm& localTime);

// localtime_r of the given moment (a zeroed time when the conversion fails).
std::tm LocalTimeOf(std::time_t moment);

}  // namespace kelvara
