// The font picker with a colour: face, style, size, underline, strike-out and the text colour,
// with a sample on a background the chosen colour reads on. Qt's own font dialog has no colour. Sizes are points at the fixed 96 dpi of
// the drawing layer, so a chosen 12-point font is a 16-pixel character height.
#pragma once

#include "platform/ui/Services.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QPushButton;

namespace kelvara {

// The contrast ratio of two colours by their relative luminance (sRGB): 1 for equal colours, 21
// for black against white. Text is comfortably readable from 4.5 on.
double ContrastRatio(COLORREF first, COLORREF second);
// A background on which text of the given colour reads: `preferred` (the window colour) when
// it contrasts enough, else a dark grey, else black or white, whichever contrasts more.
COLORREF ReadableBackground(COLORREF text, COLORREF preferred);

class FontColorDialog : public QDialog {
public:
    explicit FontColorDialog(const FontAndColor& initial, QWidget* parent = nullptr);

    FontAndColor Value() const;

    // Point size <-> the description's character height in pixels (negative lfHeight).
    static int PointsFromLogFont(const LOGFONT& font);
    static std::int32_t HeightFromPoints(int points);

    // The sample, drawn in the chosen font and colour.
    QLabel* Sample() const { return sample_; }

private:
    QLayout* BuildFontChoice();
    QGroupBox* BuildEffects();
    QGroupBox* BuildSample();
    QDialogButtonBox* BuildButtons();
    void ConnectSignals();
    void ChooseOtherColor();
    void SetColor(COLORREF color);
    void UpdateSample();

    LOGFONT base_;
    COLORREF color_ = 0;
    QFontComboBox* face_ = nullptr;
    QComboBox* style_ = nullptr;
    QComboBox* size_ = nullptr;
    QCheckBox* underline_ = nullptr;
    QCheckBox* strikeOut_ = nullptr;
    QPushButton* colorButton_ = nullptr;
    QLabel* sample_ = nullptr;
};

}  // namespace kelvara
