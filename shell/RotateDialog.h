// The "Rotate" dialog: the thumbnails of a run's output folder in a browser of its own, and
// buttons that turn the selected photos a quarter turn (file and thumbnail, and the run's
// thumbnail file in the thumbnail folder) or zoom. The buttons are grey while the folder
// loads. A double-click shows the photo in a results window of the dialog's own (the form's
// cannot be used while this dialog is open); the browser's menu items that would start a run
// on the settings form are grey here.
#pragma once

#include <QDialog>

#include <string>

namespace kelvara {

class ImageButton;
class PhototView;
class ResultsDialog;

class RotateDialog : public QDialog {
public:
    static constexpr int kRotateLeftId = 1031;
    static constexpr int kRotateRightId = 1032;
    static constexpr int kAnchorId = 1033;
    static constexpr int kZoomInId = 1034;
    static constexpr int kZoomOutId = 1035;
    static constexpr int kBrowserId = 1234;

    // Starts loading `folder` at once; the dialog is then run modally by its opener.
    // `thumbnailFolder` is the run's, whose thumbnails turn with their photos ("" for none).
    explicit RotateDialog(const std::string& folder, const std::string& thumbnailFolder = {},
                          QWidget* parent = nullptr);

    PhototView* Browser() const { return browser_; }
    // Null until a photo was shown.
    ResultsDialog* Results() const { return results_; }

    void OnRotateLeft();
    void OnRotateRight();
    void OnZoomIn();
    void OnZoomOut();
    void ShowPhoto(const std::string& path);

private:
    void EnableButtons(bool enable);

    PhototView* browser_ = nullptr;
    ResultsDialog* results_ = nullptr;
};

}  // namespace kelvara
