// The data exchange of both settings windows, as a person meets it: which number fields are
// read, what a refusal says and where it leaves the focus, what is stored after a refusal, the
// quality a run writes, and the folder fields with names in any bytes and typed paths. Each
// case runs in the Explorer-mode form and in the Dialog-mode window, with the fake services.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <filesystem>
#include <functional>

#include "controls/FakeHtmlView.h"
#include "engine/BatchWorker.h"
#include "forms/ControlIds.h"
#include "forms/InputValidation.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "forms/WatermarkDialog.h"
#include "imaging/RasterImage.h"
#include "platform/RegistryStore.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedWorkingFolder.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using namespace form_ids;
constexpr int kTimeoutMs = 60000;

QLineEdit* Edit(QWidget* host, int id) { return FindControlAs<QLineEdit>(host, id); }
void SetText(QWidget* host, int id, const std::string& text) { SetWindowText(FindControl(host, id), text); }
void Click(QWidget* host, int id) { FindControlAs<QAbstractButton>(host, id)->click(); }
std::string Text(QWidget* host, int id) { return WindowText(FindControl(host, id)); }
bool Enabled(QWidget* host, int id) { return FindControl(host, id)->isEnabled(); }

void WritePhoto(const std::string& folder) {
    std::filesystem::create_directories(folder);
    RasterImage photo(12, 8, 24, ImageFormat::Bmp);
    ASSERT_TRUE(photo.SaveFile((folder + "/a.jpg").c_str(), ImageFormat::Jpeg));
}

class SettingsExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryStore::OverrideCurrentUser(store);
        g_batchCancel = false;
        g_watermarkDialog.settings = {};
        // A photo for the runs that start; the summary's question is answered No.
        WritePhoto(input);
    }
    void TearDown() override {
        ProgramWorkers().JoinAll();
        g_batchSetUpProbe = nullptr;
        RegistryStore::OverrideCurrentUser(nullptr);
    }

    static std::unique_ptr<BatchHost> MakeHost(bool form) {
        if (form) return std::make_unique<LumoForm>();
        return std::make_unique<CLumoDlg>();
    }

    // The host shown and active, pointed at the photo's folder, the focus on the input field.
    void ShowOn(BatchHost& host) {
        SetText(&host, kInput, input);
        ASSERT_EQ(WindowText(FindControl(&host, kOutput)), input + "/out");  // autoset
        ShowAndActivate(host);
        FindControl(&host, kInput)->setFocus();
    }

    static void ShowAndActivate(BatchHost& host) {
        host.show();
        QApplication::setActiveWindow(&host);
    }

    LumoFormSettings Stored() {
        LumoFormSettings settings;
        WatermarkDialogSettings watermark;
        LoadFormSettings(*store, settings, watermark);
        return settings;
    }

    // Presses a run button and, when a run started, waits for its end; true when one started.
    bool RunFrom(BatchHost& host, int button) {
        services.messageBoxes.shown.clear();
        services.messageBoxes.answers = {IDNO};
        Click(&host, button);
        if (!host.RunActive()) return false;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !host.RunActive(); }, kTimeoutMs));
        return true;
    }

    std::shared_ptr<RegistryStore> store = RegistryStore::CreateInMemory();
    FakeServices services;
    FakeHtmlViews views;
    test::TempDir root;
    std::string input = root / "in";
};

// Choose "Height", clear its field, choose "%", press Resize All: the height, read-only now,
// used to be read and refused with the focus where nothing could be typed. The sizes of the
// resizes not chosen are not read; their values stay as they were.
TEST_F(SettingsExchangeTest, ASizeTheChosenResizeDoesNotUseNeverBlocksARun) {
    const struct {
        const char* name;
        int emptiedChoice;  // chosen while the field is emptied, so it can be typed in
        int field;
        const char* text;
        int runChoice;
    } cases[] = {
        {"height emptied, then %", kResizeHeight, kHeight, "", kResizePercent},
        {"aspect no number, then %", kResizeShorter, kShorterSide, "abc", kResizePercent},
        {"percent emptied, then height", kResizePercent, kPercent, "", kResizeHeight},
        {"aspect emptied, then height", kResizeShorter, kShorterSide, "", kResizeHeight},
        {"percent emptied, then aspect", kResizePercent, kPercent, "", kResizeShorter},
        {"height a fraction, then aspect", kResizeHeight, kHeight, "1.5", kResizeShorter},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inForm ? "form: " : "window: ") + c.name);
            std::unique_ptr<BatchHost> host = MakeHost(inForm);
            ShowOn(*host);
            const BatchSettings before = host->Settings();
            Click(host.get(), c.emptiedChoice);
            SetText(host.get(), c.field, c.text);
            Click(host.get(), c.runChoice);
            ASSERT_TRUE(Edit(host.get(), c.field)->isReadOnly());

            EXPECT_TRUE(RunFrom(*host, kResize));
            // The run's own end, and no refusal before it.
            ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
            EXPECT_EQ(services.messageBoxes.shown[0].text, inForm ? kFinishedQuestionForm : kFinishedQuestionDialog);
            const BatchSettings& after = host->Settings();
            EXPECT_EQ(after.percent, before.percent);
            EXPECT_EQ(after.height, before.height);
            EXPECT_EQ(after.heightWidth, before.heightWidth);
            const LumoFormSettings stored = Stored();
            EXPECT_EQ(stored.percent, before.percent);
            EXPECT_EQ(stored.height, before.height);
            EXPECT_EQ(stored.heightWidth, before.heightWidth);
            EXPECT_TRUE(test::FileExists(input + "/out/a.jpg"));
            std::filesystem::remove_all(input + "/out");
        }
    }
}

// Every number field a run reads refuses a text that is no number by its own name, puts the
// focus on itself (editable, its text selected) and starts nothing; once mended, the run goes.
TEST_F(SettingsExchangeTest, EachNumberFieldsRefusalNamesItAndLeavesTheFocusWhereTheMendGoes) {
    const struct {
        int choice;
        int field;
        const char* text;
        const char* message;
    } cases[] = {
        {kResizePercent, kPercent, "", kPercentNotNumberMessage},
        {kResizePercent, kPercent, "fifty", kPercentNotNumberMessage},
        {kResizeHeight, kHeight, "", kHeightNotNumberMessage},
        {kResizeHeight, kHeight, "12.5", kHeightNotNumberMessage},
        {kResizeShorter, kShorterSide, "", kShorterSideNotNumberMessage},
        {kResizeShorter, kShorterSide, "9px", kShorterSideNotNumberMessage},
        {kResizePercent, kQuality, "", kQualityNotNumberMessage},
        {kResizeHeight, kQuality, "high", kQualityNotNumberMessage},
        {kResizeShorter, kQuality, "5.5", kQualityNotNumberMessage},
        {kResizePercent, kQuality, "-", kQualityNotNumberMessage},
        {kResizePercent, kThumbSize, "", kThumbSizeNotNumberMessage},
        {kResizeHeight, kThumbSize, "1e2", kThumbSizeNotNumberMessage},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& c : cases) {
            for (const int button : {kResize, kTestSample}) {
                SCOPED_TRACE(std::string(inForm ? "form: " : "window: ") + c.message + " \"" + c.text + "\" " +
                             std::to_string(button));
                std::unique_ptr<BatchHost> host = MakeHost(inForm);
                ShowOn(*host);
                host->SaveSettings();
                const LumoFormSettings stored = Stored();
                Click(host.get(), c.choice);
                SetText(host.get(), c.field, c.text);

                EXPECT_FALSE(RunFrom(*host, button));
                ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
                EXPECT_EQ(services.messageBoxes.shown[0].text, c.message);
                QLineEdit* edit = Edit(host.get(), c.field);
                EXPECT_EQ(QApplication::focusWidget(), edit);
                EXPECT_FALSE(edit->isReadOnly());
                EXPECT_TRUE(edit->isEnabled());
                EXPECT_EQ(edit->selectedText(), edit->text());
                EXPECT_EQ(ProgramWorkers().RunningCount(), 0u);
                EXPECT_EQ(Stored(), stored);

                SetText(host.get(), c.field, "40");
                EXPECT_TRUE(RunFrom(*host, button));
                // The next case counts the workers its refusal starts: none of this run's may
                // still be running then.
                ProgramWorkers().JoinAll();
                std::filesystem::remove_all(input + "/out");
            }
        }
    }
}

// Aspect 77777, Resize All: refused; then % chosen and a run: the settings file held 77777,
// and the next start showed it again. A refused value is never stored, whichever command
// stores next (a run of another resize, the toggle), and whether the run was asked first.
TEST_F(SettingsExchangeTest, ARefusedValueIsNeverStoredAndTheNextStartShowsTheOldOne) {
    const auto shorterSide = [](const BatchSettings& s) { return double(s.heightWidth); };
    const auto height = [](const BatchSettings& s) { return double(s.height); };
    const auto percent = [](const BatchSettings& s) { return s.percent; };
    const auto thumbSize = [](const BatchSettings& s) { return double(s.thumbSize); };
    const struct {
        const char* name;
        int choice;
        int field;
        const char* typed;
        bool refusedRunFirst;
        int then;  // a resize choice to run by, or the toggle
        std::function<double(const BatchSettings&)> value;
    } cases[] = {
        {"aspect past any picture, then a run by %", kResizeShorter, kShorterSide, "77777", true, kResizePercent,
         shorterSide},
        {"height past any picture, then a run by %", kResizeHeight, kHeight, "99999999", true, kResizePercent, height},
        {"aspect 0, then a run by height", kResizeShorter, kShorterSide, "0", true, kResizeHeight, shorterSide},
        {"a percentage past any picture, then a run by height", kResizePercent, kPercent, "99999999999", true,
         kResizeHeight, percent},
        {"a percentage that is no number, then a run by height", kResizePercent, kPercent, "fifty", true,
         kResizeHeight, percent},
        {"thumbnail size 0, then the toggle", kResizePercent, kThumbSize, "0", true, kToggle, thumbSize},
        {"aspect past any picture, only the toggle", kResizeShorter, kShorterSide, "77777", false, kToggle,
         shorterSide},
        {"height 0, only the toggle", kResizeHeight, kHeight, "-4", false, kToggle, height},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inForm ? "form: " : "window: ") + c.name);
            std::unique_ptr<BatchHost> host = MakeHost(inForm);
            ShowOn(*host);
            host->SaveSettings();
            const LumoFormSettings before = Stored();
            Click(host.get(), c.choice);
            SetText(host.get(), c.field, c.typed);
            if (c.refusedRunFirst) {
                EXPECT_FALSE(RunFrom(*host, kResize));
                ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
                EXPECT_EQ(Stored(), before);
            }
            if (c.then == kToggle) {
                Click(host.get(), kToggle);
            } else {
                Click(host.get(), c.then);
                EXPECT_TRUE(RunFrom(*host, kResize));
            }
            EXPECT_EQ(c.value(Stored()), c.value(before));
            host.reset();
            std::unique_ptr<BatchHost> next = MakeHost(inForm);
            EXPECT_EQ(c.value(next->Settings()), c.value(before));
            EXPECT_NE(WindowText(FindControl(next.get(), c.field)), c.typed);
            ProgramWorkers().JoinAll();
            std::filesystem::remove_all(input + "/out");
        }
    }
}

// The output and thumbnail folders are read-only while they follow the input: a refusal of
// either leaves the focus in the input field, where the person can change them.
TEST_F(SettingsExchangeTest, ARefusedFolderThatFollowsTheInputFocusesTheInput) {
    const struct {
        const char* name;
        std::string link;    // a sub-folder of the input made a link...
        std::string target;  // ...to this folder
        const char* message;
    } cases[] = {
        {"out is the input", input + "/out", input, kSameFoldersMessage},
        {"thumbs is out", input + "/thumbs", input + "/out", kSameThumbnailOutputMessage},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inForm ? "form: " : "window: ") + c.name);
            std::filesystem::create_directories(input + "/out");
            std::filesystem::remove_all(c.link);
            std::filesystem::create_directory_symlink(c.target, c.link);
            std::unique_ptr<BatchHost> host = MakeHost(inForm);
            ShowOn(*host);
            FindControl(host.get(), kQuality)->setFocus();

            EXPECT_FALSE(RunFrom(*host, kResize));
            ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
            EXPECT_EQ(services.messageBoxes.shown[0].text, c.message);
            EXPECT_EQ(QApplication::focusWidget(), Edit(host.get(), kInput));
            EXPECT_FALSE(Edit(host.get(), kInput)->isReadOnly());
            std::filesystem::remove(c.link);
        }
    }
}

// A quality outside 1..100, typed or stored by an older settings file, used to stop every run
// (and one past the int range still did). The run writes it as 1 or 100, and the field shows
// that value: on load, and once a run starts.
TEST_F(SettingsExchangeTest, AQualityOutsideItsRangeIsUsedAsARunWritesItAndShown) {
    std::atomic<int> workerQuality{-1};
    g_batchSetUpProbe = [&workerQuality](const JobRecord& job) { workerQuality = job.quality; };
    const struct {
        const char* name;
        bool stored;  // false: typed into the field
        int value;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"stored 150", true, 150, nullptr, "100"},
        {"stored -20", true, -20, nullptr, "1"},
        {"stored 0, a missing value", true, 0, nullptr, "100"},
        {"typed 0", false, 0, "0", "1"},
        {"typed 150", false, 0, "150", "100"},
        {"typed -7", false, 0, " -7 ", "1"},
        {"typed 85", false, 0, "85", "85"},
        {"typed past any int", false, 0, "99999999999", "100"},
        {"typed below any int", false, 0, "-99999999999", "1"},
        {"typed with zeros first", false, 0, "+00042", "42"},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& c : cases) {
            for (const int button : {kResize, kTestSample}) {
                SCOPED_TRACE(std::string(inForm ? "form: " : "window: ") + c.name + " " + std::to_string(button));
                if (c.stored) {
                    LumoFormSettings older;
                    older.inputDirectory = input;
                    older.outputDirectory = input + "/out";
                    older.quality = c.value;
                    ASSERT_TRUE(SaveFormSettings(*store, older, {}));
                }
                std::unique_ptr<BatchHost> host = MakeHost(inForm);
                if (c.stored) {
                    EXPECT_EQ(WindowText(FindControl(host.get(), kQuality)), c.shown);
                }
                ShowOn(*host);
                if (!c.stored) SetText(host.get(), kQuality, c.typed);

                workerQuality = -1;
                EXPECT_TRUE(RunFrom(*host, button));
                const int expected = std::stoi(c.shown);
                EXPECT_EQ(workerQuality, expected);
                EXPECT_EQ(WindowText(FindControl(host.get(), kQuality)), c.shown);
                EXPECT_EQ(Stored().quality, expected);
                std::filesystem::remove_all(input + "/out");
            }
        }
    }
}

// A folder copied from an older system, named "caf\xe9" in Latin-1: the tree opened it, but the
// field held "café" in UTF-8, another path. The run found no photos, the folder buttons stayed
// grey and the settings file kept a folder that does not exist.
TEST_F(SettingsExchangeTest, AFolderNamedInLatin1IsRunShownAndStoredByteForByte) {
    const std::string folder = root / "caf\xe9";
    WritePhoto(folder);
    const std::string output = folder + "/out";
    const struct {
        const char* name;
        bool form;
        std::function<void(BatchHost&)> choose;
    } ways[] = {
        {"chosen in the tree", true, [&](BatchHost& host) { static_cast<LumoForm&>(host).SetInputFolder(folder + "/"); }},
        {"chosen by browse, form", true,
         [&](BatchHost& host) {
             services.pickers.folderAnswer = folder;
             Click(&host, kBrowseInput);
         }},
        {"chosen by browse, window", false,
         [&](BatchHost& host) {
             services.pickers.folderAnswer = folder;
             Click(&host, kBrowseInput);
         }},
        {"loaded from the settings, form", true, [](BatchHost&) {}},
        {"loaded from the settings, window", false, [](BatchHost&) {}},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::filesystem::remove_all(output);
        LumoFormSettings stored;
        stored.inputDirectory = folder;
        stored.outputDirectory = output;
        stored.thumbDirectory = folder + "/thumbs";
        ASSERT_TRUE(SaveFormSettings(*store, stored, {}));
        if (std::string(way.name).rfind("loaded", 0) != 0) {
            stored.inputDirectory = root.Path();  // the field shows another folder first
            stored.outputDirectory = root / "out";
            ASSERT_TRUE(SaveFormSettings(*store, stored, {}));
        }
        std::unique_ptr<BatchHost> host = MakeHost(way.form);
        way.choose(*host);

        EXPECT_EQ(FindControlAs<QLineEdit>(host.get(), kInput)->text(),
                  QString::fromStdString(root.Path()) + QStringLiteral("/caf") + QChar(0xFFFD));
        EXPECT_EQ(Text(host.get(), kInput), folder);
        EXPECT_EQ(Text(host.get(), kOutput), output);  // autoset
        EXPECT_TRUE(Enabled(host.get(), kViewInput));
        EXPECT_TRUE(Enabled(host.get(), kExploreInput));
        services.launcher.opened.clear();
        Click(host.get(), kExploreInput);
        ASSERT_EQ(services.launcher.opened.size(), 1u);
        EXPECT_TRUE(services.launcher.opened[0].toEncoded().endsWith("/caf%E9")) << services.launcher.opened[0].toEncoded().toStdString();

        ShowAndActivate(*host);
        ASSERT_TRUE(RunFrom(*host, kResize));
        EXPECT_TRUE(test::FileExists(output + "/a.jpg"));
        ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
        EXPECT_EQ(services.messageBoxes.shown[0].text, way.form ? kFinishedQuestionForm : kFinishedQuestionDialog);
        EXPECT_TRUE(Enabled(host.get(), kViewOutput));
        EXPECT_TRUE(Enabled(host.get(), kRotate));
        EXPECT_EQ(Stored().inputDirectory, folder);
        EXPECT_EQ(Stored().outputDirectory, output);
        EXPECT_EQ(Stored().thumbDirectory, folder + "/thumbs");
        host.reset();
        // The next start shows the same folder, bytes and all.
        EXPECT_EQ(Text(MakeHost(way.form).get(), kInput), folder);
    }
}

// "~/Pictures", a relative folder, a missing folder and a file each answered "No image files
// were found in the input folder.", and a relative folder was stored relative: it pointed
// elsewhere at a start from another folder. Each is now what the person means, or named
// before the run with the focus on its field.
TEST_F(SettingsExchangeTest, ATypedFolderIsTheOneMeantOrNamedBeforeTheRun) {
    const std::string home = root / "home";
    const std::string work = root / "work";
    WritePhoto(home + "/Pictures");
    WritePhoto(work + "/trip");
    test::WriteFile(root / "notes.txt", "a file");
    test::ScopedEnvironment homeVariable("HOME", home.c_str());
    test::ScopedWorkingFolder working(work);
    const auto named = [](const char* message, const std::string& path) { return std::string(message) + "\n" + path; };
    const struct {
        const char* name;
        std::string input;   // typed
        std::string output;  // typed with autoset off; "" leaves autoset on
        std::string meantInput;
        std::string written;  // the photo a run writes; "" when refused
        std::string refusal;
        int field;
    } cases[] = {
        {"the home folder's", "~/Pictures", "", home + "/Pictures", home + "/Pictures/out/a.jpg", "", kInput},
        {"relative", "trip", "", work + "/trip", work + "/trip/out/a.jpg", "", kInput},
        {"relative output", "~/Pictures", "web", home + "/Pictures", work + "/web/a.jpg", "", kOutput},
        {"a missing folder", root / "gone", "", "", "", named(kInputMissingMessage, root / "gone"), kInput},
        {"a missing folder in the home folder", "~/gone", "", "", "", named(kInputMissingMessage, home + "/gone"),
         kInput},
        {"a file", root / "notes.txt", "", "", "", named(kInputNotFolderMessage, root / "notes.txt"), kInput},
        {"an output two levels down", "trip", "no/web", "", "", named(kOutputParentMissingMessage, work + "/no/web"),
         kOutput},
        {"a file as output", "trip", root / "notes.txt", "", "", named(kOutputNotFolderMessage, root / "notes.txt"),
         kOutput},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inForm ? "form: " : "window: ") + c.name);
            std::unique_ptr<BatchHost> host = MakeHost(inForm);
            host->SaveSettings();
            const LumoFormSettings before = Stored();
            // Off when the output is typed; whatever the last case stored.
            if (FindControlAs<QAbstractButton>(host.get(), kAutoset)->isChecked() != c.output.empty()) {
                Click(host.get(), kAutoset);
            }
            SetText(host.get(), kInput, c.input);
            if (!c.output.empty()) SetText(host.get(), kOutput, c.output);
            FindControl(host.get(), kQuality)->setFocus();

            ShowAndActivate(*host);
            const bool ran = RunFrom(*host, kResize);
            if (c.refusal.empty()) {
                EXPECT_TRUE(ran);
                EXPECT_TRUE(test::FileExists(c.written));
                EXPECT_EQ(Text(host.get(), kInput), c.meantInput);
                EXPECT_EQ(Stored().inputDirectory, c.meantInput);
                EXPECT_EQ(Stored().outputDirectory, Text(host.get(), kOutput));
                EXPECT_EQ(Stored().outputDirectory.front(), '/');
            } else {
                EXPECT_FALSE(ran);
                ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
                EXPECT_EQ(services.messageBoxes.shown[0].text, c.refusal);
                EXPECT_EQ(QApplication::focusWidget(), FindControl(host.get(), c.field));
                EXPECT_EQ(ProgramWorkers().RunningCount(), 0u);
                EXPECT_EQ(Stored(), before);
            }
            ProgramWorkers().JoinAll();
            for (const char* made : {"/Pictures/out", "/web"}) std::filesystem::remove_all((made[1] == 'P' ? home : work) + made);
            std::filesystem::remove_all(work + "/trip/out");
        }
    }
}

}  // namespace
}  // namespace kelvara
