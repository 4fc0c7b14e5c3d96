/*
 * Test doubles for the UI services. Each one records what it was asked in public members and
 * returns preset answers, and FakeServices hands one of each to scope_ as a ServiceSet. Message
 * boxes come in two forms: a box from Show counts as open only while the call runs, while a
 * Question from Ask stays open until Answer, or the returned handle's Dismiss, closes it.
 */
#include "platform/ui/FakeServices.h"

#include "platform/qt/QtText.h"

#include <QCoreApplication>

#include <algorithm>
#include <QDialog>

namespace kelvara {

namespace {

class FakeOpenQuestion : public OpenQuestion {
public:
    explicit FakeOpenQuestion(std::shared_ptr<FakeMessageBoxes::Question> question) : question_(std::move(question)) {}
    // Dropping the handle of an unanswered question counts as closing the box.
    ~FakeOpenQuestion() override { Dismiss(); }

    void Dismiss() override {
        // A question already answered or dismissed is left as it is, so dismissed marks only the
        // questions closed this way.
        if (!question_->open) return;
        question_->open = false;
        question_->dismissed = true;
    }

private:
    std::shared_ptr<FakeMessageBoxes::Question> question_;
};

}  // namespace

int FakeMessageBoxes::Show(QWidget* owner, const std::string& text, unsigned type, const std::string& caption) {
    // The last field counts the boxes open around this one: enclosing Show calls plus unanswered
    // Asks. An empty caption records the application title.
    shown.push_back({text, caption.empty() ? ApplicationTitle() : caption, type, owner, openCount + OpenQuestions()});
    const Shown current = shown.back();
    ++openCount;
    // Events queued meanwhile, such as posted messages, are handled while openCount includes this
    // box.
    if (pumpEventsWhileOpen) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (onShow) onShow(current);
    --openCount;
    // Queued answers are used in order. With none left, a Yes/No or Yes/No/Cancel box answers
    // IDYES and any other box answers IDOK.
    if (!answers.empty()) {
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    const unsigned buttons = type & kMessageBoxButtonsMask;
    return buttons == MB_YESNO || buttons == MB_YESNOCANCEL ? IDYES : IDOK;
}

std::unique_ptr<OpenQuestion> FakeMessageBoxes::Ask(QWidget* owner, const std::string& text, unsigned type,
                                                    const std::string& caption, std::function<void(int)> answered) {
    auto question = std::make_shared<Question>();
    question->shown = {text, caption.empty() ? ApplicationTitle() : caption, type, owner, openCount + OpenQuestions()};
    question->answered = std::move(answered);
    shown.push_back(question->shown);
    questions.push_back(question);
    if (onShow) onShow(question->shown);
    return std::make_unique<FakeOpenQuestion>(question);
}

bool FakeMessageBoxes::Answer(int answer) {
    // The newest open question is answered first, so nested questions close from the innermost
    // out.
    for (auto question = questions.rbegin(); question != questions.rend(); ++question) {
        if (!(*question)->open) continue;
        (*question)->open = false;
        // Kept alive through the call: the handler may drop the program's handle.
        const std::shared_ptr<Question> answering = *question;
        if (answering->answered) answering->answered(answer);
        return true;
    }
    return false;
}

int FakeMessageBoxes::OpenQuestions() const {
    return static_cast<int>(std::count_if(questions.begin(), questions.end(), [](const auto& question) { return question->open; }));
}

int FakeModalRunner::Run(QDialog& dialog) {
    titles.push_back(FromQString(dialog.windowTitle()));
    // Rejected is preset, so a script that neither accepts nor rejects yields Rejected. The dialog
    // is shown, but no event loop runs for it.
    dialog.setResult(QDialog::Rejected);
    dialog.show();
    if (script) script(dialog);
    const int result = dialog.result();
    dialog.hide();
    return result;
}

// Every call returns the same preset answer and only records its request.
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
