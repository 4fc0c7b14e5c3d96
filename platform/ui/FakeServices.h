// Recording fakes of the services, for tests and for rendering windows headlessly. None of
// them blocks: each records what it was asked and answers from a script.
#pragma once

#include "platform/ui/Services.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kelvara {

class FakeMessageBoxes : public MessageBoxService {
public:
    struct Shown {
        std::string text;
        std::string caption;
        unsigned type = 0;
        QPointer<QWidget> owner;  // the window the box was shown over
        int othersOpen = 0;  // boxes and questions already open when this one came
    };
    // A question asked through Ask; it stays open until the test answers it or the program
    // dismisses it.
    struct Question {
        Shown shown;
        std::function<void(int)> answered;
        bool open = true;
        bool dismissed = false;
    };

    int Show(QWidget* owner, const std::string& text, unsigned type, const std::string& caption) override;
    std::unique_ptr<OpenQuestion> Ask(QWidget* owner, const std::string& text, unsigned type,
                                      const std::string& caption, std::function<void(int)> answered) override;

    // Answers the latest open question as the person would; false when none is open.
    bool Answer(int answer);
    int OpenQuestions() const;

    // Answers Show gives in order; when none is queued, IDOK for OK boxes, IDYES for questions.
    std::deque<int> answers;
    // While a box is "open", queued events are delivered as a real box's nested loop would.
    bool pumpEventsWhileOpen = false;
    // Called while a box is "open".
    std::function<void(const Shown&)> onShow;

    std::vector<Shown> shown;  // boxes and questions, in order
    std::vector<std::shared_ptr<Question>> questions;
    int openCount = 0;  // boxes of Show open at this moment
};

class FakeModalRunner : public ModalRunner {
public:
    // The dialog is shown (not modally), the script runs on it, and the dialog's result is
    // returned; without a script the dialog is rejected.
    int Run(QDialog& dialog) override;

    std::function<void(QDialog&)> script;
    std::vector<std::string> titles;  // window titles of the dialogs run, in order
};

class FakePickers : public PickerService {
public:
    std::string BrowseForFolder(QWidget* owner, const std::string& initialFolder) override;
    std::vector<std::string> ChooseFiles(QWidget* owner, const FileDialogRequest& request) override;
    std::optional<COLORREF> ChooseColor(QWidget* owner, COLORREF initial) override;
    std::optional<FontAndColor> ChooseFontAndColor(QWidget* owner, const FontAndColor& initial) override;

    // Answers; an empty folder or file list, or no colour/font, is a cancel.
    std::string folderAnswer;
    std::vector<std::string> filesAnswer;
    std::optional<COLORREF> colorAnswer;
    std::optional<FontAndColor> fontAnswer;

    std::vector<std::string> folderRequests;  // the initial folders asked with
    std::vector<FileDialogRequest> fileRequests;
    int colorRequests = 0;
    int fontRequests = 0;
};

class FakeLauncher : public LauncherService {
public:
    bool Open(const QUrl& url) override;
    bool ShowProperties(const std::string& path) override;
    bool Print(const std::string& path) override;

    bool answer = true;
    std::vector<QUrl> opened;
    std::vector<std::string> properties;
    std::vector<std::string> printed;
};

// All four fakes, installed for the lifetime of the object.
class FakeServices {
public:
    FakeServices();

    FakeMessageBoxes messageBoxes;
    FakeModalRunner modal;
    FakePickers pickers;
    FakeLauncher launcher;

private:
    ScopedServices scope_;
};

}  // namespace kelvara
