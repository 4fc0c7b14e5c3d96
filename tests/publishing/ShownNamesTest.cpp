// A file name holding control characters reads the same, on one line, in every text that
// shows it: the upload's end box and its log, the website's closing box and the batch run's.
// The developer tool's lines are checked with the same names by
// tools/devtool/ShownNamesTest.sh, the rotate box by tests/shell/PhotoRotationTest.cpp.
#include <gtest/gtest.h>

#include <string>

#include "forms/RunSummary.h"
#include "publishing/FtpUploadWorker.h"
#include "publishing/WebsiteGenerator.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

struct ShownName {
    const char* what;
    std::string name;
    std::string shown;
};

const ShownName kNames[] = {
    {"tab", "b\t2.jpg", "b\\t2.jpg"},
    {"line feed", "b\n2.jpg", "b\\n2.jpg"},
    {"carriage return", "b\r2.jpg", "b\\r2.jpg"},
    {"start of heading", "b\x01" "2.jpg", "b\\x012.jpg"},
    {"terminal escape", "b\x1b[1m2.jpg", "b\\x1b[1m2.jpg"},
    {"DEL", "b\x7f" "2.jpg", "b\\x7f2.jpg"},
    {"next line, UTF-8", "b\xc2\x85" "2.jpg", "b\\u00852.jpg"},
    {"next line, Latin-1 byte", "b\x85" "2.jpg", "b\\x852.jpg"},
    {"no control", "caf\xc3\xa9 2.jpg", "caf\xc3\xa9 2.jpg"},
};

// The lines of a text: a name that broke its line would add one.
int LinesOf(const std::string& text) {
    int lines = 1;
    for (const char c : text) lines += c == '\n' ? 1 : 0;
    return lines;
}

TEST(ShownNames, UploadBoxLogWebsiteBoxAndRunBoxShowOneNameOneWayOnOneLine) {
    for (const ShownName& c : kNames) {
        SCOPED_TRACE(c.what);
        const std::string failedPath = "/photos/out/" + c.name;
        const std::string notSentPath = "/photos/thumbs/" + c.name;
        FtpUploadSummary summary;
        summary.total = 3;
        summary.processed = 1;
        summary.failed = 1;
        summary.failures.push_back({failedPath, "/www/" + c.name, "550 refused"});
        summary.failureLog = "/photos/" + c.name + ".txt";

        const std::string box = FtpUploadEndText(summary);
        EXPECT_NE(box.find("\nout/" + c.shown + ": 550 refused"), std::string::npos) << box;
        EXPECT_NE(box.find("The full list is in /photos/" + c.shown + ".txt"), std::string::npos) << box;

        const std::string log = FtpFailureLogText(summary, {notSentPath}, "ftp.example.com", 0);
        EXPECT_NE(log.find("\n/photos/out/" + c.shown + ": 550 refused\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\n/photos/thumbs/" + c.shown + ": not sent"), std::string::npos) << log;
        EXPECT_EQ(LinesOf(log), 4) << log;  // the heading, two files, the closing line break

        WebsiteResult website;
        website.created = true;
        website.siteFolder = "/photos/" + c.name + "_site";
        website.leftOut.push_back({"/photos/out/" + c.name, "empty file"});
        const std::string websiteBox = WebsiteOutcomeMessage(website);
        EXPECT_NE(websiteBox.find("'/photos/" + c.shown + "_site'"), std::string::npos) << websiteBox;
        EXPECT_NE(websiteBox.find("\n" + c.shown + ": empty file\n"), std::string::npos) << websiteBox;

        BatchReport run;
        run.AddFailed("/photos/in/" + c.name, "not a picture");
        run.damaged.push_back("/photos/in/d" + c.name);
        run.folderFailed.push_back({"/photos/out_" + c.name, "Read-only file system", false, 2});
        const std::string runBox = SummarizeRun(run, "Open the output folder?").text;
        EXPECT_NE(runBox.find("\n" + c.shown + ": not a picture"), std::string::npos) << runBox;
        EXPECT_NE(runBox.find("\nd" + c.shown), std::string::npos) << runBox;
        EXPECT_NE(runBox.find("\n/photos/out_" + c.shown + ": Read-only file system"), std::string::npos) << runBox;
    }
}

}  // namespace
}  // namespace kelvara
