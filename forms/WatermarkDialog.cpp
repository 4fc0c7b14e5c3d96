/*
 * Keeps the process-wide watermark dialog data and turns its settings into a run's watermark. Each
 * DoModal builds a fresh window over this object and runs it modally. RecreateFont keeps font_ and
 * settings.logFont describing the same font, and the copy functions carry the settings into a
 * WatermarkSettings.
 */
#include "forms/WatermarkDialog.h"

#include "forms/WatermarkDialogWindow.h"
#include "platform/ui/Services.h"

#include <cstring>

namespace kelvara {

WatermarkDialog g_watermarkDialog;

int WatermarkDialog::DoModal(QWidget* parent) {
    WatermarkDialogWindow window(*this, parent);
    return RunModal(window);
}

void WatermarkDialog::RecreateFont() {
    // A face in logFont means a chosen or loaded font; an empty face, as at start, falls back to
    // faceName at fontPointSize and fontWeight.
    if (settings.logFont.lfFaceName[0] != '\0') {
        font_ = Font::FromLogFont(settings.logFont);
    } else {
        font_ = CreatePointFontEx(fontPointSize, settings.faceName, fontWeight, false, false);
    }
    // Written back so saving and CopyWatermarkValues see the font actually made.
    settings.logFont = font_->LogFont();
}

Font CreatePointFontEx(int pointSize, const std::string& face, int weight, bool italic, bool underline) {
    LOGFONT description{};
    // Tenths of a point: 8 points gives lfHeight 80.
    description.lfHeight = pointSize * 10;
    description.lfWeight = weight;
    description.lfItalic = italic ? 1 : 0;
    description.lfUnderline = underline ? 1 : 0;
    description.lfCharSet = DEFAULT_CHARSET;
    // At most one byte less than the array is copied, so the zeroed last byte ends even a long
    // name.
    std::strncpy(description.lfFaceName, face.c_str(), sizeof description.lfFaceName - 1);
    return Font::FromPointLogFont(description);
}

void CopyWatermarkValues(WatermarkSettings& target, const WatermarkDialogSettings& source) {
    target.text = source.text;
    target.horizontal = source.horizontal;
    target.vertical = source.vertical;
    target.kind = source.kind;
    target.SetFont(source.logFont);
    target.opacity = source.opacity;
    target.transColor = source.transColor;
    target.fontColor = source.fontColor;
}

void CopyWatermarkFromDialog(WatermarkSettings& target, const WatermarkDialog& dialog) {
    // No picture of an earlier path may ride along with the new path.
    target.image.photo.FreeStorage();
    target.image.path = dialog.settings.imagePath;
    CopyWatermarkValues(target, dialog.settings);
}

}  // namespace kelvara
