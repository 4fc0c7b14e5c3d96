/*
 * Copies watermark settings. Copy construction and assignment take the image's pixels through its
 * CopyFrom, while CopyWatermarkSettings loads the image again from the other's path. Both then
 * take the remaining fields through CopyPlainValues, which builds a new font instead of sharing
 * one.
 */
#include "engine/JobRecord.h"

namespace kelvara {

WatermarkSettings::WatermarkSettings(const WatermarkSettings& other) {
    image.CopyFrom(other.image);
    CopyPlainValues(other);
}

WatermarkSettings& WatermarkSettings::operator=(const WatermarkSettings& other) {
    if (this != &other) {
        image.CopyFrom(other.image);
        CopyPlainValues(other);
    }
    return *this;
}

void WatermarkSettings::CopyWatermarkSettings(const WatermarkSettings& other) {
    if (this == &other) return;
    image.LoadFromPath(other.image.path);
    CopyPlainValues(other);
}

void WatermarkSettings::CopyPlainValues(const WatermarkSettings& other) {
    text = other.text;
    horizontal = other.horizontal;
    vertical = other.vertical;
    kind = other.kind;
    // A fresh font from the other's description, as a font object belongs to one thread.
    if (other.font) {
        SetFont(other.font->LogFont());
    } else {
        font.reset();
    }
    opacity = other.opacity;
    transColor = other.transColor;
    fontColor = other.fontColor;
}

}  // namespace kelvara
