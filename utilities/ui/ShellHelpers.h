// Work handed to the desktop and to the pickers: open a folder, a file or an address, show a
// file's properties, print it, let the user pick a folder, files or a font and colour, and
// find the program's own file. Everything goes through the services (platform/ui/Services.h):
// folders, files and addresses travel as URLs, never as a shell command line.
#pragma once

#include "platform/WinTypes.h"
#include "platform/qt/Font.h"
#include "utilities/ProgramLocation.h"

#include <QUrl>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QObject;
class QWidget;

namespace kelvara {

// Result codes of PreviewFile and ShowFileProperties: 0 when the desktop took the request.
inline constexpr std::uint32_t ERROR_SUCCESS = 0;
inline constexpr std::uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::uint32_t ERROR_NO_ASSOCIATION = 1155;

// The file URL of a local path: every byte that is not plain is percent-encoded, so blanks,
// '#', '%', '?', a leading '-' and bytes that are not UTF-8 all reach the file. A relative
// path is taken from the current folder.
QUrl LocalFileUrl(const std::string& path);

void OpenFolderInExplorer(const std::string& folder);
// The desktop has no search window rooted at a folder; the folder is opened.
void FindInFolder(QWidget* owner, const std::string& folder);
std::uint32_t PreviewFile(QWidget* window, const std::string& path);
std::uint32_t ShowFileProperties(QWidget* window, const std::string& path);
void PrintFile(const std::string& path);
void EditFile(const std::string& path);
// An address with a scheme as it is; a text without one is taken as a local path.
void OpenUrl(const std::string& address);

// "" on cancel.
std::string BrowseForFolder(QWidget* owner, const std::string& initialFolder);
// Filter in the "Desc|*.a;*.b||" form. "" on cancel; a single path; for several files of a
// multi-selection, the folder and the names each followed by a NUL, then one more NUL
// (Tokenize's NUL mode splits it).
std::string ShowFileDialog(const std::string& filter, bool multiSelect, bool save, const std::string& initialFolder);
// Starts from the font's description (the default font's when there is none); on OK the font
// is replaced by the chosen one and the colour stored. False on cancel, nothing changed.
bool ChooseFontAndColor(std::optional<Font>& font, COLORREF& color);

// GetModulePath and GetAppPath, the program's file or folder: utilities/ProgramLocation.h.
inline bool IsWin9x() { return false; }

// Text conversions between the program's byte strings and UTF-16.
std::u16string AnsiToWide(const char* source);
std::string WideToAnsi(const std::u16string& source);

// "mailto:" with each field percent-encoded.
void SendMail(const std::string& recipient, const std::string& subject, const std::string& body);
void SendHtmlMail(const std::string& recipient, const std::string& subject, const std::string& body);

void SetClipboardText(const std::string& text);
std::string GetClipboardText();

// GUIDs in their registry form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
struct Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0;
    std::uint16_t data3 = 0;
    std::uint8_t data4[8] = {};
    bool operator==(const Guid&) const = default;
};
std::string ClsidToString(const Guid& guid);
// The zero GUID for a text that is not in the registry form.
Guid StringToClsid(const std::string& text);
std::string NewGuidString();
std::string StripGuidPunctuation(const std::string& text);
std::string NewGuidHex();

struct NamedMutex {
    std::string name;
    std::mutex mutex;
};
// A new, unowned mutex named with NewGuidHex.
std::unique_ptr<NamedMutex> CreateUniqueMutex();

// Writes a desktop link file (freedesktop "Link" entry) to the address. 0 on success, else
// E_FAIL.
std::int32_t CreateUrlShortcut(const std::string& address, const std::string& shortcutPath,
                               const std::string& unused, const std::string& iconFile, int iconIndex);

// Properties of an object by name (the objects are QObjects; their properties stand for the
// automation properties).
bool GetDispatchProperty(const QObject* object, const char* name, QVariant& value);
bool PutDispatchProperty(QObject* object, const char* name, const QVariant& value);
bool HasDispatchProperty(const QObject* object, const char* name);
// Integers and decimals as a double, else 0.0; booleans, else false; texts, else "".
bool GetDispatchDouble(const QObject* object, const char* name, double& value);
bool GetDispatchBool(const QObject* object, const char* name, bool& value);
bool GetDispatchString(const QObject* object, const char* name, std::string& value);

// Fonts held as "a font object that may have no font yet".
bool CopyFont(std::optional<Font>& destination, const std::optional<Font>& source);
void CreateFontFromLogFont(std::optional<Font>& font, const LOGFONT* description);
std::string GetFontFaceName(const std::optional<Font>& font);

}  // namespace kelvara
