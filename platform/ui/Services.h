// Everything modal or external goes through a service: message boxes, modal dialogs, the
// pickers (folder, file, colour, font and colour) and the launcher (folders, addresses and
// files handed to the desktop). The program installs the real services; tests install the
// recording fakes of platform/ui/FakeServices.h, so no test ever blocks on a window.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QMessageBox;
class QUrl;
class QWidget;

namespace kelvara {

// Message box types and answers, as the desktop platform numbers them.
inline constexpr unsigned MB_OK = 0x00;
inline constexpr unsigned MB_OKCANCEL = 0x01;
inline constexpr unsigned MB_YESNOCANCEL = 0x03;
inline constexpr unsigned MB_YESNO = 0x04;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONERROR = MB_ICONSTOP;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned kMessageBoxButtonsMask = 0x0F;
inline constexpr unsigned kMessageBoxIconMask = 0xF0;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The caption of every message box: the application title, string 57344.
std::string ApplicationTitle();

// A question on screen that the program may take back, because what it asked about has
// ended meanwhile. Dismissing it, or destroying the handle, closes it unanswered.
class OpenQuestion {
public:
    virtual ~OpenQuestion() = default;
    // Closes the question without calling its answer handler; nothing once it was answered.
    virtual void Dismiss() = 0;
};

class MessageBoxService {
public:
    virtual ~MessageBoxService() = default;
    // Shows text with the buttons and icon of type; the answer (IDOK, IDYES, ...). An empty
    // caption means the application title.
    virtual int Show(QWidget* owner, const std::string& text, unsigned type, const std::string& caption) = 0;
    // Shows the question as Show does but returns at once: the box is modal to the owner's
    // window, and `answered` gets the answer when one is given (on the user-interface
    // thread, after Ask has returned), unless the handle dismissed the question first.
    virtual std::unique_ptr<OpenQuestion> Ask(QWidget* owner, const std::string& text, unsigned type,
                                              const std::string& caption, std::function<void(int answer)> answered) = 0;
};

class ModalRunner {
public:
    virtual ~ModalRunner() = default;
    // Runs the dialog modally; its result code (QDialog::Accepted, Rejected or a done() code).
    virtual int Run(QDialog& dialog) = 0;
};

struct FileDialogRequest {
    // Qt's form "Desc (*.a *.b);;All (*)"; ConvertFileFilter makes it from the
    // "Desc|*.a;*.b||" form.
    QString filter;
    bool save = false;
    bool multiSelect = false;
    std::string initialFolder;
    std::string initialName;
    std::string caption;
};

// A font and its colour, as the font-and-colour picker returns them.
struct FontAndColor {
    LOGFONT font{};
    COLORREF color = 0;
};

class PickerService {
public:
    virtual ~PickerService() = default;
    // The chosen folder; "" on cancel.
    virtual std::string BrowseForFolder(QWidget* owner, const std::string& initialFolder) = 0;
    // The chosen files (one unless multiSelect); empty on cancel. A save dialog never asks
    // about replacing a file: its caller asks on the final name.
    virtual std::vector<std::string> ChooseFiles(QWidget* owner, const FileDialogRequest& request) = 0;
    virtual std::optional<COLORREF> ChooseColor(QWidget* owner, COLORREF initial) = 0;
    virtual std::optional<FontAndColor> ChooseFontAndColor(QWidget* owner, const FontAndColor& initial) = 0;
};

class LauncherService {
public:
    virtual ~LauncherService() = default;
    // Opens a folder, a file or an address with the desktop's handler.
    virtual bool Open(const QUrl& url) = 0;
    // Shows the file manager's properties of a file.
    virtual bool ShowProperties(const std::string& path) = 0;
    // Prints a picture file. The program's launcher decodes it on a worker and asks for a
    // printer afterwards: true then means the printing was started.
    virtual bool Print(const std::string& path) = 0;
};

struct ServiceSet {
    MessageBoxService* messageBox = nullptr;
    ModalRunner* modal = nullptr;
    PickerService* pickers = nullptr;
    LauncherService* launcher = nullptr;
};

// The services in use; until something is installed, the real desktop services (the
// launcher's Print answers false until a layer that can decode pictures installs its own).
const ServiceSet& Services();

// Installs services for the lifetime of the object; null members keep what was there.
class ScopedServices {
public:
    explicit ScopedServices(const ServiceSet& services);
    ~ScopedServices();
    ScopedServices(const ScopedServices&) = delete;
    ScopedServices& operator=(const ScopedServices&) = delete;

private:
    ServiceSet previous_;
};

// Shortcuts through the services in use.
int ShowMessageBox(QWidget* owner, const std::string& text, unsigned type = MB_OK,
                   const std::string& caption = {});
std::unique_ptr<OpenQuestion> AskQuestion(QWidget* owner, const std::string& text, unsigned type,
                                          std::function<void(int answer)> answered, const std::string& caption = {});
int RunModal(QDialog& dialog);

// "Desc|*.a;*.b|All|*.*||" -> "Desc (*.a *.b);;All (*)": only the pattern part of each pair
// counts, "*.*" becomes "*". Patterns are matched regardless of case by the real picker.
QString ConvertFileFilter(const std::string& filter);

// The small sheet of a file's name, folder, size and time that stands in for the file manager's
// properties when none answers; run through RunModal.
void ShowFileInformation(QWidget* owner, const std::string& path);

// The real services, for the program to install or wrap.
MessageBoxService& DesktopMessageBoxes();
// The box the real service shows, built but not shown (for screenshots): a child of `owner`,
// or the caller's when there is none.
QMessageBox* NewDesktopMessageBox(QWidget* owner, const std::string& text, unsigned type, const std::string& caption);
ModalRunner& DesktopModalRunner();
PickerService& DesktopPickers();
// Opens through the desktop and asks the file manager for properties over D-Bus (a small
// information dialog of ours when no file manager answers); Print answers false.
class DesktopLauncherBase : public LauncherService {
public:
    bool Open(const QUrl& url) override;
    bool ShowProperties(const std::string& path) override;
    bool Print(const std::string& path) override;
};

}  // namespace kelvara
