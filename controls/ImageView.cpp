/*
 * Shows one photo record fitted to the widget. SetImage and every resize copy the kept source
 * record into a display record, resample that copy to the fitted width and split its channels;
 * paintEvent then draws the display record, or "< no image >" when it is empty. FitPhotoRect is
 * the widget-free arithmetic behind FitRect.
 */
#include "controls/ImageView.h"

#include "platform/ui/SystemColors.h"
#include "platform/ui/WindowPaint.h"
#include "utilities/draw/MemoryDC.h"

#include <QResizeEvent>

#include <cstdlib>

namespace kelvara {

RECT FitPhotoRect(std::int64_t width, std::int64_t height, int clientWidth, int clientHeight, bool centre) {
    // A zero side gives an empty rectangle and keeps the divisions below from dividing by zero.
    if (width == 0 || height == 0) return RECT{0, 0, 0, 0};
    // Client size times photo size in 64 bits: a large photo in a large window overflows 32.
    const std::int64_t heightForWidth = clientWidth * height / width;
    const std::int64_t widthForHeight = clientHeight * width / height;
    const std::int64_t dh = std::llabs(clientHeight - heightForWidth);
    const std::int64_t dw = std::llabs(clientWidth - widthForHeight);
    // Full height is chosen when fitting to height leaves the width off by at least as much as
    // fitting to width leaves the height: a 400x300 photo in 200x200 gives 150 and 266, off by 50
    // and 66, so 200x150.
    std::int64_t fittedWidth = dh >= dw ? widthForHeight : clientWidth;
    std::int64_t fittedHeight = dh >= dw ? clientHeight : heightForWidth;
    // The chosen fit can still overflow: a 400x300 photo in 200x100 picks 200x150, and the height
    // clamp makes it 133x100 (100 x 400 / 300, truncated).
    if (fittedWidth > clientWidth) {
        fittedWidth = clientWidth;
        fittedHeight = static_cast<std::int64_t>(static_cast<double>(clientWidth) * height / width);
    } else if (fittedHeight > clientHeight) {
        fittedWidth = static_cast<std::int64_t>(static_cast<double>(clientHeight) * width / height);
        fittedHeight = clientHeight;
    }
    RECT fitted{0, 0, static_cast<std::int32_t>(fittedWidth), static_cast<std::int32_t>(fittedHeight)};
    if (centre) {
        // Halves truncate, so that 133x100 fit in 200x100 is centred at {34, 0, 167, 100}.
        const std::int32_t left = clientWidth / 2 - fitted.Width() / 2;
        const std::int32_t top = clientHeight / 2 - fitted.Height() / 2;
        fitted = RECT{left, top, left + fitted.Width(), top + fitted.Height()};
    }
    return fitted;
}

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    // Everything is painted, every time.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ImageView::SetImage(const PhotoRecord& record) {
    source_.CopyFrom(record);
    RecomputeDisplay();
    update();
}

RECT ImageView::FitRect(const PhotoRecord& record, bool centre) const {
    return FitPhotoRect(record.photo.Width(), record.photo.Height(), width(), height(), centre);
}

void ImageView::RecomputeDisplay() {
    display_.CopyFrom(source_);
    if (source_.photo.Width() == 0) return;
    const RECT fitted = FitRect(source_, false);
    // An area too small to show anything shows nothing, never the unscaled photo.
    if (fitted.Width() <= 0 || fitted.Height() <= 0 || !display_.ResampleToWidth(fitted.Width())) {
        PhotoRecord empty;
        display_.CopyFrom(empty);
        return;
    }
    display_.SplitChannels();
}

void ImageView::OnDraw(DeviceContext& dc) {
    MemoryDC memory(dc);
    RECT client{0, 0, width(), height()};
    if (display_.photo.Width() != 0) {
        display_.Draw(&memory, client, false, true);
        return;
    }
    const std::string text = "< no image >";
    memory.DrawText(text, client, DT_CALCRECT | DT_CENTER);
    memory.DrawText(text, client, DT_CENTER);
}

void ImageView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Each resize resamples again from the source record, never from the previous display.
    RecomputeDisplay();
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    PaintThroughDeviceContext(*this, GetSysColor(COLOR_WINDOW), [this](DeviceContext& dc) { OnDraw(dc); });
}

}  // namespace kelvara
