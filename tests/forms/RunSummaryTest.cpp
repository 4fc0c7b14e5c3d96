// The box a run ends with, worked out from the run's report without a widget.
#include "forms/RunSummary.h"

#include <gtest/gtest.h>

#include "platform/ui/Services.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr char kQuestion[] = "Would you like to see the resized images?";

StringList Paths(const std::string& folder, int count) {
    StringList paths;
    for (int i = 0; i < count; ++i) paths.push_back(folder + "/photo" + std::to_string(i) + ".jpg");
    return paths;
}

BatchOutcome Outcome(int written, int thumbnails, bool stopped = false) {
    BatchOutcome outcome;
    outcome.written = written;
    outcome.thumbnails = thumbnails;
    outcome.stopped = stopped;
    return outcome;
}

BatchReport Report(BatchOutcome outcome, StringList failed = {}, StringList writeFailed = {},
                   StringList damaged = {}, StringList thumbnailFailed = {}) {
    BatchReport report;
    report.outcome = outcome;
    report.failed = std::move(failed);
    report.writeFailed = std::move(writeFailed);
    report.damaged = std::move(damaged);
    report.thumbnailFailed = std::move(thumbnailFailed);
    return report;
}

struct Case {
    const char* name;
    BatchReport report;
    RunSummary expected;
};

TEST(RunSummaryTest, EachKindOfRunEndsInItsOwnBox) {
    const std::vector<Case> cases = {
        {"every file written", Report(Outcome(3, 3)),
         {kQuestion, MB_YESNO | MB_ICONQUESTION, true}},
        {"stopped after writing", Report(Outcome(2, 2, true)),
         {kQuestion, MB_YESNO | MB_ICONQUESTION, true}},
        {"stopped before the first file", Report(Outcome(0, 0, true)),
         {kStoppedEmptyText, MB_OK | MB_ICONINFORMATION, false}},
        {"no image in the folder", Report(Outcome(0, 0)), {kNothingFoundText, MB_OK | MB_ICONINFORMATION, false}},
        {"output folder not writable",
         Report(Outcome(0, 0), {}, {"/out/a.jpg", "/out/b b.png"}),
         {std::string("No file was written.\n\n2 files were not written:\na.jpg\nb b.png\n\n") + kWriteFailedHint,
          MB_OK | MB_ICONWARNING, false}},
        {"one unreadable among good ones",
         Report(Outcome(2, 2), {"/in/notes.jpg"}),
         {std::string("2 files were written.\n\n1 file was not written:\nnotes.jpg\n\n") + kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"damaged and a thumbnail missing",
         Report(Outcome(1, 0), {}, {}, {"/in/cut.jpg"}, {"/th/cut.jpg"}),
         {std::string("1 file was written.\n\n") + kDamagedHeading + "\ncut.jpg\n\n1 thumbnail was not written.\n\n" +
              kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"stopped with a failure",
         Report(Outcome(1, 1, true), {"/in/x.jpg"}),
         {std::string("The run was stopped. 1 file was written.\n\n1 file was not written:\nx.jpg\n\n") + kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"three thumbnails missing",
         Report(Outcome(3, 0), {}, {}, {}, {"/t/a.jpg", "/t/b.jpg", "/t/c.jpg"}),
         {std::string("3 files were written.\n\n3 thumbnails were not written.\n\n") + kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SummarizeRun(c.report, kQuestion), c.expected) << c.name << "\n" << SummarizeRun(c.report, kQuestion).text;
    }
}

TEST(RunSummaryTest, LongListsNameTheFirstTwentyAndCountTheRest) {
    BatchReport report;
    report.failed = Paths("/in", 21);
    report.writeFailed = Paths("/out", 4);
    report.damaged = Paths("/in/damaged", 20);
    const RunSummary summary = SummarizeRun(report, kQuestion);
    const std::string& text = summary.text;
    EXPECT_NE(text.find("25 files were not written:\nphoto0.jpg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nphoto19.jpg\nand 5 more\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("photo20.jpg"), std::string::npos);  // the 21st is only counted
    // Twenty damaged names fit exactly: no "more" line after them.
    EXPECT_NE(text.find(std::string(kDamagedHeading) + "\nphoto0.jpg"), std::string::npos);
    EXPECT_EQ(text.find("more"), text.rfind("more"));
    EXPECT_FALSE(summary.offersPage);
}

TEST(RunSummaryTest, ATestSampleShowsABoxOnlyForWhatWentWrong) {
    EXPECT_EQ(SummarizeSampleRun(Report(Outcome(1, 0))), RunSummary{});
    EXPECT_EQ(SummarizeSampleRun(Report(Outcome(0, 0))), RunSummary{});  // the sample page says there was nothing
    const RunSummary failed = SummarizeSampleRun(Report(Outcome(1, 0), {"/in/bad.jpg"}));
    EXPECT_EQ(failed.text, "1 file was written.\n\n1 file was not written:\nbad.jpg");
    EXPECT_EQ(failed.type, MB_OK | MB_ICONWARNING);
    EXPECT_FALSE(failed.offersPage);
}

// A watermark preview ends in one box at most, whatever it could not read before its sample.
TEST(RunSummaryTest, APreviewNamesWhatItCouldNotReadInOneText) {
    const std::string causes = std::string("\n\n") + kFileProblemCauses;
    const struct {
        const char* name;
        StringList unreadable;
        bool sampleFound;
        std::string text;
    } cases[] = {
        {"a sample at once", {}, true, ""},
        {"nothing to show", {}, false, kNoTestImageText},
        {"one unreadable, as the box always said", {"/in/a.jpg"}, true, "File '/in/a.jpg' has a problem." + causes},
        {"several", {"/in/a.jpg", "/in/b c.png"}, true, "2 files have a problem:\na.jpg\nb c.png" + causes},
        {"no sample after them", {"/in/a.jpg", "/in/b.jpg"}, false,
         "2 files have a problem:\na.jpg\nb.jpg" + causes + "\n\n" + kNoTestImageText},
        {"twenty-three", Paths("/in", 23), true,
         "23 files have a problem:" + FileNameLines(Paths("/in", 20), 20) + "\nand 3 more" + causes},
    };
    for (const auto& c : cases) EXPECT_EQ(SummarizePreview(c.unreadable, c.sampleFound), c.text) << c.name;
}

TEST(RunSummaryTest, NamesStayAsTheyAreWhateverTheyHold) {
    const std::string hostile = "<b>bold<b> &amp; <img src=x>.jpg";
    const RunSummary summary = SummarizeRun(Report(Outcome(1, 0), {"/in/" + hostile}), kQuestion);
    EXPECT_NE(summary.text.find("\n" + hostile + "\n"), std::string::npos) << summary.text;
}

}  // namespace
}  // namespace kelvara
