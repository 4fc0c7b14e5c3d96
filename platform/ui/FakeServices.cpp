#include "platform/ui/FakeServices.h"

#include "platform/qt/QtText.h"

#include <QCoreApplication>
#include <QDialog>

namespace kelvara {

int FakeMessageBoxes::Show(QWidget* owner, const std::string& text, unsigned type, const std::string& caption) {
    shown.push_back({text, caption.empty() ? ApplicationTitle() : caption, type, owner});
    const Shown current = shown.back();
    ++openCount;
    if (pumpEventsWhileOpen) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onShow) onShow(current);
    --openCount;
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    const unsigned buttons = type & kMessageBoxButtonsMask;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

int FakeModalRunner::Run(QDialog& dialog) {
    titles.push_back(FromQString(dialog.windowTitle()));
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (script) script(dialog);
    const int result = dialog.result();
    dialog.hide();
    return result;
}

std::string FakePickers::BrowseForFolder(QWidget*, const std::string& initialFolder) {
    folderRequests.push_back(initialFolder);
    return folderAnswer;
}

std::vector<std::string> FakePickers::ChooseFiles(QWidget*, const FileDialogRequest& request) {
    fileRequests.push_back(request);
    return filesAnswer;
}

std::optional<COLORREF> FakePickers::ChooseColor(QWidget*, COLORREF) {
    ++colorRequests;
    return colorAnswer;
}

std::optional<FontAndColor> FakePickers::ChooseFontAndColor(QWidget*, const FontAndColor&) {
    ++fontRequests;
    return fontAnswer;
}

bool FakeLauncher::Open(const QUrl& url) {
    opened.push_back(url);
    return answer;
}

bool FakeLauncher::ShowProperties(const std::string& path) {
    properties.push_back(path);
    return answer;
}

bool FakeLauncher::Print(const std::string& path) {
    printed.push_back(path);
    return answer;
}

FakeServices::FakeServices() : scope_(ServiceSet{&messageBoxes, &modal, &pickers, &launcher}) {}

}  // namespace kelvara
