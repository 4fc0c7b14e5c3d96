// The Explorer-mode main window: the folder tree on the left; on the right the settings form
// above the thumbnail browser with its toolbar. It hands a folder chosen in the tree to the
// browser and the form, forwards the edit keys to the form, and takes the hidden Dialog-mode
// window down when it closes. It has no menu bar.
#pragma once

#include "shell/ExpView.h"

#include <QPointer>
#include <QWidget>

#include <string>

class QScrollArea;
class QSplitter;

namespace kelvara {

class BatchHost;
class LumoForm;
class PhotoFrame;

class CMainFrame : public QWidget {
public:
    // drives: what the tree lists under "My Computer" (the mount table by default); folders:
    // how the tree lists a folder's subfolders, on a worker (the disk by default).
    explicit CMainFrame(CExpView::DriveLister drives = ListDrives, FolderLister folders = ListSubfolders);

    // Builds the panes and sets the product title; false when a pane cannot be built.
    bool OnCreateClient();
    // The hidden Dialog-mode window, which goes when this frame closes.
    void SetDialogModeWindow(BatchHost* window);
    void OnFolderSelected(const std::string& folder);
    // "Kelvara by Norvale Software (address)".
    void SetProductTitle();

    CExpView* Tree() const { return tree_; }
    LumoForm* Form() const { return form_; }
    PhotoFrame* Photos() const { return photos_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shares the frame's size out between the panes (at the first show, when the frame has
    // the size it opens at on its screen).
    void SharePanes();
    void CreateAccelerators();
    void RunAccelerator(int command);
    void FocusNextPane(bool forward);

    CExpView::DriveLister drives_;
    FolderLister folders_;
    QSplitter* columns_ = nullptr;
    QSplitter* rows_ = nullptr;
    CExpView* tree_ = nullptr;
    LumoForm* form_ = nullptr;
    PhotoFrame* photos_ = nullptr;
    QScrollArea* formPane_ = nullptr;
    QPointer<BatchHost> dialogMode_;
    bool panesShared_ = false;
};

}  // namespace kelvara
