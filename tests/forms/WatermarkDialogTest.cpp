#include "forms/WatermarkDialog.h"
#include "forms/WatermarkDialogWindow.h"
#include "forms/WatermarkPreview.h"

#include "controls/FakeHtmlView.h"
#include "controls/ImageView.h"
#include "controls/ResultsDialog.h"
#include "engine/BatchMessages.h"
#include "platform/qt/Channel.h"
#include "engine/Watermark.h"
#include "imaging/draw/ImageBridge.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WorkerThreads.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <stop_token>

namespace kelvara {
namespace {

using namespace watermark_ids;
namespace fs = std::filesystem;

// A picture with detail everywhere, so any watermark shows in its pixels.
QImage Gradient(int width, int height) {
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, 128));
    }
    return picture;
}

void WritePicture(const std::string& path, const QImage& picture, ImageFormat format) {
    RasterImage image(format);
    ASSERT_TRUE(FromQImage(picture, image));
    if (format == ImageFormat::Jpeg) image.SetCompressionQuality(90);
    ASSERT_TRUE(image.SaveFile(path.c_str(), format));
}

// A red block with a key-coloured border: the border must never show.
QImage KeyedMark(int width, int height) {
    QImage mark(width, height, QImage::Format_RGB32);
    mark.fill(qRgb(255, 0, 255));
    for (int y = height / 4; y < height - height / 4; ++y) {
        for (int x = width / 4; x < width - width / 4; ++x) mark.setPixel(x, y, qRgb(220, 20, 20));
    }
    return mark;
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        contents[entry.path().string()] = entry.is_regular_file() ? test::ReadFile(entry.path().string()) : "<dir>";
    }
    return contents;
}

constexpr int kTimeoutMs = 60000;

// Every decode the window asked for has arrived, waited for through the event loop.
bool DecodesArrived(WatermarkDialogWindow& window) {
    return QTest::qWaitFor([&] { return !window.SampleLoader().Busy() && !window.MarkLoader().Busy(); }, kTimeoutMs);
}

// The queued start, the whole preview run and its reports, then the decodes they started.
bool FinishPreviewRun(WatermarkDialogWindow& window) {
    QCoreApplication::processEvents();
    ProgramWorkers().JoinAll();
    QCoreApplication::processEvents();
    return DecodesArrived(window);
}

// Holds a loader's decodes on their worker until the test lets them through, so a test makes
// a result late without a clock.
class DecodeGate {
public:
    static WatermarkPictureLoader::DecodeHook HookOf(const std::shared_ptr<DecodeGate>& gate) {
        return [gate](const std::string& path) { gate->Pass(path); };
    }
    // Lets `count` more decodes through.
    void Allow(int count) {
        const std::lock_guard lock(mutex_);
        allowed_ += count;
        changed_.notify_all();
    }
    // Lets every decode through, now and later.
    void Open() { Allow(1 << 20); }
    StringList Entered() const {
        const std::lock_guard lock(mutex_);
        return entered_;
    }
    // Until `count` decodes have reached the gate, through the event loop.
    bool WaitForEntered(std::size_t count) const {
        return QTest::qWaitFor([&] { return Entered().size() >= count; }, kTimeoutMs);
    }

private:
    void Pass(const std::string& path) {
        std::unique_lock lock(mutex_);
        entered_.push_back(path);
        changed_.wait(lock, [this] { return allowed_ > 0; });
        --allowed_;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    StringList entered_;
};

QImage PaneImage(const WatermarkDialogWindow& window) { return ToQImage(window.PreviewPane()->Display().photo); }

class WatermarkDialogTest : public ::testing::Test {
protected:
    WatermarkDialogTest() {
        fs::create_directories(input_);
        fs::create_directories(output_);
        WritePicture(input_ + "/photo.jpg", Gradient(600, 400), ImageFormat::Jpeg);
        WritePicture(folder_ / "mark.bmp", KeyedMark(80, 60), ImageFormat::Bmp);
        data_.job.inputDirectory = input_;
        data_.job.outputDirectory = output_;
        data_.settings.imagePath = folder_ / "mark.bmp";
    }
    // A test that stops half-way leaves no decode held.
    ~WatermarkDialogTest() override { gate_->Open(); }

    std::unique_ptr<WatermarkDialogWindow> Open() {
        auto window = std::make_unique<WatermarkDialogWindow>(data_, nullptr);
        window->show();
        return window;
    }

    FakeServices services_;
    test::TempDir folder_;
    std::string input_ = folder_ / "in";
    std::string output_ = folder_ / "in/out";
    WatermarkDialog data_;
    std::shared_ptr<DecodeGate> gate_ = std::make_shared<DecodeGate>();
};

TEST_F(WatermarkDialogTest, PreviewBesideAMainRunLeavesItsFolderAndStateAlone) {
    // A main run under way, and a watermarked photo of an earlier run under the sample's name.
    test::WriteFile(output_ + "/photo.jpg", "an earlier run's watermarked photo");
    g_batchRunState.running = true;
    g_batchRunState.progress = 42;
    const auto before = FolderContents(output_);

    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    const std::string sampleFolder = window->PreviewJob()->outputDirectory;
    EXPECT_NE(sampleFolder.rfind(output_, 0), 0u);
    EXPECT_NE(window->PreviewJob()->runState, &g_batchRunState);
    ASSERT_TRUE(window->PreviewPane()->Display().photo.HasPixels());
    EXPECT_TRUE(services_.messageBoxes.shown.empty());

    // A position change moves the watermark at once.
    const QImage left = PaneImage(*window);
    auto* horizontal = FindControlAs<QComboBox>(window.get(), kHorizontal);
    horizontal->setCurrentIndex(2);
    emit horizontal->activated(2);
    EXPECT_EQ(data_.settings.horizontal, 2);
    const QImage right = PaneImage(*window);
    EXPECT_EQ(left.size(), right.size());
    EXPECT_NE(left, right);

    window.reset();
    ProgramWorkers().JoinAll();
    EXPECT_FALSE(fs::exists(sampleFolder));
    EXPECT_EQ(FolderContents(output_), before);
    EXPECT_TRUE(g_batchRunState.running);
    EXPECT_EQ(g_batchRunState.progress, 42);
    EXPECT_FALSE(g_batchRunState.cancel);
    g_batchRunState.running = false;
    g_batchRunState.progress = 0;
}

TEST_F(WatermarkDialogTest, PreviewWithoutOutputFolderStillShowsTheSample) {
    fs::remove_all(output_);
    data_.job.outputDirectory.clear();
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    EXPECT_TRUE(window->PreviewPane()->Display().photo.HasPixels());
    EXPECT_FALSE(fs::exists(output_));
}

TEST_F(WatermarkDialogTest, EmptyFolderSaysNoTestImage) {
    fs::remove(input_ + "/photo.jpg");
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    ASSERT_EQ(services_.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services_.messageBoxes.shown[0].text, "No test image found. Please select a directory with images.");
    EXPECT_FALSE(window->PreviewPane()->Display().photo.HasPixels());
}

// A folder that starts with several unreadable files used to open one box per file before the
// preview: now the good file becomes the sample and one box names them all once it is shown.
TEST_F(WatermarkDialogTest, FilesThatFailAreNamedInOneBoxAfterTheSampleShows) {
    fs::rename(input_ + "/photo.jpg", input_ + "/d.jpg");
    test::WriteFile(input_ + "/a.jpg", "not a picture");
    test::WriteFile(input_ + "/b.jpg", "");
    test::WriteFile(input_ + "/c.png", "no picture either");
    WatermarkDialogWindow* opened = nullptr;
    bool previewBeforeTheBox = false;
    services_.messageBoxes.onShow = [&](const FakeMessageBoxes::Shown&) {
        previewBeforeTheBox = opened != nullptr && opened->PreviewPane()->Display().photo.HasPixels();
    };
    auto window = Open();
    opened = window.get();
    ASSERT_TRUE(FinishPreviewRun(*window));
    EXPECT_TRUE(window->PreviewPane()->Display().photo.HasPixels());
    EXPECT_TRUE(previewBeforeTheBox);
    ASSERT_EQ(services_.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services_.messageBoxes.shown[0].text,
              std::string("3 files have a problem:\na.jpg\nb.jpg\nc.png\n\n") + kFileProblemCauses);
}

TEST_F(WatermarkDialogTest, AFolderOfUnreadableFilesEndsInOneBoxWithoutASample) {
    fs::remove(input_ + "/photo.jpg");
    test::WriteFile(input_ + "/a.jpg", "not a picture");
    test::WriteFile(input_ + "/b.jpg", "");
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    EXPECT_FALSE(window->PreviewPane()->Display().photo.HasPixels());
    ASSERT_EQ(services_.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services_.messageBoxes.shown[0].text, std::string("2 files have a problem:\na.jpg\nb.jpg\n\n") +
                                                        kFileProblemCauses + "\n\n" + kNoTestImageText);
}

TEST_F(WatermarkDialogTest, LateFinishOfAnEarlierOpeningIsIgnored) {
    auto first = Open();
    const WindowHandle earlier = first->MessageHandle();
    first.reset();
    auto second = Open();
    ASSERT_TRUE(FinishPreviewRun(*second));
    ASSERT_TRUE(second->PreviewPane()->Display().photo.HasPixels());
    const QImage shown = PaneImage(*second);

    // The earlier opening's run ends now, with no sample: its box must not appear here.
    EXPECT_FALSE(Post(earlier, WM_BATCH_FINISHED{BatchOutcome{}, SampleResult{}}));
    QCoreApplication::processEvents();
    EXPECT_TRUE(services_.messageBoxes.shown.empty());
    EXPECT_EQ(PaneImage(*second), shown);
    EXPECT_NE(second->MessageHandle(), earlier);
}

TEST_F(WatermarkDialogTest, OpeningClearsTheSampleOfTheLastOpening) {
    {
        auto first = Open();
        ASSERT_TRUE(FinishPreviewRun(*first));
        ASSERT_TRUE(first->PreviewPane()->Display().photo.HasPixels());
    }
    fs::remove(input_ + "/photo.jpg");
    auto second = Open();
    EXPECT_FALSE(second->PreviewPane()->Display().photo.HasPixels());
    ASSERT_TRUE(FinishPreviewRun(*second));
    EXPECT_FALSE(second->PreviewPane()->Display().photo.HasPixels());
}

// A sample decode overtaken by a later sample's finishes unseen: the preview keeps what it
// showed until the later one arrives.
TEST_F(WatermarkDialogTest, AnOvertakenSampleIsDroppedAndTheLatestShows) {
    WritePicture(folder_ / "square.png", Gradient(300, 300), ImageFormat::Png);
    WritePicture(folder_ / "tall.png", Gradient(150, 300), ImageFormat::Png);
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    const QImage photo = PaneImage(*window);
    ASSERT_GT(photo.width(), photo.height());
    window->SampleLoader().SetDecodeHook(DecodeGate::HookOf(gate_));
    const auto finish = [&](const std::string& sample) {
        ASSERT_TRUE(Post(window->MessageHandle(), WM_BATCH_FINISHED{BatchOutcome{}, SampleResult{sample, ""}}));
        QCoreApplication::processEvents();
    };

    finish(folder_ / "square.png");
    ASSERT_TRUE(gate_->WaitForEntered(1));
    finish(folder_ / "tall.png");
    gate_->Allow(1);
    ASSERT_TRUE(gate_->WaitForEntered(2));  // the square came back, and the tall one began
    EXPECT_EQ(PaneImage(*window), photo);
    gate_->Allow(1);
    ASSERT_TRUE(DecodesArrived(*window));
    const QImage tall = PaneImage(*window);
    EXPECT_EQ(tall.height(), 2 * tall.width());
    EXPECT_TRUE(services_.messageBoxes.shown.empty());
}

// Closing asks the decode to stop and goes at once: it would never return if it waited for
// the decode held here. The decode then ends into the void.
TEST_F(WatermarkDialogTest, ClosingDoesNotWaitForADecode) {
    auto window = Open();
    window->SampleLoader().SetDecodeHook(DecodeGate::HookOf(gate_));
    ASSERT_TRUE(gate_->WaitForEntered(1));
    const WindowHandle handle = window->MessageHandle();
    window.reset();
    EXPECT_FALSE(IsWindow(handle));
    gate_->Open();
    ProgramWorkers().JoinAll();
    QCoreApplication::processEvents();
    EXPECT_TRUE(services_.messageBoxes.shown.empty());
}

// A path typed key by key: the decode in hand finishes unseen, the keys after it start no
// decode of their own, only the last path is decoded, and the old mark stays until it arrives.
TEST_F(WatermarkDialogTest, TypedPathDecodesOnlyTheLatestAndKeepsTheOldMarkMeanwhile) {
    WritePicture(folder_ / "a.png", KeyedMark(40, 40), ImageFormat::Png);
    WritePicture(folder_ / "b.png", KeyedMark(50, 20), ImageFormat::Png);
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    ASSERT_EQ(window->MarkPane()->Source().photo.Width(), 80);
    const QImage stampedWithOld = PaneImage(*window);
    window->MarkLoader().SetDecodeHook(DecodeGate::HookOf(gate_));

    auto* path = FindControlAs<QLineEdit>(window.get(), kImagePath);
    path->setText(ToQString(folder_ / "a.png"));
    window->RefreshWatermarkPreview();
    ASSERT_TRUE(gate_->WaitForEntered(1));
    const std::string typed = folder_ / "b.png";
    for (std::size_t length = 1; length <= typed.size(); ++length) {
        path->setText(ToQString(typed.substr(0, length)));
        window->RefreshWatermarkPreview();
    }
    EXPECT_EQ(data_.settings.imagePath, typed);
    EXPECT_EQ(window->MarkPane()->Source().path, folder_ / "mark.bmp");
    EXPECT_EQ(PaneImage(*window), stampedWithOld);

    gate_->Allow(1);
    ASSERT_TRUE(gate_->WaitForEntered(2));  // a.png came back, and b.png began
    EXPECT_EQ(window->MarkPane()->Source().path, folder_ / "mark.bmp");
    gate_->Allow(1);
    ASSERT_TRUE(DecodesArrived(*window));
    EXPECT_EQ(gate_->Entered(), (StringList{folder_ / "a.png", typed}));
    EXPECT_EQ(window->MarkPane()->Source().path, typed);
    EXPECT_EQ(window->MarkPane()->Source().photo.Width(), 50);
    EXPECT_NE(PaneImage(*window), stampedWithOld);
}

// Whatever the path names, the window goes on; the mark is empty once the decode says so.
TEST_F(WatermarkDialogTest, AMarkThatIsNoPictureLeavesTheWindowFree) {
    ASSERT_EQ(::mkfifo((folder_ / "pipe.png").c_str(), 0600), 0);
    test::WriteFile(folder_ / "notes.png", "not a picture");
    fs::create_directories(folder_ / "folder.png");
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    auto* path = FindControlAs<QLineEdit>(window.get(), kImagePath);
    for (const char* name : {"pipe.png", "notes.png", "folder.png", "missing.png"}) {
        path->setText(ToQString(folder_ / "mark.bmp"));
        window->RefreshWatermarkPreview();
        ASSERT_TRUE(DecodesArrived(*window)) << name;
        ASSERT_TRUE(window->MarkPane()->Source().photo.HasPixels()) << name;
        const QImage stamped = PaneImage(*window);

        path->setText(ToQString(folder_ / name));
        window->RefreshWatermarkPreview();
        ASSERT_TRUE(DecodesArrived(*window)) << name;
        EXPECT_FALSE(window->MarkPane()->Source().photo.HasPixels()) << name;
        EXPECT_TRUE(window->PreviewPane()->Display().photo.HasPixels()) << name;
        EXPECT_NE(PaneImage(*window), stamped) << name;
    }
}

TEST_F(WatermarkDialogTest, KindMakesTheOtherKindsFieldReadOnly) {
    struct Case {
        int radio;
        WatermarkKind kind;
        bool pathReadOnly;
        bool textReadOnly;
    };
    for (const Case& c : {Case{kKindText, WatermarkKind::Text, true, false},
                          Case{kKindImage, WatermarkKind::Image, false, true}}) {
        auto window = Open();
        FindControlAs<QRadioButton>(window.get(), c.radio)->click();
        EXPECT_EQ(data_.settings.kind, c.kind);
        EXPECT_EQ(FindControlAs<QLineEdit>(window.get(), kImagePath)->isReadOnly(), c.pathReadOnly);
        EXPECT_EQ(FindControlAs<QPlainTextEdit>(window.get(), kText)->isReadOnly(), c.textReadOnly);
    }
}

TEST_F(WatermarkDialogTest, StoredFontDescriptionWinsOverFaceName) {
    data_.settings.faceName = "Arial";
    std::strcpy(data_.settings.logFont.lfFaceName, "Times New Roman");
    data_.settings.logFont.lfHeight = -30;
    auto window = Open();
    ASSERT_TRUE(data_.CurrentFont().has_value());
    EXPECT_STREQ(data_.CurrentFont()->LogFont().lfFaceName, "Times New Roman");
    EXPECT_EQ(data_.CurrentFont()->PixelSize(), 30);
    EXPECT_STREQ(data_.settings.logFont.lfFaceName, "Times New Roman");

    // Without a description: 8 points of faceName, weight 8.
    WatermarkDialog fresh;
    fresh.settings.faceName = "Arial";
    fresh.RecreateFont();
    EXPECT_STREQ(fresh.settings.logFont.lfFaceName, "Arial");
    EXPECT_EQ(fresh.settings.logFont.lfWeight, 8);
    EXPECT_EQ(fresh.CurrentFont()->PixelSize(), 11);
}

TEST_F(WatermarkDialogTest, EscapeKeepsEveryChange) {
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    FindControlAs<QRadioButton>(window.get(), kKindText)->click();
    auto* vertical = FindControlAs<QComboBox>(window.get(), kVertical);
    vertical->setCurrentIndex(2);
    emit vertical->activated(2);
    // Keys move the slider without a release of its thumb: the change applies at once.
    auto* slider = FindControlAs<QSlider>(window.get(), kOpacitySlider);
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_PageDown);
    const int opacity = slider->value();
    EXPECT_LT(opacity, 100);
    EXPECT_EQ(data_.settings.opacity, opacity);
    EXPECT_EQ(WindowText(FindControl(window.get(), kOpacityText)), std::to_string(opacity));
    // Typed, and still in the box when Escape is pressed.
    auto* text = FindControlAs<QPlainTextEdit>(window.get(), kText);
    text->setFocus();
    QTest::keyClicks(text, "<c> Kelvara");

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(window->result(), QDialog::Rejected);
    EXPECT_EQ(data_.settings.kind, WatermarkKind::Text);
    EXPECT_EQ(data_.settings.vertical, 2);
    EXPECT_EQ(data_.settings.opacity, opacity);
    EXPECT_EQ(data_.settings.text, "<c> Kelvara");
}

TEST_F(WatermarkDialogTest, TextTakesEffectWhenItLosesTheFocus) {
    data_.settings.kind = WatermarkKind::Text;
    data_.settings.vertical = 1;
    data_.settings.horizontal = 1;
    auto window = Open();
    ASSERT_TRUE(FinishPreviewRun(*window));
    const QImage plain = PaneImage(*window);
    auto* text = FindControlAs<QPlainTextEdit>(window.get(), kText);
    text->setFocus();
    QTest::keyClicks(text, "WWWWWW");
    EXPECT_EQ(PaneImage(*window), plain);
    FindControl(window.get(), kOpacitySlider)->setFocus();
    EXPECT_EQ(data_.settings.text, "WWWWWW");
    EXPECT_NE(PaneImage(*window), plain);
}

TEST_F(WatermarkDialogTest, PickersChangeTheLiveSettings) {
    auto window = Open();
    services_.pickers.colorAnswer = MakeColorRef(1, 2, 3);
    FindControlAs<QPushButton>(window.get(), kColorButton)->click();
    EXPECT_EQ(data_.settings.transColor, MakeColorRef(1, 2, 3));

    FontAndColor font;
    std::strcpy(font.font.lfFaceName, "Courier New");
    font.font.lfHeight = -24;
    font.color = MakeColorRef(10, 20, 30);
    services_.pickers.fontAnswer = font;
    FindControlAs<QPushButton>(window.get(), kFontButton)->click();
    EXPECT_EQ(data_.settings.faceName, "Courier New");
    EXPECT_EQ(data_.settings.fontColor, MakeColorRef(10, 20, 30));
    EXPECT_EQ(data_.settings.logFont.lfHeight, -24);
    EXPECT_EQ(WindowText(FindControl(window.get(), kFontName)), "Courier New");

    WritePicture(folder_ / "other.png", KeyedMark(30, 30), ImageFormat::Png);
    services_.pickers.filesAnswer = {folder_ / "other.png"};
    FindControlAs<QPushButton>(window.get(), kBrowse)->click();
    EXPECT_EQ(data_.settings.imagePath, folder_ / "other.png");
    EXPECT_EQ(WindowText(FindControl(window.get(), kImagePath)), folder_ / "other.png");
    ASSERT_TRUE(DecodesArrived(*window));
    EXPECT_EQ(window->MarkPane()->Source().photo.Width(), 30);

    // A cancelled choice changes nothing.
    services_.pickers.filesAnswer.clear();
    services_.pickers.colorAnswer.reset();
    FindControlAs<QPushButton>(window.get(), kBrowse)->click();
    FindControlAs<QPushButton>(window.get(), kColorButton)->click();
    EXPECT_EQ(data_.settings.imagePath, folder_ / "other.png");
    EXPECT_EQ(data_.settings.transColor, MakeColorRef(1, 2, 3));
}

// The help opened behind the main window before, and the dialog could be closed under it.
TEST_F(WatermarkDialogTest, HelpShowsTheTagPageAboveTheDialogAndEscapeClosesIt) {
    FakeHtmlViews views;
    std::string html;
    const QWidget* parent = nullptr;
    bool visibleAfterEscape = true;
    services_.modal.script = [&](QDialog& dialog) {
        html = static_cast<ResultsDialog&>(dialog).Html();
        parent = dialog.parentWidget();
        EXPECT_TRUE(dialog.isWindow());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        visibleAfterEscape = dialog.isVisible();
    };
    auto window = Open();
    FindControlAs<QPushButton>(window.get(), kHelp)->click();
    ASSERT_EQ(services_.modal.titles.size(), 1u);
    EXPECT_EQ(parent, window.get());
    EXPECT_FALSE(visibleAfterEscape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_NE(html.find("<title>Watermark Text</title>"), std::string::npos);
    for (const char* tag : {"&lt;c&gt;", "&lt;eudate&gt;", "&lt;time24&gt;", "&lt;day&gt;", "\u00A9"}) {
        EXPECT_NE(html.find(tag), std::string::npos) << tag;
    }
}

// Enter answers OK from the field the dialog opens with and from the fields a person reaches,
// also after the focus has passed a picker's button; in the text it starts a new line. It used
// to open with the focus on "browse...", so Enter opened the file picker.
TEST_F(WatermarkDialogTest, EnterAnswersOkAndNeverAPickerThatHadTheFocus) {
    const struct {
        const char* name;
        int passed;  // had the focus first, or 0
        int focus;   // 0: where the dialog puts it when it opens
        bool accepted;
    } cases[] = {
        {"as the dialog opens", 0, 0, true},
        {"in the opacity, past font...", kFontButton, kOpacityText, true},
        {"on the path, past browse...", kBrowse, kImagePath, true},
        {"in the text of a text mark: a new line", kKindText, kText, false},
    };
    for (const auto& c : cases) {
        auto window = Open();
        if (c.passed == kKindText) FindControlAs<QRadioButton>(window.get(), kKindText)->click();
        QApplication::setActiveWindow(window.get());
        if (c.passed != 0) FindControl(window.get(), c.passed)->setFocus(Qt::TabFocusReason);
        if (c.focus != 0) FindControl(window.get(), c.focus)->setFocus(Qt::TabFocusReason);
        QWidget* focus = window->focusWidget();
        ASSERT_NE(focus, nullptr) << c.name;
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
        QApplication::sendEvent(focus, &enter);
        EXPECT_EQ(window->result() == QDialog::Accepted, c.accepted) << c.name << " (focus on " << ControlId(focus) << ")";
        EXPECT_TRUE(services_.pickers.fileRequests.empty()) << c.name;
        EXPECT_EQ(services_.pickers.fontRequests, 0) << c.name;
    }
}

TEST_F(WatermarkDialogTest, ZeroOpacityOpensAsFull) {
    data_.settings.opacity = 0;
    auto window = Open();
    EXPECT_EQ(data_.settings.opacity, 100);
    EXPECT_EQ(FindControlAs<QSlider>(window.get(), kOpacitySlider)->value(), 100);
}

// The preview at the pane's size against the full-size stamp scaled down the same way.
double MeanDifference(const QImage& a, const QImage& b) {
    double total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return total / (3.0 * a.width() * a.height());
}

// The smallest rectangle holding every pixel the watermark changed clearly: its place and
// size on the picture.
QRect StampedArea(const QImage& stamped, const QImage& plain) {
    QRect area;
    for (int y = 0; y < stamped.height(); ++y) {
        for (int x = 0; x < stamped.width(); ++x) {
            const QRgb p = stamped.pixel(x, y);
            const QRgb q = plain.pixel(x, y);
            const int difference =
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            if (difference > 60) area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

TEST(WatermarkPreviewTest, ScaledPreviewMatchesTheFullStampScaledDown) {
    PhotoRecord sample;
    ASSERT_TRUE(FromQImage(Gradient(1800, 1200), sample.photo));
    PhotoRecord mark;
    ASSERT_TRUE(FromQImage(KeyedMark(300, 200), mark.photo));
    mark.path = "mark.bmp";

    WatermarkDialogSettings settings;
    settings.opacity = 70;
    settings.logFont = CreatePointFontEx(60, "Arial", 700, false, false).LogFont();
    settings.text = "Kelvara <year>";
    // keptWidth: the sample whole, or reduced as a loader keeps it for a smaller screen.
    struct Case {
        WatermarkKind kind;
        int horizontal;
        int vertical;
        int keptWidth;
        double tolerance;
    };
    for (const Case& c : {Case{WatermarkKind::Image, 2, 0, 1800, 3.0}, Case{WatermarkKind::Image, 1, 1, 1800, 3.0},
                          Case{WatermarkKind::Text, 0, 2, 1800, 3.0}, Case{WatermarkKind::Image, 2, 0, 900, 3.0},
                          Case{WatermarkKind::Text, 0, 2, 900, 3.0}}) {
        SCOPED_TRACE(c.keptWidth);
        settings.kind = c.kind;
        settings.horizontal = c.horizontal;
        settings.vertical = c.vertical;
        WatermarkPreview preview;
        auto kept = std::make_unique<PreparedPicture>();
        kept->kept.CopyFrom(sample);
        kept->kept.ResampleToWidth(c.keptWidth);
        kept->fullWidth = sample.photo.Width();
        preview.TakeSample(std::move(kept));
        preview.FitTo(450, 400);
        ASSERT_EQ(preview.Scaled().photo.Width(), 450);
        PhotoRecord fast;
        preview.Render(settings, mark, fast);

        WatermarkSettings full;
        CopyWatermarkValues(full, settings);
        full.image.CopyFrom(mark);
        PhotoRecord stamped;
        ApplyWatermark(sample, stamped, full);
        stamped.ResampleToWidth(450);
        PhotoRecord plain;
        plain.CopyFrom(sample);
        plain.ResampleToWidth(450);

        const QImage fastImage = ToQImage(fast.photo);
        const QImage fullImage = ToQImage(stamped.photo);
        ASSERT_EQ(fastImage.size(), fullImage.size());
        EXPECT_LT(MeanDifference(fastImage, fullImage), c.tolerance);
        // The watermark has the place and the size it has on the photo, whatever was kept.
        const QRect fastArea = StampedArea(fastImage, ToQImage(preview.Scaled().photo));
        const QRect fullArea = StampedArea(fullImage, ToQImage(plain.photo));
        ASSERT_FALSE(fastArea.isEmpty());
        EXPECT_NEAR(fastArea.left(), fullArea.left(), 3);
        EXPECT_NEAR(fastArea.top(), fullArea.top(), 3);
        EXPECT_NEAR(fastArea.right(), fullArea.right(), 3);
        EXPECT_NEAR(fastArea.bottom(), fullArea.bottom(), 3);
        // The key colour never shows, not even at the mark's scaled edges.
        for (int y = 0; y < fastImage.height(); ++y) {
            for (int x = 0; x < fastImage.width(); ++x) ASSERT_NE(fastImage.pixel(x, y) & 0xFFFFFF, 0xFF00FFu);
        }
    }
}

// Scaling a watermark image of many megapixels for the preview took tens of milliseconds on the
// window's thread at every new scale. A large one is scaled on a worker: the preview shows
// no mark, then the copy scaled last, until the one for its scale arrives; a later scale
// replaces a scaling under way, whose copy is never used.
TEST(WatermarkPreviewTest, ALargeMarkIsScaledOnAWorkerTheLatestScaleOnly) {
    test::TempDir folder;
    const std::string markFile = folder / "mark.bmp";
    WritePicture(markFile, KeyedMark(1200, 1000), ImageFormat::Bmp);
    PhotoRecord mark;
    ASSERT_TRUE(mark.LoadFromPath(markFile));
    ASSERT_GT(static_cast<std::int64_t>(mark.photo.Width()) * mark.photo.Height(), kMarkPixelsScaledAtOnce);
    PhotoRecord sample;
    ASSERT_TRUE(FromQImage(Gradient(1800, 1200), sample.photo));

    WatermarkDialogSettings settings;
    settings.kind = WatermarkKind::Image;
    settings.opacity = 100;
    WatermarkPreview preview;
    int arrived = 0;
    preview.SetMarkScaledHandler([&] { ++arrived; });
    preview.SetSample(sample);
    // The preview as stamped on the window's thread with the mark scaled exactly as asked.
    const auto expected = [&](QImage& image) {
        WatermarkSettings stamp;
        CopyWatermarkValues(stamp, settings);
        stamp.image.CopyFrom(mark);
        stamp.image.photo.Rescale(static_cast<int>(std::lround(mark.photo.Width() * preview.Scale())),
                                  static_cast<int>(std::lround(mark.photo.Height() * preview.Scale())),
                                  RescaleMode::Nearest);
        PhotoRecord stamped;
        ApplyWatermark(preview.Scaled(), stamped, stamp);
        image = ToQImage(stamped.photo);
    };
    const auto render = [&] {
        PhotoRecord shown;
        preview.Render(settings, mark, shown);
        return ToQImage(shown.photo);
    };

    preview.FitTo(450, 400);
    EXPECT_TRUE(StampedArea(render(), ToQImage(preview.Scaled().photo)).isEmpty());
    EXPECT_TRUE(preview.ScalingMark());
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived == 1; }, 60000));
    QImage wanted;
    expected(wanted);
    EXPECT_EQ(render(), wanted);

    // Two scales in a row: the first's scaling is dropped, the mark of the latest arrives once.
    preview.FitTo(900, 800);
    EXPECT_FALSE(StampedArea(render(), ToQImage(preview.Scaled().photo)).isEmpty());  // the last copy stands in
    preview.FitTo(600, 500);
    render();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !preview.ScalingMark(); }, 60000));
    ProgramWorkers().JoinAll();
    QCoreApplication::processEvents();
    EXPECT_EQ(arrived, 2);
    expected(wanted);
    EXPECT_EQ(render(), wanted);
}

TEST(WatermarkPictureLoaderTest, PreparedPictureIsKeptAndFittedWithinTheSizesAsked) {
    test::TempDir folder;
    const std::string photo = folder / "photo.jpg";
    WritePicture(photo, Gradient(600, 400), ImageFormat::Jpeg);
    struct Case {
        PictureSize keep;
        PictureSize fit;
        QSize kept;
        QSize fitted;  // empty: the kept picture fits the pane as it is
    };
    for (const Case& c : {Case{{}, {}, {600, 400}, {}},                      // whole
                          Case{{300, 300}, {}, {300, 200}, {}},              // reduced to the screen
                          Case{{1000, 1000}, {150, 150}, {600, 400}, {150, 100}},  // never enlarged
                          Case{{300, 300}, {120, 200}, {300, 200}, {120, 80}},     // fitted from the kept
                          Case{{300, 300}, {400, 400}, {300, 200}, {}}}) {   // a pane larger than kept
        SCOPED_TRACE(testing::Message() << c.keep.width << "x" << c.keep.height << " in " << c.fit.width);
        const auto picture = PreparePicture(PictureRequest{photo, c.keep, c.fit}, std::stop_token());
        EXPECT_EQ(picture->fullWidth, 600);
        EXPECT_EQ(QSize(picture->kept.photo.Width(), picture->kept.photo.Height()), c.kept);
        const QSize fitted = picture->fitted.photo.HasPixels()
                                 ? QSize(picture->fitted.photo.Width(), picture->fitted.photo.Height())
                                 : QSize();
        EXPECT_EQ(fitted, c.fitted);
    }

    // Nothing of a path that holds no picture, and nothing once the decode was asked to stop.
    ASSERT_EQ(::mkfifo((folder / "pipe.jpg").c_str(), 0600), 0);
    std::stop_source stopped;
    stopped.request_stop();
    for (const auto& [path, stop] : {std::pair{folder / "pipe.jpg", std::stop_token()},
                                     std::pair{folder / "missing.jpg", std::stop_token()},
                                     std::pair{photo, stopped.get_token()}}) {
        const auto picture = PreparePicture(PictureRequest{path, {}, {100, 100}}, stop);
        EXPECT_EQ(picture->path, path);
        EXPECT_FALSE(picture->kept.photo.HasPixels()) << path;
        EXPECT_FALSE(picture->fitted.photo.HasPixels()) << path;
    }
}

}  // namespace
}  // namespace kelvara
