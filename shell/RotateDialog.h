// The "Rotate" dialog: the thumbnails of a run's output folder in a browser of its own, and
// buttons that turn the selected photos a quarter turn (file and thumbnail) or zoom. The
// buttons are grey while the folder loads.
#pragma once

#include <QDialog>

#include <string>

namespace kelvara {

class ImageButton;
class PhototView;

class RotateDialog : public QDialog {
public:
    static constexpr int kRotateLeftId = 1031;
    static constexpr int kRotateRightId = 1032;
    static constexpr int kAnchorId = 1033;
    static constexpr int kZoomInId = 1034;
    static constexpr int kZoomOutId = 1035;
    static constexpr int kBrowserId = 1234;

    // Starts loading `folder` at once; the dialog is then run modally by its opener.
    explicit RotateDialog(const std::string& folder, QWidget* parent = nullptr);

    PhototView* Browser() const { return browser_; }

    void OnRotateLeft();
    void OnRotateRight();
    void OnZoomIn();
    void OnZoomOut();

private:
    void EnableButtons(bool enable);

    PhototView* browser_ = nullptr;
};

}  // namespace kelvara
