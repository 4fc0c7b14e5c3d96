/*
 * Hands desktop work to the launcher and pickers of Services: opening folders, files, addresses
 * and mail, printing, showing properties, and picking folders, files or a font. Local paths always
 * pass through LocalFileUrl before the launcher sees them. The file also converts text, GUIDs and
 * fonts, and reads and writes QObject properties by name. Results come back as numeric codes or
 * booleans instead of exceptions.
 */
#include "utilities/ui/ShellHelpers.h"

#include "platform/AtomicFile.h"
#include "platform/qt/QtText.h"
#include "platform/ui/Services.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QObject>
#include <QUuid>

#include <climits>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace kelvara {
namespace {

LauncherService& Launcher() { return *Services().launcher; }

// The size is passed explicitly, so embedded NUL bytes are copied rather than ending the text.
QByteArray Bytes(const std::string& text) { return QByteArray(text.data(), static_cast<qsizetype>(text.size())); }

// With no exceptions, every reserved character is encoded, so a field cannot end early; for
// example the subject "a&b=c" becomes "a%26b%3Dc".
std::string MailtoField(const std::string& text) { return Bytes(text).toPercentEncoding().toStdString(); }

}  // namespace

QUrl LocalFileUrl(const std::string& path) {
    std::string absolute = path;
    // An empty path also gets the current folder, giving that folder plus "/". If getcwd fails,
    // the relative text is used as it is.
    if (absolute.empty() || absolute[0] != '/') {
        std::vector<char> folder(PATH_MAX);
        if (getcwd(folder.data(), folder.size()) != nullptr) absolute = std::string(folder.data()) + "/" + absolute;
    }
    return QUrl::fromEncoded("file://" + Bytes(absolute).toPercentEncoding("/"), QUrl::StrictMode);
}

void OpenFolderInExplorer(const std::string& folder) { Launcher().Open(LocalFileUrl(folder)); }

void FindInFolder(QWidget*, const std::string& folder) { Launcher().Open(LocalFileUrl(folder)); }

std::uint32_t PreviewFile(QWidget*, const std::string& path) {
    // The existence check comes first so a missing file reports 2 instead of the launcher failure
    // code 1155.
    if (access(path.c_str(), F_OK) != 0) return ERROR_FILE_NOT_FOUND;
    return Launcher().Open(LocalFileUrl(path)) ? ERROR_SUCCESS : ERROR_NO_ASSOCIATION;
}

std::uint32_t ShowFileProperties(QWidget*, const std::string& path) {
    if (access(path.c_str(), F_OK) != 0) return ERROR_FILE_NOT_FOUND;
    return Launcher().ShowProperties(path) ? ERROR_SUCCESS : ERROR_NO_ASSOCIATION;
}

void PrintFile(const std::string& path) { Launcher().Print(path); }

void EditFile(const std::string& path) { Launcher().Open(LocalFileUrl(path)); }

void OpenUrl(const std::string& address) {
    const QUrl url = QUrl::fromUserInput(ToQString(address));
    // A leading '/' bypasses fromUserInput and is opened as a local file. An address that is
    // neither a path nor a valid URL is dropped silently.
    if (!address.empty() && address[0] == '/') Launcher().Open(LocalFileUrl(address));
    else if (url.isValid()) Launcher().Open(url);
}

std::string BrowseForFolder(QWidget* owner, const std::string& initialFolder) {
    return Services().pickers->BrowseForFolder(owner, initialFolder);
}

std::string ShowFileDialog(const std::string& filter, bool multiSelect, bool save, const std::string& initialFolder) {
    FileDialogRequest request;
    request.filter = ConvertFileFilter(filter);
    // A save dialog is never multi-select, whatever the caller asks for.
    request.multiSelect = multiSelect && !save;
    request.save = save;
    request.initialFolder = initialFolder;
    const std::vector<std::string> files = Services().pickers->ChooseFiles(nullptr, request);
    if (files.empty()) return {};
    if (files.size() == 1) return files.front();
    // Several files: the folder, then each name, NUL-separated, as the platform returned them.
    const std::string& first = files.front();
    const std::size_t slash = first.rfind('/');
    // The folder comes from the first file only. For "/home/u/a.txt" and "/home/u/b.txt" the
    // result is "/home/u\0a.txt\0b.txt\0\0". A file at the root keeps "/" as its folder.
    std::string joined = slash == std::string::npos ? std::string() : first.substr(0, slash == 0 ? 1 : slash);
    joined.push_back('\0');
    for (const std::string& file : files) {
        const std::size_t separator = file.rfind('/');
        joined += separator == std::string::npos ? file : file.substr(separator + 1);
        joined.push_back('\0');
    }
    // The extra NUL marks the end of the list after the last name's own NUL.
    joined.push_back('\0');
    return joined;
}

bool ChooseFontAndColor(std::optional<Font>& font, COLORREF& color) {
    FontAndColor initial;
    initial.font = font ? font->LogFont() : Font().LogFont();
    initial.color = color;
    const std::optional<FontAndColor> chosen = Services().pickers->ChooseFontAndColor(nullptr, initial);
    if (!chosen) return false;
    // The font and colour are replaced only after OK, so a cancel leaves both untouched.
    font = Font::FromLogFont(chosen->font);
    color = chosen->color;
    return true;
}

std::u16string AnsiToWide(const char* source) {
    if (source == nullptr) return {};
    const QString text = ToQString(source);
    // The length is the QString's count of UTF-16 units, so the copy does not depend on a
    // terminator.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

std::string WideToAnsi(const std::u16string& source) {
    return FromQString(QString::fromUtf16(source.data(), static_cast<qsizetype>(source.size())));
}

void SendMail(const std::string& recipient, const std::string& subject, const std::string& body) {
    const std::string address =
        "mailto:" + MailtoField(recipient) + "?subject=" + MailtoField(subject) + "&body=" + MailtoField(body);
    Launcher().Open(QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode));
}

void SendHtmlMail(const std::string& recipient, const std::string& subject, const std::string& body) {
    // The doctype line is prepended to the body, and then percent-encoded along with it by
    // SendMail.
    SendMail(recipient, subject, "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">" + body);
}

void SetClipboardText(const std::string& text) {
    // When there is no clipboard, the text is silently dropped.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(ToQString(text));
}

std::string GetClipboardText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard != nullptr ? FromQString(clipboard->text()) : std::string();
}

std::string ClsidToString(const Guid& guid) {
    const QUuid uuid(guid.data1, guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                     guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    // This produces the uppercase braced form, for example "{0A1B...}" with 32 hex digits.
    return uuid.toString(QUuid::WithBraces).toUpper().toStdString();
}

Guid StringToClsid(const std::string& text) {
    // QUuid::fromString yields the null UUID for malformed text, which copies out as the all-zero
    // Guid.
    const QUuid uuid = QUuid::fromString(QString::fromStdString(text));
    Guid guid;
    guid.data1 = uuid.data1;
    guid.data2 = uuid.data2;
    guid.data3 = uuid.data3;
    std::memcpy(guid.data4, uuid.data4, sizeof guid.data4);
    return guid;
}

std::string NewGuidString() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper().toStdString(); }

std::string StripGuidPunctuation(const std::string& text) {
    std::string stripped;
    for (const char c : text) {
        if (c != '-' && c != '{' && c != '}') stripped.push_back(c);
    }
    return stripped;
}

std::string NewGuidHex() { return StripGuidPunctuation(NewGuidString()); }

std::unique_ptr<NamedMutex> CreateUniqueMutex() {
    auto mutex = std::make_unique<NamedMutex>();
    // The name comes from a fresh random UUID's 32 hex digits, with no dashes or braces.
    mutex->name = NewGuidHex();
    return mutex;
}

std::int32_t CreateUrlShortcut(const std::string& address, const std::string& shortcutPath, const std::string&,
                               const std::string& iconFile, int) {
    // Values of a desktop entry are one line each; a line break would start another key.
    const auto oneLine = [](const std::string& text) { return text.find_first_of("\r\n") == std::string::npos; };
    // An empty address, or a line break in any value written to the entry, fails before anything
    // is written.
    if (address.empty() || !oneLine(address) || !oneLine(iconFile) || !oneLine(shortcutPath)) return E_FAIL;
    // When there is no '/', rfind's npos plus one wraps to 0 and the whole path is used. "/x/My
    // Link.desktop" gives "My Link".
    std::string name = shortcutPath.substr(shortcutPath.rfind('/') + 1);
    // dot > 0 keeps a name that only starts with a dot, such as ".link", intact.
    if (const std::size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    std::string entry = "[Desktop Entry]\nType=Link\nName=" + name + "\nURL=" + address + "\n";
    if (!iconFile.empty()) entry += "Icon=" + iconFile + "\n";
    // The entry is written through WriteFileAtomically, and its result decides between S_OK and
    // E_FAIL.
    const bool written = WriteFileAtomically(shortcutPath, [&](AtomicFile& file) { return file.Write(entry); });
    return written ? S_OK : E_FAIL;
}

bool GetDispatchProperty(const QObject* object, const char* name, QVariant& value) {
    if (object == nullptr || name == nullptr) return false;
    const QVariant found = object->property(name);
    // An invalid QVariant means the object has no such property, declared or dynamic.
    if (!found.isValid()) return false;
    value = found;
    return true;
}

bool PutDispatchProperty(QObject* object, const char* name, const QVariant& value) {
    if (object == nullptr || name == nullptr) return false;
    // Only properties the object declares: setting an unknown name would add a new one.
    const int index = object->metaObject()->indexOfProperty(name);
    if (index < 0) return false;
    return object->metaObject()->property(index).write(object, value);
}

bool HasDispatchProperty(const QObject* object, const char* name) {
    QVariant ignored;
    return GetDispatchProperty(object, name, ignored);
}

bool GetDispatchDouble(const QObject* object, const char* name, double& value) {
    QVariant found;
    if (!GetDispatchProperty(object, name, found)) return false;
    const int type = found.typeId();
    // A present property of another type, such as the string "3", still returns true but yields
    // 0.0.
    value = type == QMetaType::Int || type == QMetaType::Double || type == QMetaType::LongLong ? found.toDouble() : 0.0;
    return true;
}

bool GetDispatchBool(const QObject* object, const char* name, bool& value) {
    QVariant found;
    if (!GetDispatchProperty(object, name, found)) return false;
    // A present non-boolean value returns true with value false.
    value = found.typeId() == QMetaType::Bool && found.toBool();
    return true;
}

bool GetDispatchString(const QObject* object, const char* name, std::string& value) {
    QVariant found;
    if (!GetDispatchProperty(object, name, found)) return false;
    value = found.typeId() == QMetaType::QString ? FromQString(found.toString()) : std::string();
    return true;
}

bool CopyFont(std::optional<Font>& destination, const std::optional<Font>& source) {
    if (!source) return false;
    // The copy is rebuilt from the source's LOGFONT description instead of sharing the source
    // object.
    destination = Font::FromLogFont(source->LogFont());
    return true;
}

void CreateFontFromLogFont(std::optional<Font>& font, const LOGFONT* description) {
    // A null description leaves the font as it was.
    if (description != nullptr) font = Font::FromLogFont(*description);
}

std::string GetFontFaceName(const std::optional<Font>& font) {
    if (!font) return {};
    const LOGFONT& description = font->LogFont();
    // strnlen stops at the array's end, so a face name with no NUL is still read within bounds.
    return std::string(description.lfFaceName, strnlen(description.lfFaceName, sizeof description.lfFaceName));
}

}  // namespace kelvara
