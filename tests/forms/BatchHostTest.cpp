// The Explorer-mode form and the Dialog-mode window on the offscreen platform: runs on real
// folders through the real worker, with the fake services and the fake browser.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <thread>

#include "controls/FakeHtmlView.h"
#include "controls/ResultsDialog.h"
#include "engine/BatchMessages.h"
#include "platform/qt/Channel.h"
#include "engine/BatchWorker.h"
#include "forms/FormGlobals.h"
#include "forms/FormHooks.h"
#include "forms/InterfaceToggle.h"
#include "forms/InputValidation.h"
#include "forms/LumoDlg.h"
#include "forms/LumoForm.h"
#include "forms/ResultPages.h"
#include "forms/RunSummary.h"
#include "forms/WatermarkDialog.h"
#include "imaging/RasterImage.h"
#include "platform/RegistryStore.h"
#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "utilities/RegistryValues.h"

namespace kelvara {
namespace {

using test::TempDir;
// One minute bounds every wait on a run, a page or a worker; when it runs out, qWaitFor returns
// false and the ASSERT around it fails the test instead of letting it hang.
constexpr int kTimeoutMs = 60000;

// The picture is always built as a 24-bit Bmp raster, then saved in the requested format. Each
// pixel gets its own colour from its position, so it is not a flat image: with the default 24 x
// 16, pixel (2, 3) gets (18, 33, 120), and the largest channel values are 207 and 165.
void WriteImage(const std::string& path, ImageFormat format, int width = 24, int height = 16) {
    RasterImage image(width, height, 24, ImageFormat::Bmp);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.SetColorRefAt(x, y, MakeColorRef(x * 9, y * 11, 120));
    }
    // A fatal gtest assertion inside a void helper leaves only the helper, so the calling test
    // goes on, with the failure recorded under the path.
    ASSERT_TRUE(image.SaveFile(path.c_str(), format)) << path;
}

// These helpers find controls by their form_ids number through FindControl. Text and Enabled
// dereference the found control without a check, so an unknown id fails there.
void SetText(QWidget* window, int id, const std::string& text) { SetWindowText(FindControl(window, id), text); }
std::string Text(QWidget* window, int id) { return WindowText(FindControl(window, id)); }
bool Enabled(QWidget* window, int id) { return FindControl(window, id)->isEnabled(); }
// Click asserts that the control is a button before pressing it, so a wrong id is reported by its
// number instead of crashing.
void Click(QWidget* window, int id) {
    auto* button = FindControlAs<QAbstractButton>(window, id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
}
int ComboIndex(QWidget* window, int id) { return FindControlAs<QComboBox>(window, id)->currentIndex(); }

// true gives the Explorer-mode form and false the Dialog-mode window, both behind BatchHost, so
// one test body can loop over the two interfaces.
std::unique_ptr<BatchHost> MakeHost(bool form) {
    if (form) return std::make_unique<LumoForm>();
    return std::make_unique<CLumoDlg>();
}

// Counts occurrences that do not overlap, because each search resumes just past the end of the
// previous match: Count("aaaa", "aa") is 2, not 3.
int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Holds every worker before its set-up until released or asked to stop; one that does not
// heed a stop stands for a worker busy with a file that takes long.
class HeldWorkers {
public:
    // Every worker runs the probe before its set-up: it bumps started, then yields until released
    // is set or, when heedStop is true, until g_batchCancel is raised. The lambda captures this,
    // so the object must outlive every probe call.
    explicit HeldWorkers(bool heedStop = true) {
        g_batchSetUpProbe = [this, heedStop](const JobRecord&) {
            ++started;
            while (!released && !(heedStop && g_batchCancel)) std::this_thread::yield();
        };
    }
    // Releasing first lets every spinning worker leave the probe; only then can JoinAll return and
    // the probe be cleared.
    ~HeldWorkers() {
        released = true;
        ProgramWorkers().JoinAll();  // none may be inside the probe when it goes
        g_batchSetUpProbe = nullptr;
    }
    // Both flags are atomic because the test thread writes them while worker threads read them
    // inside the probe.
    std::atomic<bool> released{false};
    std::atomic<int> started{0};
};

// Each test gets an in-memory settings store in place of the current user's registry, a cleared
// stop flag, default watermark settings, and an input folder under a fresh temporary root.
// services.messageBoxes records each box shown and hands out the queued answers; views stands in
// for the browser.
class FormsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The forms read and write their settings through this store for the whole test; TearDown
        // drops the override again.
        RegistryStore::OverrideCurrentUser(store);
        // g_batchCancel and g_watermarkDialog are program globals, so a value left by an earlier
        // test would otherwise leak into this one.
        g_batchCancel = false;
        g_watermarkDialog.settings = {};
        // output is input + "/out", the folder the forms derive from the input folder while
        // autoset is on, as PointAt checks.
        input = root / "in";
        output = input + "/out";
        std::filesystem::create_directories(input);
    }
    void TearDown() override {
        // Waits for every worker started in the test, held or not, before the store override is
        // dropped and the fixture's folders go away.
        ProgramWorkers().JoinAll();
        RegistryStore::OverrideCurrentUser(nullptr);
    }

    // The form's and the window's settings as the store holds them.
    LumoFormSettings StoredForm() {
        // Loads through the same LoadFormSettings the form uses. The watermark part is loaded only
        // because the call needs it, and is then discarded.
        LumoFormSettings settings;
        WatermarkDialogSettings watermark;
        LoadFormSettings(*store, settings, watermark);
        return settings;
    }

    void PointAt(QWidget* host, const std::string& folder) {
        // Typing the input folder fills the output field, so this helper only suits hosts whose
        // autoset is still on.
        SetText(host, form_ids::kInput, folder);
        ASSERT_EQ(Text(host, form_ids::kOutput), folder + "/out");  // autoset
    }

    // The run has ended and the page it asked for, if any, has arrived.
    static bool WaitIdle(BatchHost& host) {
        // Both conditions are needed, because a run can end before the page it requested arrives;
        // checking RunActive alone would race the page.
        return QTest::qWaitFor([&] { return !host.RunActive() && !host.PagePending(); }, kTimeoutMs);
    }

    // Initialised before SetUp runs, so OverrideCurrentUser receives a live store.
    std::shared_ptr<RegistryStore> store = RegistryStore::CreateInMemory();
    FakeServices services;
    FakeHtmlViews views;
    TempDir root;
    std::string input;
    std::string output;
};

TEST_F(FormsTest, SettingsTravelByTheToggleBothWaysAndSurviveNewObjects) {
    // JoinInterfaces links the two windows, so the toggle hands the settings from one to the other
    // and swaps which of them is shown.
    LumoForm form;
    CLumoDlg dialog;
    JoinInterfaces(form, dialog);
    // setCurrentIndex is used because the effect combo is indexed by EffectNumber: Sepia's number
    // is its row.
    FindControlAs<QComboBox>(&form, form_ids::kEffect)->setCurrentIndex(static_cast<int>(EffectNumber::Sepia));
    SetText(&form, form_ids::kPercent, "37");
    Click(&form, form_ids::kToggle);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(ComboIndex(&dialog, form_ids::kEffect), static_cast<int>(EffectNumber::Sepia));
    EXPECT_EQ(Text(&dialog, form_ids::kPercent), "37");

    // "41.5" must come back as "41.5" in the form and in both new objects, so a fractional percent
    // survives the hand-over and the store unrounded.
    SetText(&dialog, form_ids::kPercent, "41.5");
    Click(&dialog, form_ids::kToggle);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ComboIndex(&form, form_ids::kEffect), static_cast<int>(EffectNumber::Sepia));
    EXPECT_EQ(Text(&form, form_ids::kPercent), "41.5");
    Click(&form, form_ids::kToggle);  // saves the form's side as well

    // New objects read only from the store, so finding Sepia and 41.5 in both proves that each
    // side's settings were saved.
    LumoForm newForm;
    CLumoDlg newDialog;
    JoinInterfaces(newForm, newDialog);
    for (BatchHost* host : {static_cast<BatchHost*>(&newForm), static_cast<BatchHost*>(&newDialog)}) {
        SCOPED_TRACE(host->objectName().toStdString());
        EXPECT_EQ(ComboIndex(host, form_ids::kEffect), static_cast<int>(EffectNumber::Sepia));
        EXPECT_EQ(Text(host, form_ids::kPercent), "41.5");
    }
}

// Each window offers only its own two thumbnail types and shows its own words for a type the
// other window stored; the meaning (a bitmap or not) survives every hand-over.
TEST_F(FormsTest, ThumbnailTypeRoundTripsAcrossTheToggleInEachWindowsWords) {
    LumoForm form;
    CLumoDlg dialog;
    JoinInterfaces(form, dialog);
    // The combos are not editable and hold exactly two rows, so only the window's own wordings can
    // be chosen there.
    for (BatchHost* host : {static_cast<BatchHost*>(&form), static_cast<BatchHost*>(&dialog)}) {
        auto* combo = FindControlAs<QComboBox>(host, form_ids::kThumbType);
        EXPECT_FALSE(combo->isEditable()) << host->objectName().toStdString();
        EXPECT_EQ(combo->count(), 2);
    }
    // A step chooses row index in the from window and toggles. The store then holds the chooser's
    // wording, while each window shows its own wording of the same type.
    struct Step {
        BatchHost* from;
        int index;
        std::string formText, dialogText, stored;
    };
    // For example, the second step chooses row 1 in the dialog: the store holds "Bitmap (.bmp)",
    // the form shows "Bitmap", and the dialog shows "Bitmap (.bmp)".
    const std::vector<Step> steps = {
        {&form, 1, "Bitmap", "Bitmap (.bmp)", "Bitmap"},
        {&dialog, 1, "Bitmap", "Bitmap (.bmp)", "Bitmap (.bmp)"},
        {&form, 0, "JPEG", "JPEG (.jpg)", "JPEG"},
        {&dialog, 0, "JPEG", "JPEG (.jpg)", "JPEG (.jpg)"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.stored);
        FindControlAs<QComboBox>(step.from, form_ids::kThumbType)->setCurrentIndex(step.index);
        Click(step.from, form_ids::kToggle);
        EXPECT_EQ(StoredForm().thumbType, step.stored);
        EXPECT_EQ(Text(&form, form_ids::kThumbType), step.formText);
        EXPECT_EQ(Text(&dialog, form_ids::kThumbType), step.dialogText);
    }
    // A type typed into the registry by hand still means what it says.
    WriteRegString(*store->CreateKey(kSettingsKeyPath), kRegThumbType, "my Bitmap files");
    // The stored text "my Bitmap files" is neither window's wording, yet after reloading the form
    // shows "Bitmap".
    form.ReloadSettings();
    EXPECT_EQ(Text(&form, form_ids::kThumbType), "Bitmap");
}

TEST_F(FormsTest, EveryJobFieldComesFromTheSettingsNotFromTheJobsDefaults) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    for (const bool inForm : {true, false}) {
        SCOPED_TRACE(inForm);
        std::unique_ptr<BatchHost> host = MakeHost(inForm);
        if (inForm) {
            // rename and useRename exist only on the form's settings, so they are set directly on
            // its public settings; the dialog must then report 0 and "".
            auto& form = static_cast<LumoForm&>(*host);
            form.settings.rename = "trip";
            form.settings.useRename = true;
        }
        PointAt(host.get(), input);
        // Index -1 clears the selection, which the job must turn into EffectNumber::None.
        FindControlAs<QComboBox>(host.get(), form_ids::kEffect)->setCurrentIndex(-1);
        // Holding the worker keeps the run active, so Job() can be read while it is still the job
        // the click built.
        HeldWorkers held;
        Click(host.get(), form_ids::kTestSample);
        ASSERT_TRUE(host->RunActive());
        const JobRecord& job = host->Job();
        EXPECT_TRUE(job.sample);
        EXPECT_EQ(job.notifyWindow, host->Handle());
        // The values expected here are the defaults of a fresh in-memory store, not of JobRecord.
        EXPECT_EQ(job.quality, 100);  // the job's own default is 75
        EXPECT_EQ(job.thumbSize, 100);
        EXPECT_EQ(job.height, 250);
        EXPECT_EQ(job.heightWidth, 250);
        EXPECT_EQ(job.percent, 50.0);
        EXPECT_EQ(job.fx, EffectNumber::None);  // nothing selected
        // rfind(prefix, 0) == 0 is a starts-with test, so it accepts both the form's "JPEG" and
        // the dialog's "JPEG (.jpg)".
        EXPECT_EQ(job.thumbType.rfind("JPEG", 0), 0u);
        EXPECT_EQ(job.outputDirectory, output);
        EXPECT_TRUE(job.files.empty());
        EXPECT_EQ(job.useRename, inForm ? 1 : 0);
        EXPECT_EQ(job.rename, inForm ? "trip" : "");
        // The answer is queued before the release, so the question box at the run's end is
        // answered as soon as it is shown.
        services.messageBoxes.answers = {IDNO};
        held.released = true;
        ASSERT_TRUE(WaitIdle(*host));
    }
}

TEST_F(FormsTest, ARunFromTheFormEndsWithTheQuestionAndTheOutputPage) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    WriteImage(input + "/B.JPEG", ImageFormat::Jpeg);
    WriteImage(input + "/a&b \"c\" #1.png", ImageFormat::Png);
    test::WriteFile(input + "/notes.txt", "not a picture");
    LumoForm form;
    PointAt(&form, input);
    SetText(&form, form_ids::kPercent, "50");

    Click(&form, form_ids::kResize);
    // The worker only reports through posted events, so until they are processed the button still
    // reads "Stop" and the other buttons stay disabled.
    EXPECT_EQ(Text(&form, form_ids::kResize), "Stop");
    for (int id : {form_ids::kToggle, form_ids::kTestSample, form_ids::kRotate, form_ids::kPackages, form_ids::kUpload}) {
        EXPECT_FALSE(Enabled(&form, id)) << id;
    }
    EXPECT_TRUE(Enabled(&form, form_ids::kResize));
    // The settings are checked while the run is on, so they must have been stored when the run
    // started, not at its end.
    EXPECT_EQ(StoredForm().inputDirectory, input);
    EXPECT_EQ(StoredForm().percent, 50.0);

    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(Text(&form, form_ids::kResize), "Resize All");
    EXPECT_TRUE(Enabled(&form, form_ids::kTestSample));
    // The progress bar must be back at 0 once the run is idle.
    EXPECT_EQ(FindControlAs<QProgressBar>(&form, form_ids::kProgress)->value(), 0);
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, kFinishedQuestionForm);

    ASSERT_NE(form.ResultsIfCreated(), nullptr);
    const std::string page = form.ResultsIfCreated()->Html();
    // The output name replaces each space with an underscore: "a&b \"c\" #1.png" becomes
    // "a&b_\"c\"_#1.png". Each file URL must appear exactly once, in quotes.
    for (const char* name : {"a.jpg", "B.JPEG", "a&b_\"c\"_#1.png"}) {
        EXPECT_EQ(Count(page, "\"" + FileUrl(output + "/" + name) + "\""), 1) << name << "\n" << page;
    }
    EXPECT_EQ(Count(page, "<img"), 3);
    EXPECT_EQ(page.find("notes"), std::string::npos);
    // In the images' addresses a name is only encoded (its caption shows it as text).
    for (std::size_t at = page.find("src=\""); at != std::string::npos; at = page.find("src=\"", at + 5)) {
        // The value runs from at + 5 to the next quote. For src="x" found at index 10, the value
        // starts at 15, and a '#' in it would fail the check.
        const std::size_t end = page.find('"', at + 5);
        EXPECT_EQ(page.substr(at + 5, end - at - 5).find('#'), std::string::npos) << page.substr(at, end - at);
    }
}

// The output folder a run makes wakes the buttons that need it, without a restart, in both
// interfaces (the Dialog-mode window's "view" buttons used to stay enabled for a folder that
// did not exist).
TEST_F(FormsTest, AfterARunTheOutputRowsAndPublishingButtonsAreEnabled) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    for (const bool inForm : {true, false}) {
        SCOPED_TRACE(inForm);
        std::unique_ptr<BatchHost> host = MakeHost(inForm);
        PointAt(host.get(), input);
        // Upload exists only in the form, so the list grows only there. Every one of these buttons
        // needs the output folder, which does not exist yet.
        std::vector<int> needOutput = {form_ids::kViewOutput,  form_ids::kExploreOutput, form_ids::kViewThumbs,
                                       form_ids::kExploreThumbs, form_ids::kRotate,      form_ids::kPackages};
        if (inForm) needOutput.push_back(form_ids::kUpload);
        for (int id : needOutput) EXPECT_FALSE(Enabled(host.get(), id)) << id;
        EXPECT_TRUE(Enabled(host.get(), form_ids::kViewInput));
        EXPECT_TRUE(Enabled(host.get(), form_ids::kExploreInput));

        // Answered No, so the run ends without waiting on the output page.
        services.messageBoxes.answers = {IDNO};
        Click(host.get(), form_ids::kResize);
        ASSERT_TRUE(WaitIdle(*host));
        for (int id : needOutput) EXPECT_TRUE(Enabled(host.get(), id)) << id;

        // Pointing at a folder without output puts them to sleep again; an empty output
        // folder counts as there.
        std::filesystem::create_directories(root / "fresh");
        // A folder with no out subfolder must disable every output button again, without a
        // restart.
        SetText(host.get(), form_ids::kInput, root / "fresh");
        for (int id : needOutput) EXPECT_FALSE(Enabled(host.get(), id)) << id;
        // out here is created empty; the four buttons checked below must still count it as
        // present.
        std::filesystem::create_directories(root / "made/out");
        SetText(host.get(), form_ids::kInput, root / "made");
        for (int id : {form_ids::kViewOutput, form_ids::kExploreOutput, form_ids::kRotate, form_ids::kPackages}) {
            EXPECT_TRUE(Enabled(host.get(), id)) << id;
        }
        // Removing the run's output and thumbs folders lets the second host start with the output
        // buttons disabled again.
        std::filesystem::remove_all(root / "fresh");
        std::filesystem::remove_all(root / "made");
        std::filesystem::remove_all(output);
        std::filesystem::remove_all(input + "/thumbs");
    }
}

TEST_F(FormsTest, TestSampleShowsItsSizeCountAndTheTiffNoteOnlyInTheForm) {
    // 40 x 30 at 50 percent must give the "20 x 15 pixels" checked below; readme.txt makes the
    // folder hold two files.
    WriteImage(input + "/photo.tif", ImageFormat::Tiff, 40, 30);
    test::WriteFile(input + "/readme.txt", "x");
    for (const bool inForm : {true, false}) {
        SCOPED_TRACE(inForm);
        std::unique_ptr<BatchHost> host = MakeHost(inForm);
        PointAt(host.get(), input);
        SetText(host.get(), form_ids::kPercent, "50");
        // The sample must still be written, so starting a run has to clear a stop left over from
        // earlier.
        g_batchCancel = true;  // a stop that came too late for the last run
        Click(host.get(), form_ids::kTestSample);
        ASSERT_TRUE(WaitIdle(*host));
        const std::string sample = output + "/photo.tif";
        ASSERT_TRUE(test::FileExists(sample));
        // Bytes are divided by 1000, so a 3500-byte sample would be 3.5 kilobytes.
        const double kilobytes = std::filesystem::file_size(sample) / 1000.0;
        const std::string page = host->ResultsIfCreated()->Html();
        EXPECT_NE(page.find(FormatKilobytes(kilobytes)), std::string::npos) << page;
        // The folder estimate is the sample size times the file count, here 2, counting readme.txt
        // as well.
        EXPECT_NE(page.find("2 files in directory ~" + FormatKilobytes(2 * kilobytes)), std::string::npos) << page;
        EXPECT_NE(page.find("20 x 15 pixels, quality = 100"), std::string::npos) << page;
        EXPECT_EQ(page.find("This is a TIFF file") != std::string::npos, inForm);
        // A sample reports only through its page and asks no question.
        EXPECT_TRUE(services.messageBoxes.shown.empty());
        std::filesystem::remove_all(output);
    }
}

TEST_F(FormsTest, TestSampleOfAnEmptyFolderSaysSo) {
    LumoForm form;
    PointAt(&form, input);
    Click(&form, form_ids::kTestSample);
    ASSERT_TRUE(WaitIdle(form));
    // With no picture to sample, the page is exactly kNoSamplePage and nothing else.
    EXPECT_EQ(form.ResultsIfCreated()->Html(), kNoSamplePage);
}

// The field the refusal is about takes the focus, its text selected, as a field that does
// not parse does in the data exchange.
void ExpectRefusedFieldFocused(QWidget* host, int field) {
    // A null edit means the field is not a line edit; the assertion then leaves the helper before
    // the pointer is dereferenced.
    auto* edit = FindControlAs<QLineEdit>(host, field);
    ASSERT_NE(edit, nullptr) << field;
    EXPECT_EQ(QApplication::focusWidget(), edit) << "the focus is not on field " << field;
    // Equal selected text and full text means the whole field is selected, ready to be typed over.
    EXPECT_EQ(edit->selectedText(), edit->text()) << field;
}

// Shows host as the active window with the focus on a field no refusal is about.
void ShowWithFocusElsewhere(QWidget* host, int elsewhere = form_ids::kQuality) {
    host->show();
    // Making the window active lets setFocus change QApplication::focusWidget. The ASSERT then
    // proves the focus starts elsewhere, so a later focus on the refused field was moved there by
    // the refusal.
    QApplication::setActiveWindow(host);
    FindControl(host, elsewhere)->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), FindControl(host, elsewhere));
}

TEST_F(FormsTest, RefusedSettingsStartNothingStoreNothingAndFocusTheirField) {
    std::filesystem::create_directories(root / "other");
    // The link points at input itself, so an output given as this link must be refused as the same
    // folder.
    std::filesystem::create_directory_symlink(input, root / "link");
    struct Case {
        std::string percent, in, out, message;
        int field;
    };
    // Each case fails exactly one check. The "IN" case differs from "in" only in case, and it is
    // refused as the same folder too.
    const std::vector<Case> cases = {
        {"0", input, root / "other", kPercentZeroMessage, form_ids::kPercent},
        {"50", "", root / "other", kInputEmptyMessage, form_ids::kInput},
        {"50", input, "", kOutputEmptyMessage, form_ids::kOutput},
        {"50", input, input + "/", kSameFoldersMessage, form_ids::kOutput},
        {"50", root / "IN", root / "in", kSameFoldersMessage, form_ids::kOutput},
        {"50", input, root / "link", kSameFoldersMessage, form_ids::kOutput},
        {"abc", input, root / "other", kPercentNotNumberMessage, form_ids::kPercent},
    };
    LumoForm form;
    CLumoDlg dialog;
    // Autoset is turned off in both windows, so typing the input folder no longer overwrites the
    // typed output.
    FindControlAs<QAbstractButton>(&form, form_ids::kAutoset)->click();  // off: the output is typed
    FindControlAs<QAbstractButton>(&dialog, form_ids::kAutoset)->click();
    // The baseline is saved once. Every refused click must leave the store equal to it, compared
    // as a whole struct.
    form.SaveSettings();
    const LumoFormSettings before = StoredForm();
    for (const Case& c : cases) {
        for (BatchHost* host : {static_cast<BatchHost*>(&form), static_cast<BatchHost*>(&dialog)}) {
            // 7 cases in 2 windows with 2 buttons give 28 refusals, each expected to show exactly
            // one box.
            for (int button : {form_ids::kResize, form_ids::kTestSample}) {
                SCOPED_TRACE(c.in + " -> " + c.out + " " + c.percent + " " + std::to_string(button));
                services.messageBoxes.shown.clear();
                // Percent goes first, then input, then output. With autoset off, the input no
                // longer changes the output, so the output keeps its typed value.
                SetText(host, form_ids::kPercent, c.percent);
                SetText(host, form_ids::kInput, c.in);
                SetText(host, form_ids::kOutput, c.out);
                ShowWithFocusElsewhere(host);
                Click(host, button);
                ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
                EXPECT_EQ(services.messageBoxes.shown[0].text, c.message);
                ExpectRefusedFieldFocused(host, c.field);
                EXPECT_FALSE(host->RunActive());
                // Besides the host's own flag, there must be no run counted anywhere and no worker
                // thread started.
                EXPECT_EQ(ActiveFormRuns(), 0);
                EXPECT_EQ(ProgramWorkers().RunningCount(), 0u);
                EXPECT_TRUE(Enabled(host, form_ids::kTestSample));
                EXPECT_EQ(StoredForm(), before);
            }
        }
    }
}

// A percent of 0 used to stop a run by height while its field was read-only: the person
// could not mend it without switching back. Only the chosen resize's field counts, by name.
TEST_F(FormsTest, OnlyTheChosenResizesFieldIsCheckedAndItIsNamed) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    // Each choice pairs a resize radio button with the one field it reads and the message that
    // names that field.
    const struct {
        int radio, field;
        const char* message;
    } choices[] = {
        {form_ids::kResizeHeight, form_ids::kHeight, kHeightZeroMessage},
        {form_ids::kResizeShorter, form_ids::kShorterSide, kShorterSideZeroMessage},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& choice : choices) {
            SCOPED_TRACE(std::to_string(inForm) + " " + std::to_string(choice.field));
            std::unique_ptr<BatchHost> host = MakeHost(inForm);
            PointAt(host.get(), input);
            Click(host.get(), choice.radio);
            // Choosing height or shorter side makes the percent field read-only, so its 0 must be
            // ignored by the checks.
            ASSERT_TRUE(FindControlAs<QLineEdit>(host.get(), form_ids::kPercent)->isReadOnly());
            SetText(host.get(), form_ids::kPercent, "0");
            SetText(host.get(), choice.field, "0");
            services.messageBoxes.shown.clear();
            ShowWithFocusElsewhere(host.get());
            Click(host.get(), form_ids::kTestSample);
            ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
            EXPECT_EQ(services.messageBoxes.shown[0].text, choice.message);
            ExpectRefusedFieldFocused(host.get(), choice.field);
            EXPECT_FALSE(host->RunActive());

            // With the chosen field at 12, the same click must run without any box, proving the
            // percent's 0 is ignored.
            SetText(host.get(), choice.field, "12");
            services.messageBoxes.shown.clear();
            Click(host.get(), form_ids::kTestSample);
            ASSERT_TRUE(WaitIdle(*host));
            EXPECT_TRUE(services.messageBoxes.shown.empty());
            EXPECT_TRUE(test::FileExists(output + "/a.jpg"));
            std::filesystem::remove_all(output);
        }
    }
}

// What a run would quietly change or drop is refused before it starts, in both windows: no
// run, and the focus on the field to mend (for the watermark's image, the button that opens
// its settings).
TEST_F(FormsTest, EachCheckBeforeARunRefusesItsFieldInBothWindows) {
    using namespace form_ids;
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    const std::string notAPicture = root / "logo.png";
    test::WriteFile(notAPicture, "not a picture");
    // typed returns a change that just types text into a field. The changes are built as closures
    // so each case can be run on either host.
    const auto typed = [](int id, const char* text) { return [id, text](QWidget* host) { SetText(host, id, text); }; };
    // Autoset is turned off first, or typing the input folder would overwrite the typed thumbnail
    // folder.
    const auto thumbsIn = [](const std::string& folder) {
        return [folder](QWidget* host) {
            Click(host, kAutoset);  // off: the thumbnail folder is typed
            SetText(host, kThumbs, folder);
        };
    };
    // The watermark's settings live in the global g_watermarkDialog, not in the host, which is why
    // each case resets them.
    const auto imageWatermark = [](const std::string& path) {
        return [path](QWidget* host) {
            Click(host, kUseWatermark);
            g_watermarkDialog.settings.kind = WatermarkKind::Image;
            g_watermarkDialog.settings.imagePath = path;
        };
    };
    const struct {
        const char* name;
        std::function<void(QWidget*)> change;
        std::string message;
        int field;
    } cases[] = {
        {"thumbnail size 0", typed(kThumbSize, "0"), kThumbSizeZeroMessage, kThumbSize},
        {"thumbnails in the input folder", thumbsIn(input), kSameThumbnailInputMessage, kThumbs},
        {"thumbnails in the output folder", thumbsIn(output), kSameThumbnailOutputMessage, kThumbs},
        {"a percentage past any picture", typed(kPercent, "99999999999"), kPercentTooLargeMessage, kPercent},
        {"a percentage below any pixel", typed(kPercent, "0.001"), kPercentTooSmallMessage, kPercent},
        {"a height past any picture",
         [](QWidget* host) {
             Click(host, kResizeHeight);
             SetText(host, kHeight, "70000");
         },
         kHeightTooLargeMessage, kHeight},
        {"an image watermark without its image", imageWatermark(""), kWatermarkImageMissingMessage, kWatermark},
        {"an image watermark that is no picture", imageWatermark(notAPicture),
         std::string(kWatermarkImageUnreadableMessage) + "\n" + notAPicture, kWatermark},
    };
    for (const bool inForm : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inForm ? "form: " : "window: ") + c.name);
            g_watermarkDialog.settings = {};
            std::unique_ptr<BatchHost> host = MakeHost(inForm);
            PointAt(host.get(), input);
            c.change(host.get());
            services.messageBoxes.shown.clear();
            // The focus starts on the input field, which none of these cases is about.
            ShowWithFocusElsewhere(host.get(), kInput);
            Click(host.get(), kResize);
            ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
            EXPECT_EQ(services.messageBoxes.shown[0].text, c.message);
            EXPECT_EQ(QApplication::focusWidget(), FindControl(host.get(), c.field));
            // The watermark button is not a line edit, so FindControlAs returns null for it and
            // the selection check is skipped.
            if (auto* edit = FindControlAs<QLineEdit>(host.get(), c.field)) {
                EXPECT_EQ(edit->selectedText(), edit->text());
            }
            EXPECT_FALSE(host->RunActive());
            EXPECT_EQ(ProgramWorkers().RunningCount(), 0u);
        }
    }
    // None of the 16 refusals may have written output.
    EXPECT_FALSE(test::FileExists(output + "/a.jpg"));
}

TEST_F(FormsTest, ASecondPressStopsAndNoOtherRunStartsMeanwhile) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    LumoForm form;
    CLumoDlg dialog;
    PointAt(&form, input);
    PointAt(&dialog, input);
    HeldWorkers held;
    Click(&form, form_ids::kResize);
    ASSERT_TRUE(form.RunActive());
    // Waiting until the worker is inside the probe makes sure the second press stops a run that
    // has really started.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.started == 1; }, kTimeoutMs));

    Click(&form, form_ids::kResize);  // reads "Stop"
    EXPECT_TRUE(g_batchCancel);
    // The probe heeds g_batchCancel, so clearing it keeps the worker held while the other starts
    // are tried.
    g_batchCancel = false;  // keep the run held for the checks below
    // Four starts from both windows, by button handler and by selection, are each attempted, and
    // each must be turned away.
    form.OnTestSample();
    dialog.OnResizePhotos();
    dialog.OnTestSample();
    form.ResizeSelected({input + "/a.jpg"});
    EXPECT_EQ(ActiveFormRuns(), 1);
    EXPECT_EQ(ProgramWorkers().RunningCount(), 1u);
    EXPECT_FALSE(dialog.RunActive());

    services.messageBoxes.answers = {IDNO};
    held.released = true;
    ASSERT_TRUE(WaitIdle(form));
    // started still equal to 1 after the release shows that none of the refused starts was queued
    // and run later.
    EXPECT_EQ(held.started, 1);
}

TEST_F(FormsTest, TestSampleDuringADialogRunStartsNothing) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    LumoForm form;
    CLumoDlg dialog;
    PointAt(&form, input);
    PointAt(&dialog, input);
    HeldWorkers held;
    Click(&dialog, form_ids::kResize);
    ASSERT_TRUE(dialog.RunActive());
    // The dialog's toggle stays enabled during its run, while its resize button is disabled.
    EXPECT_TRUE(Enabled(&dialog, form_ids::kToggle));  // the way to the form's stop
    EXPECT_FALSE(Enabled(&dialog, form_ids::kResize));
    Click(&form, form_ids::kTestSample);
    EXPECT_FALSE(form.RunActive());
    EXPECT_EQ(ActiveFormRuns(), 1);
    // The refused sample must not leave the sample flag set on the form.
    EXPECT_FALSE(form.SampleFlag());
    services.messageBoxes.answers = {IDNO};
    held.released = true;
    ASSERT_TRUE(WaitIdle(dialog));
    EXPECT_EQ(held.started, 1);
    EXPECT_TRUE(Enabled(&dialog, form_ids::kToggle));
    // The only box is the dialog's finished question, so the refused sample showed none.
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, kFinishedQuestionDialog);
}

// A folder that cannot take the outputs used to show "PROCESSING ERROR" and then ask to see
// the resized images anyway: now one box names what was not written and asks nothing.
// Each file is named with the reason the system gave for it.
TEST_F(FormsTest, AnOutputFolderThatCannotBeWrittenEndsInOneBoxWithoutTheQuestion) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    WriteImage(input + "/b b.png", ImageFormat::Png);
    // FullFolder comes from the test support; a case that needs it is skipped, with the reason
    // printed, where it is unavailable.
    const test::FullFolder full;
    const struct {
        const char* name;
        bool needsFullFolder;
        std::function<void()> block;
        std::string reason;
    } cases[] = {
        {"a full disk", true, [&] { std::filesystem::create_directory_symlink(full.Path(), output); },
         "No space left on device"},
    };
    for (const auto& c : cases) {
        if (c.needsFullFolder && !full.Available()) {
            std::printf("skipped \"%s\": %s\n", c.name, full.Why().c_str());
            continue;
        }
        // remove on a symlink removes the link, not its target; on an absent path it returns false
        // without throwing.
        std::filesystem::remove(output);
        c.block();
        for (const bool inForm : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (inForm ? ", form" : ", dialog"));
            services.messageBoxes.shown.clear();
            std::unique_ptr<BatchHost> host = MakeHost(inForm);
            PointAt(host.get(), input);
            Click(host.get(), form_ids::kResize);
            ASSERT_TRUE(WaitIdle(*host));
            ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
            const FakeMessageBoxes::Shown& box = services.messageBoxes.shown[0];
            // Told once, by the folder, with what it cost.
            EXPECT_EQ(box.text, "No file was written.\n\n2 photos were not written, refused by the output folder:\n" +
                                    output + ": " + c.reason);
            // MB_OK with no question: nothing was written, so there is no output to offer.
            EXPECT_EQ(box.type, MB_OK | MB_ICONWARNING);
            // The results window may never have been created; if it was, it must stay hidden.
            EXPECT_TRUE(host->ResultsIfCreated() == nullptr || host->ResultsIfCreated()->isHidden());
        }
    }
    std::filesystem::remove(output);
}

// A folder as people have them ends in one box that names exactly what was not read and what
// was read only in part, and still offers the output, in each interface's words.
TEST_F(FormsTest, AMixedFolderEndsInOneBoxNamingWhatFailedAndWhatWasDamaged) {
    WriteImage(input + "/good one.jpg", ImageFormat::Jpeg, 64, 48);
    WriteImage(input + "/good.png", ImageFormat::Png);
    // The hidden dot file is processed like any other picture and is counted among the 4 written
    // files.
    WriteImage(input + "/.beach.jpg", ImageFormat::Jpeg);
    // whole.jpg is written under root, not under input, so it only serves as the source of the
    // truncated copy.
    WriteImage(root / "whole.jpg", ImageFormat::Jpeg, 160, 120);
    const std::string whole = test::ReadFile(root / "whole.jpg");
    // Keeps the first two thirds, so a 3000-byte JPEG leaves 2000 bytes. The file is still
    // written, but reported as damaged.
    test::WriteFile(input + "/cut.jpg", whole.substr(0, whole.size() * 2 / 3));
    test::WriteFile(input + "/notes.jpg", "just some text\n");
    test::WriteFile(input + "/empty.jpg", "");
    for (const bool inForm : {true, false}) {
        SCOPED_TRACE(inForm);
        services.messageBoxes.shown.clear();
        services.messageBoxes.answers = {IDNO};
        std::unique_ptr<BatchHost> host = MakeHost(inForm);
        PointAt(host.get(), input);
        Click(host.get(), form_ids::kResize);
        ASSERT_TRUE(WaitIdle(*host));
        ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
        // Each unreadable file has the run's reason beside its name, whatever its words.
        const std::string& text = services.messageBoxes.shown[0].text;
        const std::string head = "4 files were written.\n\n2 files were not written:\n";
        const std::string tail = std::string("\n\n") + kDamagedHeading + "\ncut.jpg\n\n" +
                                 (inForm ? kFinishedQuestionForm : kFinishedQuestionDialog);
        ASSERT_EQ(text.rfind(head, 0), 0u) << text;
        ASSERT_GT(text.size(), head.size() + tail.size());
        ASSERT_EQ(text.substr(text.size() - tail.size()), tail) << text;
        // The part between head and tail is split on newlines into the unwritten names, one line
        // each.
        const QStringList names = QString::fromStdString(text.substr(head.size(), text.size() - head.size() - tail.size()))
                                      .split(u'\n');
        ASSERT_EQ(names.size(), 2) << text;
        // "empty.jpg: " is 11 characters long, so a longer line must carry a reason; the same
        // holds for "notes.jpg: ".
        EXPECT_TRUE(names[0].startsWith(u"empty.jpg: ") && names[0].size() > 11) << text;
        EXPECT_TRUE(names[1].startsWith(u"notes.jpg: ") && names[1].size() > 11) << text;
        EXPECT_EQ(services.messageBoxes.shown[0].type, MB_YESNO | MB_ICONWARNING);
        std::filesystem::remove_all(output);
    }
}

// Nothing shows while a run goes on; what it reported comes in the one box at its end, whose
// "Yes" opens the output page because a file was written.
TEST_F(FormsTest, FailuresDuringARunWaitForTheSummaryAtItsEnd) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    LumoForm form;
    PointAt(&form, input);
    HeldWorkers held;
    Click(&form, form_ids::kResize);
    ASSERT_TRUE(form.RunActive());
    for (int i = 0; i < 22; ++i) {
        // The failures are posted straight to the form's handle while the worker is held, as a
        // worker's reports would arrive.
        Post(form.Handle(), WM_BATCH_FILE_FAILED{input + "/bad" + std::to_string(i) + ".jpg", "why"});
    }
    Post(form.Handle(), WM_BATCH_FILE_DAMAGED{input + "/cut.jpg", output + "/cut.jpg"});
    // Delivers the posted reports at once, so the check below proves that they were stored and not
    // shown.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(services.messageBoxes.shown.empty());

    services.messageBoxes.answers = {IDYES};
    held.released = true;
    ASSERT_TRUE(WaitIdle(form));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    const std::string& text = services.messageBoxes.shown[0].text;
    // The 22 posted failures are counted, though only a.jpg was really processed.
    EXPECT_EQ(text.rfind("1 file was written.\n\n22 files were not written:\nbad0.jpg: why\n", 0), 0u) << text;
    // The list stops after 20 names, bad0 to bad19; the remaining 22 - 20 = 2 are summed up as
    // "and 2 more".
    EXPECT_NE(text.find("\nbad19.jpg: why\nand 2 more\n\n" + std::string(kDamagedHeading) + "\ncut.jpg"),
              std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - std::strlen(kFinishedQuestionForm)), kFinishedQuestionForm);
    ASSERT_NE(form.ResultsIfCreated(), nullptr);
    // Yes opens the output page, which must link to the one written file.
    EXPECT_NE(form.ResultsIfCreated()->Html().find(FileUrl(output + "/a.jpg")), std::string::npos);

    // The next run starts with a clean report.
    services.messageBoxes.shown.clear();
    services.messageBoxes.answers = {IDNO};
    Click(&form, form_ids::kResize);
    ASSERT_TRUE(WaitIdle(form));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    // Had the earlier failures been kept, they would appear again; the box holds only the
    // question.
    EXPECT_EQ(services.messageBoxes.shown[0].text, kFinishedQuestionForm);
}

TEST_F(FormsTest, EscapeInDialogModeSavesAndKeepsTheWindow) {
    CLumoDlg dialog;
    dialog.show();
    dialog.activateWindow();
    // The key click must reach an active window, or Escape would go nowhere.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    SetText(&dialog, form_ids::kPercent, "33");
    QTest::keyClick(FindControl(&dialog, form_ids::kQuality), Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    LumoDlgSettings stored;
    WatermarkDialogSettings watermark;
    // The Dialog-mode settings are read back from the store to prove that Escape saved the typed
    // 33.
    LoadDialogSettings(*store, stored, watermark);
    EXPECT_EQ(stored.percent, 33.0);
}

// Closing used to join the worker with the window still on the screen. Now it saves, asks the
// run to stop and takes the results window away; the run ends by itself, and its end, with
// nobody left to see it, shows no box.
TEST_F(FormsTest, ClosingDuringARunSavesAndAsksTheRunToStopWithoutWaiting) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    for (const bool inForm : {true, false}) {
        SCOPED_TRACE(inForm);
        std::unique_ptr<BatchHost> host = MakeHost(inForm);
        host->show();
        PointAt(host.get(), input);
        // A page shown before the run must be hidden by the close too.
        host->ShowPage("<html><body>earlier</body></html>");
        ASSERT_TRUE(host->ResultsIfCreated()->isVisible());
        // false: this worker ignores the stop and stays until released, so close() cannot wait for
        // it to finish.
        HeldWorkers held(false);
        Click(host.get(), form_ids::kResize);
        ASSERT_TRUE(host->RunActive());
        ASSERT_TRUE(QTest::qWaitFor([&] { return held.started == 1; }, kTimeoutMs));
        SetText(host.get(), form_ids::kQuality, "61");
        services.messageBoxes.shown.clear();
        host->close();
        // Back from the close while the worker still holds its file.
        EXPECT_TRUE(host->RunActive());
        EXPECT_EQ(ProgramWorkers().RunningCount(), 1u);
        EXPECT_FALSE(host->isVisible());
        EXPECT_FALSE(host->ResultsIfCreated()->isVisible());
        EXPECT_TRUE(g_batchCancel);
        LumoDlgSettings stored;
        WatermarkDialogSettings watermark;
        // In both iterations the Dialog-mode loader must find 61, so the form's close also stores
        // this value where LoadDialogSettings reads it.
        LoadDialogSettings(*store, stored, watermark);
        EXPECT_EQ(stored.quality, 61);

        held.released = true;
        ASSERT_TRUE(WaitIdle(*host));
        EXPECT_EQ(ActiveFormRuns(), 0);
        EXPECT_TRUE(services.messageBoxes.shown.empty());
        // The close raised the stop flag; clearing it lets the second iteration start without it.
        g_batchCancel = false;
    }
}

TEST_F(FormsTest, InputFolderFromTheTreeAndTheSelectionOfOnePress) {
    LumoForm form;
    // The trailing slash is dropped, and the thumbnail folder follows at input + "/thumbs".
    form.SetInputFolder(input + "/");
    EXPECT_EQ(Text(&form, form_ids::kInput), input);
    EXPECT_EQ(Text(&form, form_ids::kThumbs), input + "/thumbs");
    // "|" is ignored and leaves the input unchanged, while "/" is kept as it is.
    form.SetInputFolder("|");
    EXPECT_EQ(Text(&form, form_ids::kInput), input);
    form.SetInputFolder("/");
    EXPECT_EQ(Text(&form, form_ids::kInput), "/");

    // An empty selection shows kNoSelectionMessage and starts no run.
    form.ResizeSelected({});
    EXPECT_EQ(services.messageBoxes.shown.back().text, kNoSelectionMessage);
    EXPECT_FALSE(form.RunActive());
}

// "Resize Selected" runs exactly the selection; the next "Resize All" the whole folder again.
TEST_F(FormsTest, TheBrowsersSelectionBelongsToItsOwnRunOnly) {
    WriteImage(input + "/a.jpg", ImageFormat::Jpeg);
    WriteImage(input + "/b.jpg", ImageFormat::Jpeg);
    LumoForm form;
    PointAt(&form, input);
    // Two queued No answers, one for each run's finished question.
    services.messageBoxes.answers = {IDNO, IDNO};
    {
        HeldWorkers held;
        form.ResizeSelected({input + "/b.jpg"});
        ASSERT_TRUE(form.RunActive());
        EXPECT_EQ(form.Job().files, StringList{input + "/b.jpg"});
        held.released = true;
        ASSERT_TRUE(WaitIdle(form));
    }
    EXPECT_FALSE(test::FileExists(output + "/a.jpg"));
    EXPECT_TRUE(test::FileExists(output + "/b.jpg"));
    // A whole-folder run is read right after its start: its file list must be empty again, not the
    // earlier selection.
    form.ResizeFolder();
    EXPECT_TRUE(form.Job().files.empty());
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_TRUE(test::FileExists(output + "/a.jpg"));
}

// The rotate dialog turns the run's thumbnails with the photos, so it needs both folders.
TEST_F(FormsTest, RotateOpensOnTheOutputAndThumbnailFolders) {
    // The output folder exists before each host is made, so Rotate is enabled from the start.
    std::filesystem::create_directories(output);
    WriteImage(output + "/a.png", ImageFormat::Png);
    for (const bool form : {true, false}) {
        std::unique_ptr<BatchHost> host = MakeHost(form);
        // Rotate is enabled once the output folder exists.
        if (form) static_cast<LumoForm*>(host.get())->SetInputFolder(input);
        PointAt(host.get(), input);
        const std::string thumbs = Text(host.get(), form_ids::kThumbs);
        ASSERT_EQ(thumbs, input + "/thumbs");
        std::vector<std::pair<std::string, std::string>> opened;
        // The hook stands in for the rotate dialog and records both folders it is opened with.
        ApplicationFormHooks().rotate = [&](QWidget*, const std::string& folder, const std::string& thumbFolder) {
            opened.emplace_back(folder, thumbFolder);
        };
        Click(host.get(), form_ids::kRotate);
        // Cleared right after the click, because the lambda refers to opened, a local that the
        // next iteration replaces.
        ApplicationFormHooks().rotate = nullptr;
        ASSERT_EQ(opened.size(), 1u) << (form ? "form" : "window");
        EXPECT_EQ(opened[0].first, output);
        EXPECT_EQ(opened[0].second, thumbs);
    }
}

}  // namespace
}  // namespace kelvara
