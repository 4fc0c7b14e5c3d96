/*
 * Keeps the template dialog's decisions apart from its window. Open loads the rows and picks the
 * row to preselect. Accept checks the images-per-page text and only then stores all three values,
 * so a refused Accept changes nothing, the title included.
 */
#include "publishing/TemplateChooser.h"

#include <charconv>
#include <utility>

#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr const char* kNotANumberMessage = "Please enter an integer.";

// A whole number with optional blanks around it and an optional sign; nothing else.
bool ParseWholeNumber(std::string text, std::int64_t& number) {
    TrimString(text);
    const char* begin = text.data();
    const char* end = begin + text.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end) return false;
    const auto [rest, error] = std::from_chars(begin, end, number);
    return error == std::errc() && rest == end;
}

}  // namespace

void TemplateChooser::Open(StringList rows) {
    rows_ = std::move(rows);
    initialRow_ = rows_.empty() ? -1 : 0;
    if (templateName.empty()) return;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (CompareText(rows_[row], templateName, true, false)) initialRow_ = static_cast<std::int32_t>(row);
    }
}

std::string TemplateChooser::Accept(std::int32_t selectedRow, const std::string& imagesPerPageText,
                                    const std::string& titleText) {
    std::int64_t perPage = 0;
    if (!ParseWholeNumber(imagesPerPageText, perPage)) return kNotANumberMessage;
    if (perPage < kMinImagesPerPage || perPage > kMaxImagesPerPage) {
        return Format("Please enter an integer between %d and %d.", kMinImagesPerPage, kMaxImagesPerPage);
    }
    // An out-of-range row, such as -1 with three rows, falls back to row 0. With no rows,
    // templateName keeps its value.
    if (selectedRow < 0 || selectedRow >= static_cast<std::int32_t>(rows_.size())) selectedRow = rows_.empty() ? -1 : 0;
    if (selectedRow >= 0) templateName = rows_[static_cast<std::size_t>(selectedRow)];
    imagesPerPage = static_cast<std::int32_t>(perPage);
    websiteTitle = titleText;
    return "";
}

}  // namespace kelvara
