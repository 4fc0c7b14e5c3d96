// The data exchange of both settings windows, as a person meets it: which number fields are
// read, what a refusal says and where it leaves the focus, and the quality a run writes. Each
// case runs in the Explorer-mode form and in the Dialog-mode window, with the fake services.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <atomic>
#include <filesystem>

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
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using namespace form_ids;
constexpr int kTimeoutMs = 60000;

QLineEdit* Edit(QWidget* host, int id) { return FindControlAs<QLineEdit>(host, id); }
void SetText(QWidget* host, int id, const std::string& text) { SetWindowText(FindControl(host, id), text); }
void Click(QWidget* host, int id) { FindControlAs<QAbstractButton>(host, id)->click(); }

class SettingsExchangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistryStore::OverrideCurrentUser(store);
        g_batchCancel = false;
        g_watermarkDialog.settings = {};
        // A photo for the runs that start; the summary's question is answered No.
        std::filesystem::create_directories(input);
        RasterImage photo(12, 8, 24, ImageFormat::Bmp);
        ASSERT_TRUE(photo.SaveFile((input + "/a.jpg").c_str(), ImageFormat::Jpeg));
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
        host.show();
        QApplication::setActiveWindow(&host);
        FindControl(&host, kInput)->setFocus();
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

}  // namespace
}  // namespace kelvara
