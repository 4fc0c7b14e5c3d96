// Small pieces the watermark dialog is built of: the colour swatches, the focus-out trigger of
// its text and the lines and borders of its layout.
#pragma once

#include <QFrame>

#include <functional>

#include "platform/WinTypes.h"

namespace kelvara {

// A swatch painted in the colour of the moment; a double click runs its action.
class ColorSwatch : public QFrame {
public:
    ColorSwatch(std::function<COLORREF()> color, std::function<void()> action);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    std::function<COLORREF()> color_;
    std::function<void()> action_;
};

// Runs action whenever widget loses the focus.
void OnFocusOut(QWidget* widget, std::function<void()> action);

// A sunken horizontal line between groups.
QFrame* Separator();
// A pane inside a thin border.
QFrame* Bordered(QWidget* pane);

}  // namespace kelvara
