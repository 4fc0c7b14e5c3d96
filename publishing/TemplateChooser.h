// What the "Select a template" dialog decides, without the dialog: the template rows, the
// row selected when it opens, and the values taken on OK. One chooser lives as long as the
// program, so the choice, the images per page and the title carry over from one website to
// the next; nothing of it is saved.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Text.h"
#include "publishing/WebsiteGenerator.h"

namespace kelvara {

inline constexpr const char* kTemplateChooserCaption = "Select a template";
inline constexpr const char* kTemplateColumnTitle = "template";
inline constexpr std::int32_t kTemplateColumnWidth = 250;

class TemplateChooser {
public:
    std::int32_t imagesPerPage = kDefaultImagesPerPage;
    std::string websiteTitle = kDefaultWebsiteTitle;
    std::string templateName;  // the chosen template; empty until one is chosen

    // Takes the template rows (ListTemplateNames of the search folders, read anew for each
    // opening) and chooses the row to select: the last one equal to `templateName` ignoring
    // case, else row 0 (-1 when there is no row).
    void Open(StringList rows);
    const StringList& Rows() const { return rows_; }
    std::int32_t InitialRow() const { return initialRow_; }

    // OK with the list's selected row (-1 for none) and the texts of the two edits. A text
    // for the images per page that is no whole number from 1 to 1000 keeps the dialog open:
    // the result is the message to show, and nothing is taken. Otherwise the result is "",
    // the values are taken, and the template is the selected row's, or row 0's when none is
    // selected (unchanged when the list is empty).
    std::string Accept(std::int32_t selectedRow, const std::string& imagesPerPageText,
                       const std::string& titleText);

private:
    StringList rows_;
    std::int32_t initialRow_ = -1;
};

}  // namespace kelvara
