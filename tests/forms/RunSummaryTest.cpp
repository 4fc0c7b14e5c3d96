// The box a run ends with, worked out from the run's report without a widget.
#include "forms/RunSummary.h"

#include <gtest/gtest.h>

#include "platform/ui/Services.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// Passed to SummarizeRun as the closing question; expected texts end with it only when something
// was written.
constexpr char kQuestion[] = "Would you like to see the resized images?";

// Gives photo0.jpg, photo1.jpg and so on, so cut lists can be checked by the index where they
// stop.
StringList Paths(const std::string& folder, int count) {
    StringList paths;
    for (int i = 0; i < count; ++i) paths.push_back(folder + "/photo" + std::to_string(i) + ".jpg");
    return paths;
}

// photos and done default to zero, which is the case where the stopped text gives no progress
// counts.
BatchOutcome Outcome(int written, int thumbnails, bool stopped = false, int photos = 0, int done = 0) {
    BatchOutcome outcome;
    outcome.written = written;
    outcome.thumbnails = thumbnails;
    outcome.stopped = stopped;
    outcome.photos = photos;
    outcome.done = done;
    return outcome;
}

// Reason lists are matched to their path lists by position; an empty reason leaves only the file
// name.
BatchReport WithReasons(BatchReport report, StringList reasons) {
    report.failedReasons = std::move(reasons);
    return report;
}

BatchReport WithWriteReasons(BatchReport report, StringList reasons) {
    report.writeFailedReasons = std::move(reasons);
    return report;
}

BatchReport WithThumbnailReasons(BatchReport report, StringList reasons) {
    report.thumbnailFailedReasons = std::move(reasons);
    return report;
}

// Each folder entry gives the path, the reason, whether it is the thumbnail folder, and the number
// of photos it refused.
BatchReport WithFolders(BatchReport report, std::vector<WM_BATCH_FOLDER_FAILED> folders) {
    report.folderFailed = std::move(folders);
    return report;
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

// Across these cases, only a run with a file written asks the Yes/No question and offers the page.
// Any listed problem gives the warning icon, a clean run the question icon, and an empty run the
// information icon. Unreadable inputs and unwritten outputs share one "not written" count: 1 + 2 =
// 3 in the full-disk case. A folder's refusals come without the hint, the output folder before the
// thumbnail folder whatever their order in the report.
TEST(RunSummaryTest, EachKindOfRunEndsInItsOwnBox) {
    const std::vector<Case> cases = {
        {"every file written", Report(Outcome(3, 3)),
         {kQuestion, MB_YESNO | MB_ICONQUESTION, true}},
        {"no image in the folder", Report(Outcome(0, 0)), {kNothingFoundText, MB_OK | MB_ICONINFORMATION, false}},
        {"output folder not writable",
         Report(Outcome(0, 0), {}, {"/out/a.jpg", "/out/b b.png"}),
         {std::string("No file was written.\n\n2 files were not written:\na.jpg\nb b.png\n\n") + kWriteFailedHint,
          MB_OK | MB_ICONWARNING, false}},
        // With the writer's reason beside each output, the guess at a cause is left out.
        {"a full disk",
         WithWriteReasons(WithReasons(Report(Outcome(1, 1), {"/in/notes.jpg"}, {"/out/a.jpg", "/out/b.bmp"}),
                                      {"not a picture"}),
                          {"No space left on device", "No space left on device"}),
         {std::string("1 file was written.\n\n3 files were not written:\nnotes.jpg: not a picture\n"
                      "a.jpg: No space left on device\nb.bmp: No space left on device\n\n") +
              kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"one output with its reason, one without",
         WithWriteReasons(Report(Outcome(0, 0), {}, {"/out/a.jpg", "/out/b.jpg"}), {"Permission denied", ""}),
         {std::string("No file was written.\n\n2 files were not written:\na.jpg: Permission denied\nb.jpg\n\n") +
              kWriteFailedHint,
          MB_OK | MB_ICONWARNING, false}},
        {"one unreadable among good ones",
         Report(Outcome(2, 2), {"/in/notes.jpg"}),
         {std::string("2 files were written.\n\n1 file was not written:\nnotes.jpg\n\n") + kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"damaged and a thumbnail missing",
         Report(Outcome(1, 0), {}, {}, {"/in/cut.jpg"}, {"/th/cut.jpg"}),
         {std::string("1 file was written.\n\n") + kDamagedHeading + "\ncut.jpg\n\n1 thumbnail was not written:\ncut.jpg\n\n" +
              kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"stopped with a failure, an end message without counts",
         Report(Outcome(1, 1, true), {"/in/x.jpg"}),
         {std::string("The run was stopped. 1 file was written.\n\n1 file was not written:\nx.jpg\n\n") + kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"three thumbnails missing",
         Report(Outcome(3, 0), {}, {}, {}, {"/t/a.jpg", "/t/b.jpg", "/t/c.jpg"}),
         {std::string("3 files were written.\n\n3 thumbnails were not written:\na.jpg\nb.jpg\nc.jpg\n\n") + kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"a thumbnail with its reason",
         WithThumbnailReasons(Report(Outcome(2, 1), {}, {}, {}, {"/t/a.jpg"}), {"the written output could not be read back"}),
         {std::string("2 files were written.\n\n1 thumbnail was not written:\na.jpg: the written output could not be "
                      "read back\n\n") +
              kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        // A folder's trouble is told once, by the folder, with what it cost.
        {"an output folder that cannot be made",
         WithFolders(Report(Outcome(0, 0)), {{"/home/anna/missing/out", "No such file or directory", false, 12}}),
         {"No file was written.\n\n12 photos were not written, refused by the output folder:\n"
          "/home/anna/missing/out: No such file or directory",
          MB_OK | MB_ICONWARNING, false}},
        {"an output folder made read-only during the run, a thumbnail folder full",
         WithFolders(WithReasons(Report(Outcome(1, 0), {"/in/notes.jpg"}), {"not a picture"}),
                     {{"/th", "No space left on device", true, 1}, {"/out", "Read-only file system", false, 1}}),
         {std::string("1 file was written.\n\n1 file was not written:\nnotes.jpg: not a picture\n\n1 photo was not "
                      "written, refused by the output folder:\n/out: Read-only file system\n\n1 thumbnail was not "
                      "written, refused by the thumbnail folder:\n/th: No space left on device\n\n") +
              kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
    };
    for (const Case& c : cases) {
        // The text is printed again on failure, so a mismatch shows the whole box text.
        EXPECT_EQ(SummarizeRun(c.report, kQuestion), c.expected) << c.name << "\n" << SummarizeRun(c.report, kQuestion).text;
    }
}

// A stopped run never reads like a finished one: how far it got comes first, then what went
// wrong, then the question only when something was written.
TEST(RunSummaryTest, AStoppedRunSaysHowFarItGot) {
    // With a photo count, the stopped text says how far the run got. The written count is added
    // only when there are failures as well, and "photo" stays singular for one.
    const std::vector<Case> cases = {
        {"stopped before the first file", Report(Outcome(0, 0, true, 300, 0)),
         {"The run was stopped after 0 of 300 photos.", MB_OK | MB_ICONINFORMATION, false}},
        {"stopped before the only photo", Report(Outcome(0, 0, true, 1, 0)),
         {"The run was stopped after 0 of 1 photo.", MB_OK | MB_ICONINFORMATION, false}},
        {"stopped after writing some", Report(Outcome(85, 85, true, 300, 85)),
         {std::string("The run was stopped after 85 of 300 photos.\n\n") + kQuestion, MB_YESNO | MB_ICONQUESTION,
          true}},
        {"stopped with failures after writing some",
         WithReasons(Report(Outcome(83, 82, true, 300, 85), {"/in/holiday.jpg", "/in/notes.jpg"}, {}, {},
                            {"/th/a.jpg"}),
                     {"empty file", "not a picture"}),
         {std::string("The run was stopped after 85 of 300 photos. 83 files were written.\n\n2 files were not "
                      "written:\nholiday.jpg: empty file\nnotes.jpg: not a picture\n\n1 thumbnail was not "
                      "written:\na.jpg\n\n") +
              kQuestion,
          MB_YESNO | MB_ICONWARNING, true}},
        {"stopped with failures and nothing written",
         WithReasons(Report(Outcome(0, 0, true, 5, 2), {"/in/a.jpg", "/in/b.jpg"}), {"cut short", "cut short"}),
         {"The run was stopped after 2 of 5 photos. No file was written.\n\n2 files were not written:\na.jpg: cut "
          "short\nb.jpg: cut short",
          MB_OK | MB_ICONWARNING, false}},
    };
    // With photos zero, as in the stopped case above, the text is just "The run was stopped."
    // followed by the written count.
    for (const Case& c : cases) {
        EXPECT_EQ(SummarizeRun(c.report, kQuestion), c.expected) << c.name << "\n" << SummarizeRun(c.report, kQuestion).text;
    }
    // A test sample stopped before its sample says so too, without a question.
    EXPECT_EQ(SummarizeSampleRun(Report(Outcome(0, 0, true, 12, 2))),
              (RunSummary{"The run was stopped after 2 of 12 photos.", MB_OK | MB_ICONINFORMATION, false}));
}

// Why each unreadable file was not read stands beside its name; outputs that could not be
// saved have the folder's hint instead, and a file without a reason only its name.
TEST(RunSummaryTest, UnreadableFilesCarryTheirReasonBesideTheirName) {
    // Unreadable inputs come first, in the order they were added, then the unwritten outputs; all
    // four share one count, and the hint follows because full.jpg has no reason.
    BatchReport report = Report(Outcome(1, 1), {}, {"/out/full.jpg"});
    report.AddFailed("/in/holiday.jpg", "empty file");
    report.AddFailed("/in/plain.jpg", "");
    report.AddFailed("/in/huge.png", "the resized picture would be 51200 x 32000 pixels, too large");
    const std::string text = SummarizeRun(report, kQuestion).text;
    EXPECT_NE(text.find("4 files were not written:\nholiday.jpg: empty file\nplain.jpg\nhuge.png: the resized "
                        "picture would be 51200 x 32000 pixels, too large\nfull.jpg\n\n" +
                        std::string(kWriteFailedHint)),
              std::string::npos)
        << text;

    // Past twenty names the rest are counted, reasons and all.
    BatchReport many;
    // The reasons of the listed names are kept, and the two names past twenty are only counted.
    for (const std::string& path : Paths("/in", 22)) many.AddFailed(path, "not a picture");
    const std::string listed = SummarizeRun(many, kQuestion).text;
    EXPECT_NE(listed.find("\nphoto19.jpg: not a picture\nand 2 more"), std::string::npos) << listed;
    EXPECT_EQ(listed.find("photo20.jpg"), std::string::npos);
}

TEST(RunSummaryTest, LongListsNameTheFirstTwentyAndCountTheRest) {
    BatchReport report;
    report.failed = Paths("/in", 21);
    report.writeFailed = Paths("/out", 4);
    report.damaged = Paths("/in/damaged", 20);
    const RunSummary summary = SummarizeRun(report, kQuestion);
    const std::string& text = summary.text;
    // The count is 21 inputs plus 4 outputs, 25 in all. The first twenty names are all inputs, so
    // "and 5 more" covers the 21st input and the four outputs.
    EXPECT_NE(text.find("25 files were not written:\nphoto0.jpg\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nphoto19.jpg\nand 5 more\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("photo20.jpg"), std::string::npos);  // the 21st is only counted
    // Twenty damaged names fit exactly: no "more" line after them.
    EXPECT_NE(text.find(std::string(kDamagedHeading) + "\nphoto0.jpg"), std::string::npos);
    // find and rfind meeting means "more" occurs once, so the list of exactly twenty damaged names
    // has no count line.
    EXPECT_EQ(text.find("more"), text.rfind("more"));
    // Nothing was written, so the page is not offered.
    EXPECT_FALSE(summary.offersPage);
}

TEST(RunSummaryTest, ATestSampleShowsABoxOnlyForWhatWentWrong) {
    // Without failures the sample run gives an empty summary, whether or not a file was written.
    EXPECT_EQ(SummarizeSampleRun(Report(Outcome(1, 0))), RunSummary{});
    EXPECT_EQ(SummarizeSampleRun(Report(Outcome(0, 0))), RunSummary{});  // the sample page says there was nothing
    const RunSummary failed = SummarizeSampleRun(Report(Outcome(1, 0), {"/in/bad.jpg"}));
    // A failed sample gives the count and the list, but no question and no hint.
    EXPECT_EQ(failed.text, "1 file was written.\n\n1 file was not written:\nbad.jpg");
    EXPECT_EQ(failed.type, MB_OK | MB_ICONWARNING);
    EXPECT_FALSE(failed.offersPage);
}

// A watermark preview ends in one box at most, whatever it could not read before its sample.
TEST(RunSummaryTest, APreviewNamesWhatItCouldNotReadInOneText) {
    // The causes follow every list of unreadable files after a blank line, and the no-test-image
    // text comes after the causes.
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
    // A single file is named by its full path in quotes, several by count and file name. Past
    // twenty names, the rest are counted, as in the run summaries.
    for (const auto& c : cases) EXPECT_EQ(SummarizePreview(c.unreadable, c.sampleFound), c.text) << c.name;
}

TEST(RunSummaryTest, NamesStayAsTheyAreWhateverTheyHold) {
    const std::string hostile = "<b>bold<b> &amp; <img src=x>.jpg";
    const RunSummary summary = SummarizeRun(Report(Outcome(1, 0), {"/in/" + hostile}), kQuestion);
    // The name appears byte for byte in the box text, with no HTML escaping as on the result
    // pages.
    EXPECT_NE(summary.text.find("\n" + hostile + "\n"), std::string::npos) << summary.text;
}

}  // namespace
}  // namespace kelvara
