// The player's window. As a slide show it is an ordinary window whose photos advance on a timer
// and on keys and clicks, and Escape closes it. As a screen saver it fills the screen, hides
// the pointer and closes on any key, click, wheel turn or a mouse move of more than a few
// pixels.
#pragma once

#include <QImage>
#include <QPoint>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "player/PhotoSequence.h"
#include "player/PlayerPackage.h"

namespace kelvara {

// How long each photo stays before the next one.
inline constexpr int kPhotoIntervalMilliseconds = 5000;
// A screen saver ignores mouse jitter up to this distance from where the pointer was first seen.
inline constexpr int kMouseMoveTolerance = 8;

class PlayerWindow : public QWidget {
public:
    PlayerWindow(PlayerMode mode, PhotoSequence& photos, QWidget* parent = nullptr);

    // Shows the window as its mode wants it: full screen, or maximized.
    void Start();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Advance(int step);
    void SlideShowKey(int key);
    QSize PixelSize() const;
    const QImage& ScaledPhoto();

    PlayerMode mode_;
    PhotoSequence& photos_;
    QTimer timer_;
    std::optional<QPoint> firstMousePosition_;
    QImage scaled_;
    int scaledIndex_ = -1;
};

}  // namespace kelvara
