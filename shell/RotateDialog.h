// The "Rotate" dialog: the thumbnails of a run's output folder in a browser of its own, and
// buttons that turn the selected photos a quarter turn (file and thumbnail, and the run's
// thumbnail file in the thumbnail folder) or zoom. The buttons are grey while the folder
// loads and while photos turn; a turn that lasts shows its progress and a Stop at the end of
// the button row. Closing the dialog during a turn stops it as Stop does: the dialog closes
// when the photo in hand is done, and the turn's message names the photos not turned. A double-click
// shows the photo in a results window of the dialog's own (the form's cannot be used while
// this dialog is open); the browser's menu items that would start a run on the settings form
// are grey here.
#pragma once

#include <QDialog>
#include <QTimer>

#include <optional>
#include <string>

class QHBoxLayout;
class QLabel;
class QProgressBar;

namespace kelvara {

class ImageButton;
class PhototView;
class ResultsDialog;
struct TurnProgress;

class RotateDialog : public QDialog {
public:
    static constexpr int kRotateLeftId = 1031;
    static constexpr int kRotateRightId = 1032;
    static constexpr int kAnchorId = 1033;
    static constexpr int kZoomInId = 1034;
    static constexpr int kZoomOutId = 1035;
    static constexpr int kStopId = 1036;
    static constexpr int kBrowserId = 1234;
    // A turn shorter than this shows no progress.
    static constexpr int kProgressDelayMs = 400;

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
    void OnStop();
    void ShowPhoto(const std::string& path);

    // Whether the turn's progress line (text, bar and Stop) is shown.
    bool ProgressShown() const;
    QString ProgressText() const;

    // Closing during a turn stops it and closes once it has ended, its message naming the
    // photos not turned. Closing again while it stops (a photo that does not finish) closes at
    // once, naming the photos not done.
    void done(int result) override;

private:
    QHBoxLayout* BuildButtonRow();
    QHBoxLayout* BuildProgressLine();
    void UpdateButtons();
    void OnTurnState(const TurnProgress& progress);
    void ShowProgress(bool show);

    PhototView* browser_ = nullptr;
    ResultsDialog* results_ = nullptr;
    QLabel* progressText_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    ImageButton* stop_ = nullptr;
    QTimer progressDelay_;
    bool loaded_ = false;
    bool turning_ = false;
    // The result the dialog closes with once the turn has ended.
    std::optional<int> closeResult_;
};

}  // namespace kelvara
