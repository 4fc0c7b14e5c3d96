// The watermark dialog's refresh after a change of position or opacity, on a 6-megapixel
// sample in a pane of the dialog's opening size: the dialog's own refresh (sample scaled to
// the pane once, the watermark stamped at that scale) beside the whole-sample road (the
// watermark image reloaded, the full sample stamped and split, the pane scaling it down), for
// an image and a text watermark. Also the one-off scaling when a sample arrives or the pane
// is resized.
#include "tools/bench/WatermarkBench.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "controls/ImageView.h"
#include "engine/Watermark.h"
#include "forms/WatermarkDialog.h"
#include "forms/WatermarkDialogWindow.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/qt/QtText.h"
#include "platform/ui/FakeServices.h"

namespace kelvara::bench {
namespace {

constexpr int kSampleWidth = 3000;
constexpr int kSampleHeight = 2000;
constexpr int kRepeats = 15;

// Smooth colour with fine detail, as a photo has.
QImage GeneratedSample() {
    QImage picture(kSampleWidth, kSampleHeight, QImage::Format_RGB32);
    std::uint32_t state = 2024;
    for (int y = 0; y < kSampleHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kSampleWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = static_cast<int>(state >> 28);
            row[x] = qRgb(x * 200 / kSampleWidth + grain, y * 200 / kSampleHeight + grain, 90 + grain);
        }
    }
    return picture;
}

QImage KeyedMark() {
    QImage mark(600, 300, QImage::Format_RGB32);
    mark.fill(qRgb(255, 0, 255));
    for (int y = 40; y < 260; ++y) {
        for (int x = 40; x < 560; ++x) mark.setPixel(x, y, qRgb(240, 240, 240));
    }
    return mark;
}

struct Figures {
    double best = 0;
    double median = 0;
};

// Each repeat first changes the position or the opacity, as the user does.
Figures Measure(const std::function<void(int)>& work) {
    std::vector<double> times;
    for (int i = 0; i < kRepeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work(i);
        const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - start;
        times.push_back(elapsed.count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

void Print(const char* name, const Figures& figures) {
    std::printf("%-34s best %7.1f ms  median %7.1f ms\n", name, figures.best, figures.median);
}

void ChangeSomething(WatermarkDialogSettings& settings, int step) {
    settings.horizontal = step % 3;
    settings.opacity = 40 + (step * 7) % 60;
}

void MeasurePane(WatermarkDialogWindow& window, WatermarkDialog& data, const PhotoRecord& sample, ImageView& pane) {
    std::printf("sample %dx%d, preview pane %dx%d\n", kSampleWidth, kSampleHeight, pane.width(), pane.height());
    Print("scale sample to pane (once)", Measure([&](int) {
              window.PreviewPixels().SetSample(sample);
              window.PreviewPixels().FitTo(pane.width(), pane.height());
          }));

    for (const WatermarkKind kind : {WatermarkKind::Image, WatermarkKind::Text}) {
        const bool image = kind == WatermarkKind::Image;
        data.settings.kind = kind;
        window.UpdateKindControls();
        Print(image ? "refresh, image mark" : "refresh, text mark", Measure([&](int step) {
                  ChangeSomething(data.settings, step);
                  window.RefreshWatermarkPreview();
              }));
        // What every refresh cost before: reload, stamp and split the full sample, then the
        // pane's own scaling of it.
        ImageView scratch;
        scratch.resize(pane.size());
        Print(image ? "whole-sample road, image mark" : "whole-sample road, text mark", Measure([&](int step) {
                  ChangeSomething(data.settings, step);
                  WatermarkSettings settings;
                  CopyWatermarkFromDialog(settings, data);
                  settings.image.LoadFromPath(data.settings.imagePath);
                  PhotoRecord preview;
                  ApplyWatermark(sample, preview, settings);
                  preview.SplitChannels();
                  scratch.SetImage(preview);
              }));
    }
}

}  // namespace

int RunWatermarkBench(int, char**) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc = 1;
    char name[] = "kelvara-bench";
    char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    FakeServices services;

    QTemporaryDir folder;
    const std::string markPath = FromQString(folder.path()) + "/mark.bmp";
    {
        RasterImage mark(ImageFormat::Bmp);
        if (!FromQImage(KeyedMark(), mark) || !mark.SaveFile(markPath.c_str(), ImageFormat::Bmp)) return 1;
    }
    PhotoRecord sample;
    if (!FromQImage(GeneratedSample(), sample.photo)) return 1;
    sample.path = "sample.jpg";

    WatermarkDialog data;
    data.settings.imagePath = markPath;
    data.settings.text = "<c> Kelvara <year>";
    data.settings.logFont = CreatePointFontEx(72, "Arial", 700, false, false).LogFont();
    data.job.inputDirectory = FromQString(folder.path()) + "/none";

    WatermarkDialogWindow window(data, nullptr);
    window.show();
    QCoreApplication::processEvents();  // the queued preview start finds no picture
    ImageView& pane = *window.PreviewPane();
    // The opening size, then a maximised dialog on a large screen.
    for (const QSize size : {window.size(), QSize(1900, 1150)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        MeasurePane(window, data, sample, pane);
    }
    return 0;
}

}  // namespace kelvara::bench
