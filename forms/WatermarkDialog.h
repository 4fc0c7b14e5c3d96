// The watermark settings of both interfaces and the dialog that edits them.
//
// g_watermarkDialog lives for the whole process as plain data: its settings are the live
// watermark settings that both interfaces load and save and that every run copies
// (CopyWatermarkFromDialog). The dialog's window is built anew for each opening (DoModal), so
// no widget outlives the application object.
#pragma once

#include "engine/JobRecord.h"
#include "forms/SettingsPersistence.h"
#include "platform/qt/Font.h"

#include <optional>

class QWidget;

namespace kelvara {

class WatermarkDialog {
public:
    WatermarkDialog() = default;

    // Runs the "Watermark Settings" dialog modally; every change reaches the settings at once.
    // The opener fills `job` first (the preview run's record, with an empty file list); the
    // sample goes to a temporary folder of the opening, never to the job's output folder.
    int DoModal(QWidget* parent);

    // The font in use: from logFont when it names a face, else an 8-point faceName of weight
    // 8 (fontPointSize, fontWeight); logFont then describes it.
    void RecreateFont();
    const std::optional<Font>& CurrentFont() const { return font_; }

    WatermarkDialogSettings settings;
    int fontPointSize = 8;
    int fontWeight = 8;
    JobRecord job;

private:
    std::optional<Font> font_;
};

extern WatermarkDialog g_watermarkDialog;

// A run's watermark from the dialog: the image's path (the run loads the picture itself, on
// its worker, so starting a run decodes nothing on the window's thread), the text, position
// and kind, the font made from its description, opacity and colours.
void CopyWatermarkFromDialog(WatermarkSettings& target, const WatermarkDialog& dialog);
// The same without the image: text, position, kind, the font from its description, opacity
// and colours.
void CopyWatermarkValues(WatermarkSettings& target, const WatermarkDialogSettings& source);

// A font of pointSize points (tenths in the description, as the point-font maker takes them).
Font CreatePointFontEx(int pointSize, const std::string& face, int weight, bool italic, bool underline);

}  // namespace kelvara
