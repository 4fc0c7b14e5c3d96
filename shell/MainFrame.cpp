#include "shell/MainFrame.h"

#include "forms/FormGlobals.h"
#include "forms/LumoForm.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowPlacement.h"
#include "shell/ExpView.h"
#include "shell/PhotoView.h"
#include "shell/SpareDialogs.h"
#include "shell/ThumbnailGrid.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>

#include <algorithm>
#include <optional>
#include <vector>

namespace kelvara {

namespace {

constexpr int kMinimumWidth = 700;

struct Accelerator {
    QKeySequence keys;
    int command = 0;
};

// The accelerator table's entries; nothing for a damaged table.
std::vector<Accelerator> ReadAccelerators(const std::string& bytes) {
    constexpr std::uint16_t kVirtualKey = resources::FVIRTKEY;
    std::vector<Accelerator> accelerators;
    for (std::size_t offset = 0; offset + 8 <= bytes.size(); offset += 8) {
        const auto word = [&](std::size_t at) {
            return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[offset + at]) |
                                              (static_cast<std::uint8_t>(bytes[offset + at + 1]) << 8));
        };
        const std::uint16_t flags = word(0);
        const std::uint16_t key = word(2);
        int qtKey = 0;
        if (!(flags & kVirtualKey)) {
            qtKey = key;
        } else if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9')) {
            qtKey = key;  // Qt's letter and digit keys are their upper-case codes
        } else if (key >= 0x70 && key <= 0x87) {
            qtKey = Qt::Key_F1 + (key - 0x70);
        } else if (key == resources::VK_BACK) {
            qtKey = Qt::Key_Backspace;
        } else if (key == resources::VK_INSERT) {
            qtKey = Qt::Key_Insert;
        } else if (key == resources::VK_DELETE) {
            qtKey = Qt::Key_Delete;
        }
        if (qtKey != 0) {
            Qt::KeyboardModifiers modifiers;
            if (flags & resources::FSHIFT) modifiers |= Qt::ShiftModifier;
            if (flags & resources::FCONTROL) modifiers |= Qt::ControlModifier;
            if (flags & resources::FALT) modifiers |= Qt::AltModifier;
            accelerators.push_back({QKeySequence(QKeyCombination(modifiers, static_cast<Qt::Key>(qtKey))), word(4)});
        }
        if (flags & 0x80) break;  // the last entry
    }
    return accelerators;
}

}  // namespace

CMainFrame::CMainFrame(CExpView::DriveLister drives, FolderLister folders)
    : drives_(std::move(drives)), folders_(std::move(folders)) {
    // The caption until the form sets the product title: the document string's first field.
    setWindowTitle(QStringLiteral("Kelvara"));
    setWindowIcon(LoadIconResource(128));
}

bool CMainFrame::OnCreateClient() {
    columns_ = new QSplitter(Qt::Horizontal);
    rows_ = new QSplitter(Qt::Vertical);
    tree_ = new CExpView(nullptr, drives_, folders_);
    form_ = new LumoForm;
    photos_ = new PhotoFrame;
    // On a small or scaled screen the form scrolls rather than push the frame off the screen.
    formPane_ = ScrollingForm(form_);
    columns_->addWidget(tree_);
    columns_->addWidget(rows_);
    rows_->addWidget(formPane_);
    rows_->addWidget(photos_);
    columns_->setStretchFactor(1, 1);
    rows_->setStretchFactor(1, 1);
    columns_->setChildrenCollapsible(false);
    rows_->setChildrenCollapsible(false);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(columns_);

    tree_->SetFolderSelectedHandler([this](const std::string& folder) { OnFolderSelected(folder); });
    CreateAccelerators();

    const QSize size = sizeHint().expandedTo(QSize(kMinimumWidth, 560));
    resize(std::max(size.width(), kMinimumWidth), size.height());
    SharePanes();
    SetProductTitle();
    return true;
}

void CMainFrame::SharePanes() {
    if (columns_ == nullptr || rows_ == nullptr) return;
    const QSize form = formPane_->sizeHint();
    // The tree as wide as its labels need, where that leaves the form the width its fields
    // need at their narrowest; on a narrow screen the tree keeps a quarter and the form
    // scrolls. The rest, and any later growth, to the form.
    const int columnsWidth = std::max(width() - columns_->handleWidth(), 2);
    // The form's narrowest width, and its scroll bar where it is lower than the form.
    const int formWidth = form_->minimumSizeHint().width() + formPane_->verticalScrollBar()->sizeHint().width();
    const int treeWidth = std::min(tree_->PreferredPaneWidth(), std::max(columnsWidth - formWidth, columnsWidth / 4));
    columns_->setSizes({treeWidth, std::max(columnsWidth - treeWidth, 1)});
    // The browser keeps two rows of thumbnails in sight under its toolbar; the form takes the
    // rest, up to its whole height, and later growth goes to the browser.
    const int rowsHeight = std::max(height() - rows_->handleWidth(), 2);
    const GridMetrics grid = MetricsForThumbSize(kDefaultThumbSize);
    const int toolBar = photos_->ToolBar() != nullptr ? photos_->ToolBar()->sizeHint().height() : 0;
    const int browser = toolBar + kGridMargin + 2 * (grid.rowHeight + fontMetrics().lineSpacing());
    const int formHeight = std::clamp(rowsHeight - browser, std::min(rowsHeight / 2, form.height()), form.height());
    rows_->setSizes({formHeight, std::max(rowsHeight - formHeight, 1)});
}

void CMainFrame::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The frame now has the size it opens at, kept to its screen.
    if (!panesShared_) {
        panesShared_ = true;
        SharePanes();
    }
}

void CMainFrame::SetDialogModeWindow(BatchHost* window) { dialogMode_ = window; }

void CMainFrame::OnFolderSelected(const std::string& folder) {
    if (photos_ != nullptr && photos_->View() != nullptr) photos_->View()->LoadDirectory(folder);
    if (form_ != nullptr) form_->SetInputFolder(folder);
}

void CMainFrame::SetProductTitle() {
    setWindowTitle(QStringLiteral("Kelvara by Norvale Software (%1)").arg(QString::fromLatin1(kProductSiteAddress)));
}

void CMainFrame::CreateAccelerators() {
    const std::optional<std::string> table = LoadResourceData(resources::RT_ACCELERATOR, 128);
    if (!table) return;
    for (const Accelerator& accelerator : ReadAccelerators(*table)) {
        auto* action = new QAction(this);
        action->setShortcut(accelerator.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int command = accelerator.command;
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(this, [&] { RunAccelerator(command); }); });
        addAction(action);
    }
}

void CMainFrame::RunAccelerator(int command) {
    switch (command) {
    case 57643: if (form_) form_->OnEditUndo(); break;
    case 57635: if (form_) form_->OnEditCut(); break;
    case 57634: if (form_) form_->OnEditCopy(); break;
    case 57637: if (form_) form_->OnEditPaste(); break;
    case 57680: FocusNextPane(true); break;
    case 57681: FocusNextPane(false); break;
    // New, Open, Save and Print: the document holds nothing, so there is nothing to do.
    default: break;
    }
}

void CMainFrame::FocusNextPane(bool forward) {
    const std::vector<QWidget*> panes = {tree_, form_, photos_ ? static_cast<QWidget*>(photos_->View()) : nullptr};
    std::size_t current = 0;
    for (std::size_t i = 0; i < panes.size(); ++i) {
        if (panes[i] != nullptr && (panes[i] == focusWidget() || panes[i]->isAncestorOf(focusWidget()))) current = i;
    }
    for (std::size_t step = 1; step <= panes.size(); ++step) {
        const std::size_t next = (current + (forward ? step : panes.size() - step)) % panes.size();
        if (panes[next] != nullptr) {
            panes[next]->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The visible interface keeps its settings; the hidden Dialog-mode window goes without
    // saving. A run of either is asked to stop, and their windows leave the screen now: the
    // program's exit, not this window, waits for the worker.
    if (form_ != nullptr) RunCommand(this, [this] { form_->CloseInterface(); });
    if (dialogMode_) {
        dialogMode_->LeaveRun();
        dialogMode_->hide();
    }
    event->accept();
    QCoreApplication::quit();
}

}  // namespace kelvara
