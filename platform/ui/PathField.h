// An edit field that holds a path as bytes. A path is bytes, not text: a folder copied from an
// older system or a memory card may be named in Latin-1 ("caf\xe9"), and an edit field holds
// text. A path field shows its path readably, UTF-8 decoded with each byte that does not decode
// shown as U+FFFD, and gives back the path's own bytes for every part the person left as it
// was: only what is typed replaces them. WindowText and SetWindowText (platform/ui/Window.h),
// and so the data exchange, read and write a path field through these functions.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class QLineEdit;

namespace kelvara {

// Makes the edit a path field, holding the bytes of its present text.
void MakePathField(QLineEdit* edit);
bool IsPathField(const QLineEdit* edit);

// Shows the path and keeps its bytes.
void SetPathText(QLineEdit* edit, const std::string& path);
// The path the field means: the kept bytes where its text still shows them, what is typed
// (as UTF-8) where it was changed. An edit that is no path field gives its text as UTF-8.
std::string PathText(const QLineEdit* edit);

// How a path is shown: UTF-8, each byte that is no part of a UTF-8 character as U+FFFD.
QString PathDisplayText(std::string_view path);

// The path meant by a shown text that was PathDisplayText(original) and may have been edited
// since: the original's bytes where the text is unchanged at its start and its end, the typed
// middle as UTF-8. The rule PathText applies, without a widget.
std::string PathAfterEdit(const std::string& original, const QString& text);

}  // namespace kelvara
