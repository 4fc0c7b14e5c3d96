// The watermark dialog's refresh after a change of position or opacity, on a 6-megapixel
// sample in a pane of the dialog's opening size: the dialog's own refresh (sample scaled to
// the pane once, the watermark stamped at that scale) beside the whole-sample road (the
// watermark image reloaded, the full sample stamped and split, the pane scaling it down), for
// an image and a text watermark. Also the scaling a resize makes on the window's thread: the
// sample as kept (reduced to a 1920 x 1200 screen) fitted to the pane again.
//
// Then the dialog opened over a folder holding one photo (PHOTO, or a generated 12-megapixel
// JPEG), as a user opens it: how long until the preview shows, and the longest pause of the
// window's event loop meanwhile; the same for the photo named as the watermark image; the
// event loop's longest pause with nothing running for as long, the machine's own; and what the
// workers do with the photo (decoded, kept at the screen's size, fitted to the pane).
#include "tools/bench/WatermarkBench.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "controls/ImageView.h"
#include "engine/Watermark.h"
#include "forms/WatermarkDialog.h"
#include "forms/WatermarkDialogWindow.h"
#include "forms/WatermarkPictureLoader.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/qt/QtText.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tools/bench/BenchSetup.h"
#include "tools/bench/UiStall.h"

namespace kelvara::bench {
namespace {

constexpr int kSampleWidth = 3000;
constexpr int kSampleHeight = 2000;
constexpr int kRepeats = 15;
constexpr PictureSize kScreen{1920, 1200};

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
    auto kept = std::make_unique<PreparedPicture>();
    kept->fullWidth = sample.photo.Width();
    if (!ReduceToFit(sample, kScreen, kept->kept)) kept->kept.CopyFrom(sample);
    window.PreviewPixels().TakeSample(std::move(kept));
    // One pixel narrower every other time, so each fit scales again.
    Print("refit kept sample on resize", Measure([&](int step) {
              window.PreviewPixels().FitTo(pane.width() - step % 2, pane.height());
          }));
    window.PreviewPixels().FitTo(pane.width(), pane.height());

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

constexpr int kOpenings = 3;

// A 4000 x 3000 photo-like JPEG, for a run without PHOTO.
bool WriteGeneratedPhoto(const std::string& path) {
    QImage picture(4000, 3000, QImage::Format_RGB32);
    std::uint32_t state = 7;
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = static_cast<int>(state >> 27);
            row[x] = qRgb(x * 220 / picture.width() + grain, y * 220 / picture.height() + grain, 60 + grain);
        }
    }
    RasterImage photo(ImageFormat::Jpeg);
    photo.SetCompressionQuality(90);
    return FromQImage(picture, photo) && photo.SaveFile(path.c_str(), ImageFormat::Jpeg);
}

struct Opening {
    double readyMs = 0;
    double longestPauseMs = 0;
};

// Runs `start` under a heartbeat and waits until `ready` holds.
Opening TimeUntil(const std::function<void()>& start, const std::function<bool()>& ready) {
    Opening figures;
    const auto begin = Clock::now();
    figures.longestPauseMs = LongestPauseMs(start, ready);
    figures.readyMs = MillisecondsSince(begin);
    return figures;
}

void PrintOpening(const char* name, const Opening& figures) {
    std::printf("%-34s ready %7.1f ms  longest pause %6.1f ms\n", name, figures.readyMs, figures.longestPauseMs);
}

// The dialog over a folder holding a copy of the photo: the sample is that photo at full size
// (percent 100), then the photo becomes the watermark image, as if typed into the box.
bool MeasureOpenings(const std::string& photo, const std::string& scratch, PictureSize openingPane) {
    for (const auto& [name, request] :
         {std::pair{"worker: decode, keep, fit sample", PictureRequest{photo, kScreen, openingPane}},
          std::pair{"worker: decode watermark image", PictureRequest{photo, PictureSize{}, PictureSize{1920, 72}}}}) {
        Print(name, Measure([&](int) { PreparePicture(request, std::stop_token()); }));
    }

    const std::string input = scratch + "/photos";
    QDir().mkpath(ToQString(input));
    if (!QFile::copy(ToQString(photo), ToQString(input + "/photo.jpg"))) return false;
    std::printf("opening over %s\n", photo.c_str());
    double workMs = 0;
    for (int i = 0; i < kOpenings; ++i) {
        WatermarkDialog data;
        data.settings.kind = WatermarkKind::Image;
        data.job.inputDirectory = input;
        data.job.percent = 100;
        data.job.quality = 90;
        std::unique_ptr<WatermarkDialogWindow> window;
        const Opening opened = TimeUntil(
            [&] {
                window = std::make_unique<WatermarkDialogWindow>(data, nullptr);
                window->show();
            },
            [&] { return window && window->PreviewPane()->Display().photo.HasPixels(); });
        PrintOpening("sample shown", opened);
        auto* path = FindControlAs<QLineEdit>(window.get(), watermark_ids::kImagePath);
        const Opening marked = TimeUntil(
            [&] {
                path->setText(ToQString(photo));
                window->RefreshWatermarkPreview();
            },
            [&] { return window->MarkPane()->Source().path == photo && window->MarkPane()->Source().photo.HasPixels(); });
        PrintOpening("photo as watermark image shown", marked);
        workMs += opened.readyMs + marked.readyMs;
    }
    const auto idleStart = Clock::now();
    const double idleMs = LongestPauseMs([] {}, [&] { return MillisecondsSince(idleStart) >= workMs / kOpenings; });
    std::printf("%-34s longest pause %6.1f ms\n", "idle event loop", idleMs);
    return true;
}

}  // namespace

int RunWatermarkBench(int argc, char** argv) {
    const std::unique_ptr<QApplication> application = BenchApplication();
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
    // The queued preview start finds no picture; the watermark image arrives from its worker.
    QCoreApplication::processEvents();
    while (window.MarkLoader().Busy()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ImageView& pane = *window.PreviewPane();
    const PictureSize openingPane{pane.width(), pane.height()};
    // The opening size, then a maximised dialog on a large screen.
    for (const QSize size : {window.size(), QSize(1900, 1150)}) {
        window.resize(size);
        QCoreApplication::processEvents();
        MeasurePane(window, data, sample, pane);
    }
    window.hide();

    std::string photo = argc > 0 ? argv[0] : "";
    if (photo.empty()) {
        photo = FromQString(folder.path()) + "/generated.jpg";
        if (!WriteGeneratedPhoto(photo)) return 1;
    }
    if (!MeasureOpenings(photo, FromQString(folder.path()), openingPane)) {
        std::fprintf(stderr, "cannot copy %s\n", photo.c_str());
        return 1;
    }
    return 0;
}

}  // namespace kelvara::bench
