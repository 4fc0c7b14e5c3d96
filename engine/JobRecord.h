// JobRecord: everything one batch run needs, and WatermarkSettings, its watermark part.
//
// Each host (the Explorer-mode form, the Dialog-mode window, the watermark dialog) keeps one
// record by value and refills it before every run. A run never works on the host's record:
// the host hands the worker a copy made on its own thread (StartBatchThread), so it may refill
// its record at once.
#pragma once

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>

#include "engine/BatchMessages.h"
#include "engine/EffectNumber.h"
#include "engine/PhotoRecord.h"
#include "platform/Text.h"
#include "platform/WinTypes.h"
#include "platform/qt/Font.h"
#include "platform/qt/Channel.h"

namespace kelvara {

// The values are stored in the settings and index the forms' radio groups.
enum class ResizeAction : int {
    Percent = 0,      // both sides times percent / 100; exactly 100 leaves the image alone
    Height = 1,       // the height becomes `height`, the width in proportion
    ShorterSide = 2,  // the shorter side becomes `heightWidth`; a square takes it as its height
};

// The JPEG quality a run writes for the one asked: below 1 as 1, above 100 as 100.
constexpr int UsedJpegQuality(int quality) { return std::clamp(quality, 1, 100); }

enum class WatermarkKind : int {
    Image = 0,  // the watermark image, its pixels of the key colour left out
    Text = 1,   // the text, with its tags, in the font and text colour
};

// Horizontal positions: 0 "Left", 1 "Center", 2 "Right"; vertical: 0 "Top", 1 "Center",
// 2 "Bottom".
class WatermarkSettings {
public:
    WatermarkSettings() = default;
    virtual ~WatermarkSettings() = default;
    // A full copy, the image's pixels included.
    WatermarkSettings(const WatermarkSettings& other);
    WatermarkSettings& operator=(const WatermarkSettings& other);

    // Takes the other settings, but loads the watermark image again from its path (an empty
    // path keeps this image as it was), so a file changed since the other loaded it is seen
    // as it is now. This is how a run takes its watermark.
    void CopyWatermarkSettings(const WatermarkSettings& other);

    // Sets the text's font from its stored description.
    void SetFont(const LOGFONT& logFont) { font = Font::FromLogFont(logFont); }

    PhotoRecord image;  // image watermark: `photo` is the picture, `path` its file
    std::string text;   // text watermark, with the watermark tags
    int horizontal = 0;
    int vertical = 0;
    WatermarkKind kind = WatermarkKind::Image;  // any other value draws no watermark
    std::optional<Font> font;                   // none until one is set
    int opacity = 100;                          // percent, 0..100
    COLORREF transColor = 0;                    // the watermark image's transparent key colour
    COLORREF fontColor = 0;                     // the text's colour

private:
    void CopyPlainValues(const WatermarkSettings& other);
};

class JobRecord {
public:
    JobRecord() = default;
    virtual ~JobRecord() = default;
    JobRecord(const JobRecord&) = default;
    JobRecord& operator=(const JobRecord&) = default;

    WatermarkSettings watermark;
    // Full paths of the images, in order; empty means every file of inputDirectory (not of
    // its subfolders), in the order the folder listing gives them.
    StringList files;
    WindowHandle notifyWindow = kNoWindow;  // receives the run's messages
    // Test sample: the run ends after the first image written, without its thumbnail, and
    // its end message carries the sample's path and size.
    bool sample = false;
    std::string inputDirectory;
    std::string outputDirectory;  // created at the start when not empty; empty writes nothing
    std::string thumbDirectory;   // created at the start when not empty; empty: no thumbnails
    double percent = 0.0;         // not above 0 (or not a number) means 25
    int fast = 0;                 // 0 smooth resampling, anything else nearest pixel
    int thumbSize = 0;            // width and height the thumbnail must fit in
    int quality = 75;             // JPEG quality, written as UsedJpegQuality
    std::string thumbType;        // containing "Bitmap": .bmp thumbnails; otherwise JPEG
    int height = 0;               // target height of ResizeAction::Height; not above 0 means 100
    int heightWidth = 0;          // shorter side of ResizeAction::ShorterSide; not above 0 means 100
    ResizeAction action = ResizeAction::Percent;  // any other value: no resize
    int useWatermark = 0;
    int useRename = 0;     // with a non-empty `rename`: base + five-digit number + extension
    std::string rename;
    EffectNumber fx = EffectNumber::None;
    // The host's test-sample flag, cleared when the run starts so the host's next run is an
    // ordinary one; null when the host has none. It must outlive the run.
    std::atomic<bool>* sampleFlag = nullptr;
    // The run state this run reports to and takes stop requests from; the forms' by default.
    // It must outlive the run.
    BatchRunState* runState = &g_batchRunState;
    // Threads the run's files are shared among; 0: the machine's cores, at most 8. A test
    // sample runs on one.
    int threads = 0;
    // Bytes the files in flight may hold at once, by the run's estimate: a file starts only
    // when it fits beside them (one that alone passes the budget runs alone).
    std::int64_t memoryBudget = kDefaultBatchMemoryBudget;
};

}  // namespace kelvara
