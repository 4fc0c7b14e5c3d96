#include "player/PlayerWindow.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "player/FrameRenderer.h"

namespace kelvara {

PlayerWindow::PlayerWindow(PlayerMode mode, PhotoSequence& photos, QWidget* parent)
    : QWidget(parent), mode_(mode), photos_(photos) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QString::fromLatin1(PackageCaption(mode)));
    if (mode == PlayerMode::ScreenSaver) {
        setCursor(Qt::BlankCursor);
        setMouseTracking(true);
    }
    timer_.setInterval(kPhotoIntervalMilliseconds);
    connect(&timer_, &QTimer::timeout, this, [this] { Advance(1); });
    photos_.First();
}

void PlayerWindow::Start() {
    if (photos_.Count() > 1) timer_.start();
    if (mode_ == PlayerMode::ScreenSaver)
        showFullScreen();
    else
        showMaximized();
}

void PlayerWindow::Advance(int step) {
    photos_.Step(step);
    if (timer_.isActive()) timer_.start();  // a photo chosen by hand gets its full time
    update();
}

// The photo at the window's size in device pixels, so it stays sharp on scaled screens.
QSize PlayerWindow::PixelSize() const { return (QSizeF(size()) * devicePixelRatioF()).toSize(); }

const QImage& PlayerWindow::ScaledPhoto() {
    const QSize pixels = PixelSize();
    if (scaledIndex_ != photos_.CurrentIndex() || FitPhotoRect(photos_.Current().size(), pixels).size() != scaled_.size()) {
        scaled_ = ScalePhotoToFit(photos_.Current(), pixels);
        scaled_.setDevicePixelRatio(devicePixelRatioF());
        scaledIndex_ = photos_.CurrentIndex();
    }
    return scaled_;
}

void PlayerWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!photos_.Current().isNull()) {
        const QPoint corner = FitPhotoRect(photos_.Current().size(), PixelSize()).topLeft();
        painter.drawImage(QPointF(corner) / devicePixelRatioF(), ScaledPhoto());
    } else if (mode_ == PlayerMode::SlideShow) {
        painter.setPen(Qt::gray);
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("This slide show holds no photos."));
    }
}

void PlayerWindow::SlideShowKey(int key) {
    switch (key) {
    case Qt::Key_Escape: close(); break;
    case Qt::Key_Right: case Qt::Key_Down: case Qt::Key_PageDown: case Qt::Key_Space:
    case Qt::Key_Return: case Qt::Key_Enter:
        Advance(1);
        break;
    case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_PageUp: case Qt::Key_Backspace:
        Advance(-1);
        break;
    default: break;
    }
}

void PlayerWindow::keyPressEvent(QKeyEvent* event) {
    if (mode_ == PlayerMode::ScreenSaver)
        close();
    else
        SlideShowKey(event->key());
}

void PlayerWindow::mousePressEvent(QMouseEvent* event) {
    if (mode_ == PlayerMode::ScreenSaver)
        close();
    else
        Advance(event->button() == Qt::RightButton ? -1 : 1);
}

void PlayerWindow::mouseMoveEvent(QMouseEvent* event) {
    if (mode_ != PlayerMode::ScreenSaver) return;
    const QPoint position = event->globalPosition().toPoint();
    if (!firstMousePosition_) {
        firstMousePosition_ = position;
        return;
    }
    if ((position - *firstMousePosition_).manhattanLength() > kMouseMoveTolerance) close();
}

void PlayerWindow::wheelEvent(QWheelEvent*) {
    if (mode_ == PlayerMode::ScreenSaver) close();
}

}  // namespace kelvara
