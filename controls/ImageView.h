// ImageView: a child window previewing one photo record scaled to the window's width with its
// aspect kept. It keeps a copy of what it was given (source) and a copy scaled for display,
// rebuilt from the source whenever the record or the window's size changes, so shrinking and
// enlarging never loses detail. Empty, it shows "< no image >" in its top-left corner.
#pragma once

#include "engine/PhotoRecord.h"
#include "platform/WinTypes.h"

#include <QWidget>

namespace kelvara {

class DeviceContext;

class ImageView : public QWidget {
public:
    explicit ImageView(QWidget* parent = nullptr);

    void SetImage(const PhotoRecord& record);
    void RecomputeDisplay();
    // The rectangle in which the record's photo fits the client area, aspect kept; empty for
    // a record without a photo.
    RECT FitRect(const PhotoRecord& record, bool centre) const;
    void OnDraw(DeviceContext& dc);

    const PhotoRecord& Source() const { return source_; }
    const PhotoRecord& Display() const { return display_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PhotoRecord source_;
    PhotoRecord display_;
};

// FitRect's arithmetic for a w x h photo in a clientWidth x clientHeight area.
RECT FitPhotoRect(std::int64_t width, std::int64_t height, int clientWidth, int clientHeight, bool centre);

}  // namespace kelvara
