/*
 * Carries out the desktop side of the services: Qt message boxes, a modal runner, folder, file,
 * colour and font pickers, and a launcher that opens URLs and asks the file manager for properties
 * over D-Bus. One mutable ServiceSet, made on first use from these singletons, is what Services()
 * returns and what ScopedServices overwrites and later restores. Every shortcut (ShowMessageBox,
 * AskQuestion, RunModal) therefore reaches whatever set is installed at the time of the call. The
 * blocking Show and the non-blocking Ask build their boxes with one routine, which ends by moving
 * an over-tall text into a scroll area. An asked question's box is shared between its handle and
 * its finished connection, so whichever ends it first leaves the other nothing to do.
 */
#include "platform/ui/Services.h"

#include "platform/qt/QtText.h"
#include "platform/ui/FontColorDialog.h"
#include "platform/ui/Resources.h"

#include <QColorDialog>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvara {
namespace {

// A message's text in a scroll area of at most `room`: a message box is never smaller than its
// text, so a long text (a list of failed files) on a small or scaled screen would reach past
// the screen's bottom, its buttons off the screen.
class MessageTextArea : public QScrollArea {
public:
    // The label becomes the area's widget. With the horizontal bar off and the widget resizable,
    // the label takes the area's width and wraps, so only a vertical bar can appear.
    MessageTextArea(QLabel* text, QSize room) : room_(room) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setWidgetResizable(true);
        text->setWordWrap(true);
        setWidget(text);
    }

    // Asks for the full room width plus a vertical bar, and for the text's wrapped height capped
    // at the room's height. A short text gets no empty space below it, and a long one scrolls.
    // Example: room 500x576, a text 900 pixels tall at 500 wide and a 15-pixel bar give 515x576.
    QSize minimumSizeHint() const override {
        const int bar = verticalScrollBar()->sizeHint().width();
        return {room_.width() + bar, std::min(widget()->heightForWidth(room_.width()), room_.height())};
    }
    // Equal to the minimum, so the grid gives the area exactly that size and does not grow it.
    QSize sizeHint() const override { return minimumSizeHint(); }

private:
    QSize room_;
};

// Puts the box's text in a scroll area when it is taller than the screen the box opens on
// leaves room for. Last of the set-up: setting the box's icon or buttons lays it out anew.
void KeepTextOnScreen(QMessageBox& box, const QWidget* owner) {
    // Without an owner, the box is taken to open on the primary screen.
    const QScreen* screen = owner != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    // The text label is found by the object name QMessageBox gives it. When the label, or its
    // place in a grid layout, can't be found, the box is left as it is.
    auto* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    const int index = grid != nullptr && text != nullptr ? grid->indexOf(text) : -1;
    if (screen == nullptr || index < 0) return;
    const QRect available = screen->availableGeometry();
    // The box's own width for a long text; room left for its title bar, margins and buttons.
    const int width = std::min(500, available.width() / 2);
    // Example: a line spacing of 16 and a button height of 30 give chrome 4*16 + 2*30 = 124, so an
    // available height of 700 leaves room 576. The room is never below three lines.
    const int chrome = 4 * box.fontMetrics().lineSpacing() + 2 * QPushButton().sizeHint().height();
    const int room = std::max(available.height() - chrome, 3 * box.fontMetrics().lineSpacing());
    // Wrapping is switched on only to measure the wrapped height, then put back as it was, so a
    // text that fits keeps the box's own layout.
    const bool wrapped = text->wordWrap();
    text->setWordWrap(true);
    // The text has the box's width less its icon and margins: measured at the whole width it
    // was taken for shorter than it is, and a box that seemed to fit reached past the screen.
    grid->invalidate();
    // besideText is what the label's row needs beyond the label itself. At least one pixel is kept
    // for measuring, even when besideText uses up the whole width.
    const int besideText = grid->totalMinimumSize().width() - text->minimumSizeHint().width();
    const bool fits = text->heightForWidth(std::max(width - besideText, 1)) <= room;
    text->setWordWrap(wrapped);
    if (fits) return;
    // The scroll area takes the label's exact cell and span, so the icon and buttons keep their
    // places. setWidget reparents the label into the area.
    int row = 0, column = 0, rows = 1, columns = 1;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    grid->removeWidget(text);
    grid->addWidget(new MessageTextArea(text, QSize(width, room)), row, column, rows, columns);
}

// Example: MB_YESNO | MB_ICONQUESTION is 0x24; icon bits 0x20 choose Question and button bits 0x04
// choose Yes and No. Unknown icon bits leave no icon, and unknown button bits, MB_OK among them,
// give a lone OK.
void SetUpMessageBox(QMessageBox& box, const std::string& text, unsigned type, const std::string& caption) {
    box.setWindowTitle(ToQString(caption.empty() ? ApplicationTitle() : caption));
    // Texts name files, folders, templates and servers' replies: never markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(ToQString(text));
    switch (type & kMessageBoxIconMask) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    switch (type & kMessageBoxButtonsMask) {
    case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
    case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // The owner became the box's parent, so parentWidget() decides which screen's room is
    // measured.
    KeepTextOnScreen(box, box.parentWidget());
}

// Maps the standard button a box ended with to the desktop-platform answer. Any other value, Ok
// and NoButton among them, counts as IDOK.
int AnswerOf(int button) {
    switch (button) {
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    case QMessageBox::Cancel: return IDCANCEL;
    default: return IDOK;
    }
}

// The box, until it is answered or dismissed; shared by the handle and the box's own
// connection, so whichever comes first leaves nothing for the other.
struct QuestionState {
    // A QPointer, so it also reads null once the box is destroyed by other means, such as along
    // with its owner.
    QPointer<QMessageBox> box;
};

class QtOpenQuestion : public OpenQuestion {
public:
    explicit QtOpenQuestion(std::shared_ptr<QuestionState> state) : state_(std::move(state)) {}
    // Dropping the handle closes a question that is still open, without an answer.
    ~QtOpenQuestion() override { Dismiss(); }

    void Dismiss() override {
        // The state is cleared first. A second Dismiss, the destructor after a Dismiss, or a box
        // already answered then finds null and does nothing.
        QMessageBox* box = state_->box;
        state_->box = nullptr;
        if (box == nullptr) return;
        // With finished disconnected, no later finishing of the box reaches the answer handler.
        // The box is hidden at once and deleted later from the event loop.
        QObject::disconnect(box, &QDialog::finished, nullptr, nullptr);
        box->hide();
        box->deleteLater();
    }

private:
    std::shared_ptr<QuestionState> state_;
};

class QtMessageBoxes : public MessageBoxService {
public:
    // A stack box run in a nested event loop until it is closed; exec returns the standard button
    // that ended it.
    int Show(QWidget* owner, const std::string& text, unsigned type, const std::string& caption) override {
        QMessageBox box(owner);
        SetUpMessageBox(box, text, type, caption);
        return AnswerOf(box.exec());
    }

    std::unique_ptr<OpenQuestion> Ask(QWidget* owner, const std::string& text, unsigned type,
                                      const std::string& caption, std::function<void(int)> answered) override {
        // The box lives on the heap as a child of the owner, because it outlives this call.
        auto state = std::make_shared<QuestionState>();
        state->box = NewDesktopMessageBox(owner, text, type, caption);
        QMessageBox* box = state->box;
        // The box is also the connection's context, so the connection goes away with it. The
        // lambda clears the shared state first, so a later Dismiss finds nothing. deleteLater only
        // queues the deletion, which lets the clicked button still be read.
        QObject::connect(box, &QDialog::finished, box, [state, box, answered = std::move(answered)] {
            state->box = nullptr;
            box->deleteLater();
            const int answer = AnswerOf(box->standardButton(box->clickedButton()));
            if (answered) answered(answer);
        });
        // open() shows the box modal to the owner's window and returns at once, so the answer
        // handler runs only later, from the event loop.
        box->open();
        return std::make_unique<QtOpenQuestion>(std::move(state));
    }
};

class QtModalRunner : public ModalRunner {
public:
    int Run(QDialog& dialog) override { return dialog.exec(); }
};

class QtPickers : public PickerService {
public:
    std::string BrowseForFolder(QWidget* owner, const std::string& initialFolder) override {
        // Qt's own folder dialog, showing folders only. A cancel gives an empty string.
        const QString folder = QFileDialog::getExistingDirectory(
            owner, QStringLiteral("Select a folder"), ToQString(initialFolder),
            QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
        return FromQString(folder);
    }

    std::vector<std::string> ChooseFiles(QWidget* owner, const FileDialogRequest& request) override {
        // Our own dialog everywhere: its filters match regardless of case, and it never asks
        // about replacing a file before the caller has the final name.
        QFileDialog dialog(owner, ToQString(request.caption), ToQString(request.initialFolder), request.filter);
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::DontConfirmOverwrite);
        dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // A save dialog takes any name, even one not yet on disk. Otherwise only existing files
        // can be chosen, and several only when multiSelect is set.
        dialog.setFileMode(request.save          ? QFileDialog::AnyFile
                           : request.multiSelect ? QFileDialog::ExistingFiles
                                                 : QFileDialog::ExistingFile);
        if (!request.initialName.empty()) dialog.selectFile(ToQString(request.initialName));
        std::vector<std::string> chosen;
        if (dialog.exec() != QDialog::Accepted) return chosen;
        for (const QString& file : dialog.selectedFiles()) chosen.push_back(FromQString(file));
        return chosen;
    }

    std::optional<COLORREF> ChooseColor(QWidget* owner, COLORREF initial) override {
        // The initial colour is rebuilt from its byte channels. A cancelled dialog gives an
        // invalid colour, hence nothing. Only red, green and blue are kept.
        const QColor color = QColorDialog::getColor(
            QColor(RedOf(initial), GreenOf(initial), BlueOf(initial)), owner);
        if (!color.isValid()) return std::nullopt;
        return MakeColorRef(static_cast<std::uint8_t>(color.red()), static_cast<std::uint8_t>(color.green()),
                            static_cast<std::uint8_t>(color.blue()));
    }

    std::optional<FontAndColor> ChooseFontAndColor(QWidget* owner, const FontAndColor& initial) override {
        FontColorDialog dialog(initial, owner);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.Value();
    }
};

ServiceSet& CurrentServices() {
    // Built once, on first use. The launcher is a static inside the initialiser, so its address
    // stays valid for the program's life. The set itself is mutable: ScopedServices writes into
    // it.
    static ServiceSet services = [] {
        static DesktopLauncherBase launcher;
        return ServiceSet{&DesktopMessageBoxes(), &DesktopModalRunner(), &DesktopPickers(), &launcher};
    }();
    return services;
}

// Plain text, so names and folders with angle brackets or ampersands show as typed and are not
// read as markup.
QLabel* PlainLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

void ShowFileInformation(QWidget* owner, const std::string& path) {
    const QFileInfo info(ToQString(path));
    QDialog dialog(owner);
    dialog.setWindowTitle(QStringLiteral("Properties"));
    // The layout set on the dialog takes ownership of the form, labels and buttons, so nothing
    // here needs deleting.
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), PlainLabel(info.fileName()));
    form->addRow(QStringLiteral("Folder:"), PlainLabel(info.absolutePath()));
    form->addRow(QStringLiteral("Size:"), PlainLabel(QLocale().formattedDataSize(info.size())));
    form->addRow(QStringLiteral("Modified:"), PlainLabel(QLocale().toString(info.lastModified(), QLocale::LongFormat)));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // Runs through the installed modal runner rather than exec, so a replaced runner decides how
    // the dialog is shown.
    RunModal(dialog);
}

std::string ApplicationTitle() {
    // Falls back to a fixed name when the string table has no entry, so a caption is never empty.
    const std::string title = LoadStringResource(57344);
    return title.empty() ? std::string("Kelvara") : title;
}

QMessageBox* NewDesktopMessageBox(QWidget* owner, const std::string& text, unsigned type, const std::string& caption) {
    // Allocated on the heap and parented to owner. With no owner, the caller must delete it.
    auto* box = new QMessageBox(owner);
    SetUpMessageBox(*box, text, type, caption);
    return box;
}

MessageBoxService& DesktopMessageBoxes() {
    static QtMessageBoxes boxes;
    return boxes;
}

ModalRunner& DesktopModalRunner() {
    static QtModalRunner runner;
    return runner;
}

PickerService& DesktopPickers() {
    static QtPickers pickers;
    return pickers;
}

// An invalid URL fails without reaching the desktop. Otherwise the result is whether the desktop
// reported opening it.
bool DesktopLauncherBase::Open(const QUrl& url) { return url.isValid() && QDesktopServices::openUrl(url); }

bool DesktopLauncherBase::ShowProperties(const std::string& path) {
    // A path that doesn't exist answers false before anything is shown.
    if (!QFileInfo::exists(ToQString(path))) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItemProperties"));
    // The path goes as a one-element list holding a fully encoded file URL, followed by an empty
    // string argument.
    call << QStringList{QUrl::fromLocalFile(ToQString(path)).toString(QUrl::FullyEncoded)} << QString();
    // Waits at most 3000 ms. A reply that is an error or a timeout falls back to the program's own
    // sheet. In either case the result is true once the file exists.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage) ShowFileInformation(nullptr, path);
    return true;
}

bool DesktopLauncherBase::Print(const std::string&) { return false; }

const ServiceSet& Services() { return CurrentServices(); }

// previous_ is a copy of the whole set, taken before any change. Only the non-null members of
// services replace what is installed.
ScopedServices::ScopedServices(const ServiceSet& services) : previous_(CurrentServices()) {
    ServiceSet& current = CurrentServices();
    if (services.messageBox) current.messageBox = services.messageBox;
    if (services.modal) current.modal = services.modal;
    if (services.pickers) current.pickers = services.pickers;
    if (services.launcher) current.launcher = services.launcher;
}

// Restores the whole set as it stood at construction, so nested scopes must end in reverse order.
// If an outer scope ended first, the inner scope's destructor would reinstate the outer scope's
// services.
ScopedServices::~ScopedServices() { CurrentServices() = previous_; }

int ShowMessageBox(QWidget* owner, const std::string& text, unsigned type, const std::string& caption) {
    // Reads the set at the moment of the call, so it follows any ScopedServices in force.
    return Services().messageBox->Show(owner, text, type, caption);
}

std::unique_ptr<OpenQuestion> AskQuestion(QWidget* owner, const std::string& text, unsigned type,
                                          std::function<void(int)> answered, const std::string& caption) {
    return Services().messageBox->Ask(owner, text, type, caption, std::move(answered));
}

int RunModal(QDialog& dialog) { return Services().modal->Run(dialog); }

// Fields alternate between a description and its patterns, and a last field without a partner is
// ignored. Example: "Images (*.jpg)|*.jpg;*.JPG;*.jpg|All|*.*||" gives "Images (*.jpg *.JPG);;All
// (*)". The label is cut at its bracket, the repeated *.jpg is dropped (only same-case repeats
// count), "*.*" becomes "*", and the empty description that follows ends the list.
QString ConvertFileFilter(const std::string& filter) {
    const QStringList fields = ToQString(filter).split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        const QString description = fields[i].trimmed();
        if (description.isEmpty()) break;  // "||" ends the list
        // The description may name the patterns already ("Images (*.jpg)"); only the
        // pattern part decides what matches.
        QString label = description;
        const qsizetype bracket = label.indexOf(u'(');
        // A bracket at the very start keeps the whole description as the label.
        if (bracket > 0) label = label.left(bracket).trimmed();
        QStringList patterns;
        for (QString pattern : fields[i + 1].split(u';', Qt::SkipEmptyParts)) {
            pattern = pattern.trimmed();
            if (pattern == u"*.*") pattern = QStringLiteral("*");
            if (!pattern.isEmpty() && !patterns.contains(pattern)) patterns.push_back(pattern);
        }
        // A pair whose pattern field is empty, or holds only separators, is skipped without ending
        // the list.
        if (patterns.isEmpty()) continue;
        entries.push_back(label + QStringLiteral(" (") + patterns.join(u' ') + u')');
    }
    return entries.join(QStringLiteral(";;"));
}

}  // namespace kelvara
