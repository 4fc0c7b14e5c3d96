#include "engine/WatermarkTags.h"

#include "platform/Text.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// Our own names: strftime's "%B" would follow the process locale, which Qt takes from the
// environment.
constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December",
};

// The symbols of the Windows ANSI code page the tags stood for, in UTF-8.
constexpr std::string_view kCopyrightSign = "\xC2\xA9";   // ©
constexpr std::string_view kTradeMarkSign = "\xE2\x84\xA2";  // ™
constexpr std::string_view kRegisteredSign = "\xC2\xAE";  // ®

// The last two digits of the year as "%y" gives them, also before year 0.
int TwoDigitYear(const std::tm& time) {
    const int year = time.tm_year + 1900;
    return ((year % 100) + 100) % 100;
}

std::string MonthName(const std::tm& time) {
    if (time.tm_mon < 0 || time.tm_mon >= static_cast<int>(kMonthNames.size())) return "?";
    return std::string(kMonthNames[static_cast<std::size_t>(time.tm_mon)]);
}

// "%I:%M:%S %p": hour 0 is 12 AM, hour 12 is 12 PM.
std::string TwelveHourTime(const std::tm& time) {
    const int hour = time.tm_hour % 12 == 0 ? 12 : time.tm_hour % 12;
    return Format("%02d:%02d:%02d %s", hour, time.tm_min, time.tm_sec, time.tm_hour < 12 ? "AM" : "PM");
}

// The value of each tag, in the order of WatermarkTags. "<fdate>" maps to itself.
std::array<std::string, WatermarkTags.size()> TagValues(const std::string& sourcePath, const std::tm& time) {
    return {
        TwelveHourTime(time),
        Format("%02d:%02d:%02d", time.tm_hour, time.tm_min, time.tm_sec),
        Format("%d", time.tm_year + 1900),
        MonthName(time),
        Format("%02d", time.tm_mday),
        Format("%02d/%02d/%02d", time.tm_mon + 1, time.tm_mday, TwoDigitYear(time)),
        Format("%02d.%02d.%02d", time.tm_mday, time.tm_mon + 1, TwoDigitYear(time)),
        std::string(kCopyrightSign),
        std::string(kTradeMarkSign),
        std::string(kRegisteredSign),
        FileNameOf(sourcePath),
        std::string(WatermarkTags.back()),
    };
}

}  // namespace

// One pass from left to right. Every tag starts with '<' and ends with '>' with neither
// inside, and only the file name can bring a '<' in, so this equals replacing tag after tag
// in the table's order (where "<fn>" comes after every tag that is replaced).
std::string ExpandWatermarkTags(std::string_view text, const std::string& sourcePath, const std::tm& localTime) {
    const auto values = TagValues(sourcePath, localTime);
    std::string result;
    result.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::size_t open = text.find('<', position);
        if (open == std::string_view::npos) break;
        result.append(text, position, open - position);
        position = open;
        std::size_t tag = 0;
        while (tag < WatermarkTags.size() && text.substr(open, WatermarkTags[tag].size()) != WatermarkTags[tag]) {
            ++tag;
        }
        if (tag == WatermarkTags.size()) {
            result.push_back('<');
            ++position;
            continue;
        }
        result.append(values[tag]);
        position += WatermarkTags[tag].size();
    }
    result.append(text.substr(position));
    return result;
}

std::tm LocalTimeOf(std::time_t moment) {
    std::tm local{};
    if (localtime_r(&moment, &local) == nullptr) return std::tm{};
    return local;
}

}  // namespace kelvara
