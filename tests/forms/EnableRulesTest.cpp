// The enable rules of both settings windows, without a widget.
#include "forms/EnableRules.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "forms/ControlIds.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using namespace form_ids;
using State = FolderState;

// Keeps only the ids of a state map, so a test compares which controls a decision covers whatever
// their values.
std::set<int> Keys(const std::map<int, bool>& states) {
    std::set<int> keys;
    for (const auto& [id, value] : states) keys.insert(id);
    return keys;
}

// Both windows, idle or running, must cover the same controls: running may change a state but
// never adds or drops a key.
TEST(EnableRulesTest, EveryControlOfEachWindowHasAState) {
    const std::set<int> shared = {kBrowseInput,  kBrowseOutput, kBrowseThumbs, kViewInput,    kViewOutput,
                                  kViewThumbs,   kExploreInput, kExploreOutput, kExploreThumbs, kAutoset,
                                  kResizePercent, kResizeHeight, kResizeShorter, kUseWatermark, kWatermark,
                                  kFast,         kThumbType,    kEffect,        kTestSample,   kResize,
                                  kRotate,       kPackages,     kToggle,        kHelp,         kAbout,
                                  kClose};
    // The form is the shared set plus kUpload; the Dialog-mode window's map must not hold kUpload
    // at all.
    std::set<int> form = shared;
    form.insert(kUpload);
    // The text fields: they get a read-only state, never an enabled one, and both windows have the
    // same eight.
    const std::set<int> edits = {kInput, kOutput, kThumbs, kPercent, kHeight, kShorterSide, kQuality, kThumbSize};
    for (const InterfaceKind kind : {InterfaceKind::ExplorerForm, InterfaceKind::DialogWindow}) {
        for (const bool running : {false, true}) {
            FormFacts facts;
            facts.kind = kind;
            facts.running = running;
            const ControlStates states = DecideControlStates(facts);
            EXPECT_EQ(Keys(states.enabled), kind == InterfaceKind::ExplorerForm ? form : shared);
            EXPECT_EQ(Keys(states.readOnly), edits);
        }
    }
}

// The buttons that depend on the folders and on the runs, for the folder states a person meets.
// One rule in both windows: a button that needs a folder needs it to exist, and an empty
// folder exists. No window starts a second run; the form stops any run, its own or one started
// in Dialog mode; the Dialog-mode window keeps its toggle during its run, the way to that stop.
TEST(EnableRulesTest, FolderButtonsAndRunsDecideTheButtonsOfBothWindows) {
    // One situation per row: the window, each folder's state, whether this window runs and whether
    // another run goes, then the expected buttons.
    struct Case {
        const char* name;
        InterfaceKind kind;
        State input, output, thumbs;
        bool running, anotherRunning;
        // Expected: each folder row's view and folder, Rotate/Generate(/Upload), Test Sample, the
        // toggle, Close, the run button, and whether it reads "Stop".
        bool inputRow, outputRow, thumbsRow, publish, sample, toggle, close, resize, stop;
    };
    constexpr InterfaceKind kForm = InterfaceKind::ExplorerForm;
    constexpr InterfaceKind kDialog = InterfaceKind::DialogWindow;
    constexpr State kUnset = State::Unset;
    constexpr State kMissing = State::Missing;
    constexpr State kEmpty = State::Empty;
    constexpr State kFull = State::HasEntries;
    // Read across, "output with files" has input and output HasEntries and thumbs Missing: the
    // input and output rows light, the thumbs row does not, and publishing is on because while
    // idle it follows the output folder, as "dialog, output missing" shows by turning it off. Test
    // Sample is on whenever no run goes, even with nothing named; Close is off only during the
    // window's own run; the form's run button stays on to stop either run and shows Stop, while
    // the Dialog-mode window disables it for any run and never shows Stop.
    const Case cases[] = {
        // name, window, folders, own run, other run: rows, publish, sample, toggle, close, resize, stop
        {"nothing named", kForm, kUnset, kUnset, kUnset, false, false,  //
         false, false, false, false, true, true, true, true, false},
        {"missing folders", kForm, kMissing, kMissing, kMissing, false, false,  //
         false, false, false, false, true, true, true, true, false},
        {"empty folders exist", kForm, kEmpty, kEmpty, kEmpty, false, false,  //
         true, true, true, true, true, true, true, true, false},
        {"output with files", kForm, kFull, kFull, kMissing, false, false,  //
         true, true, false, true, true, true, true, true, false},
        {"own run", kForm, kFull, kFull, kEmpty, true, false,  //
         true, true, true, false, false, false, false, true, true},
        {"own run, nothing named", kForm, kUnset, kUnset, kUnset, true, false,  //
         false, false, false, false, false, false, false, true, true},
        {"a Dialog-mode run", kForm, kFull, kFull, kFull, false, true,  //
         true, true, true, false, false, true, true, true, true},
        {"dialog, nothing named", kDialog, kUnset, kUnset, kUnset, false, false,  //
         false, false, false, false, true, true, true, true, false},
        {"dialog, missing folders", kDialog, kMissing, kMissing, kMissing, false, false,  //
         false, false, false, false, true, true, true, true, false},
        {"dialog, output missing", kDialog, kFull, kMissing, kMissing, false, false,  //
         true, false, false, false, true, true, true, true, false},
        {"dialog, empty folders exist", kDialog, kEmpty, kEmpty, kEmpty, false, false,  //
         true, true, true, true, true, true, true, true, false},
        {"dialog, own run", kDialog, kFull, kFull, kFull, true, false,  //
         true, true, true, false, false, true, false, false, false},
        {"dialog, another run", kDialog, kFull, kFull, kFull, false, true,  //
         true, true, true, false, false, true, true, false, false},
    };
    // SCOPED_TRACE puts the case name in every failure below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FormFacts facts;
        facts.kind = c.kind;
        facts.input = c.input;
        facts.output = c.output;
        facts.thumbs = c.thumbs;
        facts.running = c.running;
        facts.anotherRunning = c.anotherRunning;
        const ControlStates states = DecideControlStates(facts);
        // at() throws for an id that is not in the map, so a control the decision leaves out fails
        // the case instead of reading as false.
        const auto enabled = [&states](int id) { return states.enabled.at(id); };
        EXPECT_EQ(enabled(kViewInput), c.inputRow);
        EXPECT_EQ(enabled(kExploreInput), c.inputRow);
        EXPECT_EQ(enabled(kViewOutput), c.outputRow);
        EXPECT_EQ(enabled(kExploreOutput), c.outputRow);
        EXPECT_EQ(enabled(kViewThumbs), c.thumbsRow);
        EXPECT_EQ(enabled(kExploreThumbs), c.thumbsRow);
        EXPECT_EQ(enabled(kRotate), c.publish);
        EXPECT_EQ(enabled(kPackages), c.publish);
        // Only the form has Upload; asking the Dialog-mode window's map for it would throw.
        if (c.kind == kForm) {
            EXPECT_EQ(enabled(kUpload), c.publish);
        }
        EXPECT_EQ(enabled(kTestSample), c.sample);
        // The toggle is off only in the form's own run; the form keeps it during a Dialog-mode run
        // and the Dialog-mode window keeps it during its own.
        EXPECT_EQ(enabled(kToggle), c.toggle);
        EXPECT_EQ(enabled(kClose), c.close);
        EXPECT_EQ(enabled(kResize), c.resize);
        EXPECT_EQ(states.showStop, c.stop);
        // Browsing for the input and the settings stay usable whatever the folders and the run.
        for (int id : {kBrowseInput, kAutoset, kResizePercent, kThumbType, kEffect, kUseWatermark, kHelp}) {
            EXPECT_TRUE(enabled(id)) << id;
        }
    }
}

// For both windows, autoset makes the output and thumbnail fields read-only and disables their
// browse buttons, the input field is never read-only, each size field is read-only unless its
// resize is chosen, and the watermark button follows its check.
TEST(EnableRulesTest, ChecksAndTheResizeChoiceDecideTheirFields) {
    struct Case {
        bool autoset;
        ResizeAction action;
        bool useWatermark;
    };
    for (const InterfaceKind kind : {InterfaceKind::ExplorerForm, InterfaceKind::DialogWindow}) {
        for (const Case& c : {Case{true, ResizeAction::Percent, false}, Case{false, ResizeAction::Height, true},
                              Case{true, ResizeAction::ShorterSide, true}, Case{false, ResizeAction::Percent, false}}) {
            // The action is traced as its number, so a failure names the case.
            SCOPED_TRACE(static_cast<int>(c.action));
            FormFacts facts;
            facts.kind = kind;
            facts.autoset = c.autoset;
            facts.action = c.action;
            facts.useWatermark = c.useWatermark;
            const ControlStates states = DecideControlStates(facts);
            EXPECT_EQ(states.enabled.at(kBrowseOutput), !c.autoset);
            EXPECT_EQ(states.enabled.at(kBrowseThumbs), !c.autoset);
            EXPECT_EQ(states.readOnly.at(kOutput), c.autoset);
            EXPECT_EQ(states.readOnly.at(kThumbs), c.autoset);
            EXPECT_FALSE(states.readOnly.at(kInput));
            EXPECT_EQ(states.readOnly.at(kPercent), c.action != ResizeAction::Percent);
            EXPECT_EQ(states.readOnly.at(kHeight), c.action != ResizeAction::Height);
            EXPECT_EQ(states.readOnly.at(kShorterSide), c.action != ResizeAction::ShorterSide);
            EXPECT_EQ(states.enabled.at(kWatermark), c.useWatermark);
        }
    }
}

// Folder states from the disk: an empty path is Unset; a missing path, the "|" node and a regular
// file are all Missing, since only a folder exists for these rules; a folder with no entries is
// Empty, with or without a trailing slash; a hidden file alone or a subfolder alone makes
// HasEntries.
TEST(EnableRulesTest, FolderStatesAreProbedFromTheFileSystem) {
    test::TempDir root;
    const std::string empty = root / "empty";
    const std::string hidden = root / "hidden";
    const std::string nested = root / "nested";
    std::filesystem::create_directories(empty);
    std::filesystem::create_directories(hidden);
    std::filesystem::create_directories(nested + "/sub");
    // The dot-file is the folder's only entry, so HasEntries there shows hidden names are counted.
    test::WriteFile(hidden + "/.only", "x");
    test::WriteFile(root / "file.jpg", "x");
    const std::pair<std::string, FolderState> cases[] = {
        {"", State::Unset},
        {root / "missing", State::Missing},
        {"|", State::Missing},  // the tree's "My Computer" node
        {root / "file.jpg", State::Missing},
        {empty, State::Empty},
        {empty + "/", State::Empty},
        {hidden, State::HasEntries},
        {nested, State::HasEntries},
    };
    // The path is printed with a failing case, as the pairs carry no names.
    for (const auto& [path, expected] : cases) EXPECT_EQ(ProbeFolder(path), expected) << path;
}

}  // namespace
}  // namespace kelvara
