/*
 * Draws landscape pictures in code and can save them as JPEG files. GeneratedPhoto picks one of
 * four palettes by variant, fills a vertical sky gradient, places a sun disc, then fills two hill
 * silhouettes, the far range first and the near one over it. WriteGeneratedPhoto converts that
 * QImage into a RasterImage and saves it, returning false when either step fails. No state is kept
 * between calls, so the same arguments give the same picture.
 */
#include "tools/devtool/ScenePhotos.h"

#include "imaging/RasterImage.h"
#include "imaging/draw/ImageBridge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvara::devtool {
namespace {

struct Palette {
    QColor skyTop, skyBottom, far, near, sun;
};

constexpr int kPalettes = 4;

Palette PaletteOf(int variant) {
    const std::array<Palette, kPalettes> palettes = {{
        {QColor(38, 84, 140), QColor(240, 190, 130), QColor(70, 96, 110), QColor(36, 62, 48), QColor(255, 236, 190)},
        {QColor(90, 150, 210), QColor(200, 225, 240), QColor(110, 140, 90), QColor(60, 100, 50), QColor(255, 250, 230)},
        {QColor(40, 30, 70), QColor(230, 120, 90), QColor(90, 60, 90), QColor(40, 30, 50), QColor(255, 200, 150)},
        {QColor(120, 160, 190), QColor(230, 230, 220), QColor(150, 150, 160), QColor(90, 110, 120), QColor(250, 250, 245)},
    }};
    // The variant wraps round the four palettes: variant 5 takes palette 1, the same as variant 1.
    return palettes[static_cast<std::size_t>(variant % kPalettes)];
}

QPainterPath Hills(int width, int height, double base, double amplitude, int phase) {
    QPainterPath path;
    path.moveTo(0, height);
    // The ridge is sampled every width/48 pixels, but at least every pixel: width 900 gives a step
    // of 18 and 51 points from 0 to 900.
    for (int x = 0; x <= width; x += std::max(1, width / 48)) {
        // t covers one and a half sine turns across the width, offset by phase, so different
        // variants shift the ridges sideways.
        const double t = static_cast<double>(x) / width * 6.28318 * 1.5 + phase;
        path.lineTo(x, height * base - amplitude * height * (0.6 * std::sin(t) + 0.4 * std::sin(2.3 * t + 1.0)));
    }
    path.lineTo(width, height);
    path.closeSubpath();
    return path;
}

}  // namespace

QImage GeneratedPhoto(int width, int height, int variant) {
    const Palette palette = PaletteOf(variant);
    QImage photo(width, height, QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, palette.skyTop);
    sky.setColorAt(1, palette.skyBottom);
    painter.fillRect(photo.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.sun);
    // The sun's radius is a seventh of the height; its centre moves from 2/8 to 6/8 of the width
    // as variant % 5 goes from 0 to 4, so variant 3 at width 900 puts it at x 562.
    const int sun = height / 7;
    painter.drawEllipse(QPoint(width * (2 + variant % 5) / 8, height * 2 / 5), sun, sun);
    painter.setBrush(palette.far);
    painter.drawPath(Hills(width, height, 0.68, 0.08, variant));
    painter.setBrush(palette.near);
    // The near hills sit lower (0.84) with a phase 2 further on, and are drawn last so they cover
    // the foot of the far range.
    painter.drawPath(Hills(width, height, 0.84, 0.07, variant + 2));
    // Painting is ended before the image is returned, so every stroke is in it when it is copied
    // out.
    painter.end();
    return photo;
}

bool WriteGeneratedPhoto(const std::string& path, int width, int height, int variant) {
    RasterImage image;
    // SaveFile runs only when the conversion succeeded, thanks to the short-circuit.
    return FromQImage(GeneratedPhoto(width, height, variant), image) && image.SaveFile(path.c_str(), ImageFormat::Jpeg);
}

}  // namespace kelvara::devtool
