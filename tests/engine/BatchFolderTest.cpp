#include "engine/BatchFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/BatchFile.h"
#include "engine/BatchMessages.h"
#include "engine/BatchWorker.h"
#include "tests/engine/BatchRunSupport.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

std::string Words(int number) { return std::strerror(number); }

// A folder that really refuses writes, and can be made to between two files of a run. As
// root, permission bits stop nothing: the folder is then a small file system of its own,
// mounted read-only when asked. Otherwise its bits are taken away.
class RefusingFolder {
public:
    explicit RefusingFolder(std::string path) : path_(std::move(path)) {
        ::mkdir(path_.c_str(), 0755);
        if (::geteuid() != 0) return;
        if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m") != 0) {
            why_ = std::string("mounting a small tmpfs is not allowed here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
    }
    ~RefusingFolder() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
        ::chmod(path_.c_str(), 0755);
    }
    RefusingFolder(const RefusingFolder&) = delete;
    RefusingFolder& operator=(const RefusingFolder&) = delete;

    bool Available() const { return ::geteuid() != 0 || mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }

    // From now on no new file may be made in it; the words the system then gives.
    std::string Refuse() const {
        if (!mounted_) {
            ::chmod(path_.c_str(), 0555);
            return Words(EACCES);
        }
        EXPECT_EQ(::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
        return Words(EROFS);
    }

private:
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

TEST(BatchFolderTest, TellsTheFoldersTroubleFromTheFiles) {
    TempDir root;
    ASSERT_TRUE(CreateFolder(root / "sound"));
    WriteFile(root / "file", "x");
    struct Case {
        const char* name;
        std::string folder;
        std::string reason;  // the writer's
        std::optional<std::string> trouble;
    };
    const Case cases[] = {
        {"a full disk", root / "sound", Words(ENOSPC), Words(ENOSPC)},
        {"a read-only file system", root / "sound", Words(EROFS), Words(EROFS)},
        {"a drive that went", root / "sound", Words(EIO), Words(EIO)},
        {"a folder removed", root / "gone", Words(ENOENT), Words(ENOENT)},
        {"a file where the folder was", root / "file", Words(ENOTDIR), Words(ENOTDIR)},
        // The file's own: the folder takes other files.
        {"a write-protected file", root / "sound", Words(EACCES), std::nullopt},
        {"an input in the way", root / "sound", kReplacesInputText, std::nullopt},
        {"an encoder's refusal", root / "sound", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FolderTrouble(c.folder, c.reason), c.trouble);
    }
}

// Only the last level is made; a folder that cannot be made refuses from the first file, and
// the earliest file a folder refused gives its reason, whichever thread came first.
TEST(BatchFolderTest, RefusesFromTheEarliestFileItRefused) {
    TempDir root;
    const BatchFolder unmade(root / "missing/out");
    EXPECT_FALSE(unmade.Takes(0));
    EXPECT_EQ(unmade.Reason(), Words(ENOENT));
    EXPECT_FALSE(FileExists(root / "missing"));

    BatchFolder made(root / "out");
    EXPECT_TRUE(FileExists(root / "out"));
    EXPECT_TRUE(made.Takes(7));
    EXPECT_EQ(made.Reason(), "");
    made.Refuse(5, "later");
    made.Refuse(3, "earlier");
    made.Refuse(4, "between");
    EXPECT_TRUE(made.Takes(2));
    EXPECT_FALSE(made.Takes(3));
    EXPECT_FALSE(made.Takes(9));
    EXPECT_EQ(made.Reason(), "earlier");

    const BatchFolder none;
    EXPECT_TRUE(none.Takes(0));
}

// A folder that cannot be made or stops taking files is told once, by the folder, with the
// count of the photos (or thumbnails) it refused; nothing more is written there, and what was
// written before stays.
TEST_F(BatchRunTest, AFoldersTroubleIsToldOnceWithTheCountOfPhotosNotWritten) {
    const FullFolder full;
    if (!full.Available()) GTEST_SKIP() << full.Why();
    const RefusingFolder readOnlyInput(root / "camera");
    const RefusingFolder outputMount(root / "mounted");
    const RefusingFolder thumbnailMount(root / "mountedThumbs");
    for (const RefusingFolder* folder : {&readOnlyInput, &outputMount, &thumbnailMount}) {
        if (!folder->Available()) GTEST_SKIP() << folder->Why();
    }
    const std::string names[] = {"a.jpg", "b.bmp", "c.png"};
    for (const std::string& folder : {input, readOnlyInput.Path()}) {
        for (const std::string& name : names) WriteRgbImage(folder + "/" + name, *ImageFormatFromPath(name), 24, 16);
        // Last in the list, and quickly found unreadable by a thread of its own: after a
        // folder refused the photos before it, it is counted with them, as on one thread.
        WriteFile(folder + "/z.jpg", "not a picture");
    }
    const WM_BATCH_FILE_FAILED unreadable{input + "/z.jpg", "not a picture"};
    const std::string refusedInput = readOnlyInput.Refuse();
    struct Case {
        const char* name;
        std::string inputFolder;
        std::string outputFolder;
        std::string thumbnailFolder;
        const RefusingFolder* refusedAfterFirstFile;  // null: none
        WM_BATCH_FOLDER_FAILED told;                  // reason "": the one Refuse gives
        bool unreadableNamed;                         // z.jpg is named before the folder
        int written;
        int thumbnails;
    };
    const Case cases[] = {
        {"missing parent", input, root / "missing/out", thumbs, nullptr,
         {root / "missing/out", Words(ENOENT), false, 4}, false, 0, 0},
        {"read-only parent with Autoset", readOnlyInput.Path(), readOnlyInput.Path() + "/out", thumbs, nullptr,
         {readOnlyInput.Path() + "/out", refusedInput, false, 4}, false, 0, 0},
        {"output folder made read-only after the first file", input, outputMount.Path(), thumbs, &outputMount,
         {outputMount.Path(), "", false, 3}, false, 1, 1},
        {"full disk", input, full.Path(), thumbs, nullptr, {full.Path(), Words(ENOSPC), false, 4}, false, 0, 0},
        {"thumbnails on a full disk", input, output, full.Path(), nullptr, {full.Path(), Words(ENOSPC), true, 3}, true,
         3, 0},
        {"thumbnail folder made read-only after the first file", input, output, thumbnailMount.Path(),
         &thumbnailMount, {thumbnailMount.Path(), "", true, 2}, true, 3, 1},
        {"thumbnail folder is the output folder", input, output, output, nullptr,
         {output, kThumbnailsInOutputFolderText, true, 3}, true, 3, 0},
        {"thumbnail folder is the input folder", input, output, input, nullptr,
         {input, kThumbnailsInInputFolderText, true, 3}, true, 3, 0},
    };
    for (const Case& c : cases) {
        for (const int threads : {1, 4}) {
            // Between two files only one thread stands.
            if (c.refusedAfterFirstFile != nullptr && threads != 1) continue;
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            MessageLog own;
            job.notifyWindow = own.Handle();
            job.inputDirectory = c.inputFolder;
            job.outputDirectory = c.outputFolder;
            job.thumbDirectory = c.thumbnailFolder;
            job.threads = threads;
            WM_BATCH_FOLDER_FAILED told = c.told;
            g_batchFileProbe = [&](std::size_t index) {
                if (index == 0 && c.refusedAfterFirstFile != nullptr) told.reason = c.refusedAfterFirstFile->Refuse();
            };
            const auto inputsBefore = SnapshotFolder(c.inputFolder);

            Run();
            g_batchFileProbe = nullptr;

            std::vector<Received> posted = own.Delivered();
            ASSERT_FALSE(posted.empty());
            ASSERT_TRUE(Is<WM_BATCH_FINISHED>(posted.back()));
            const BatchOutcome outcome = std::get<WM_BATCH_FINISHED>(posted.back()).outcome;
            posted.pop_back();
            std::vector<Received> expected{told};
            if (c.unreadableNamed) expected.insert(expected.begin(), unreadable);
            EXPECT_EQ(posted, expected);
            EXPECT_EQ(outcome.written, c.written);
            EXPECT_EQ(outcome.thumbnails, c.thumbnails);
            EXPECT_EQ(outcome.done, 4);
            EXPECT_FALSE(FileExists(root / "missing"));
            EXPECT_TRUE(SnapshotFolder(c.inputFolder) == inputsBefore);
            EXPECT_EQ(FilesIn(full.Path()), StringList{FullFolder::kFiller});
            for (const RefusingFolder* mount : {&outputMount, &thumbnailMount}) {
                // Whole files only: no temporary is left behind.
                for (const std::string& name : FilesIn(mount->Path())) EXPECT_NE(name.front(), '.') << name;
            }
        }
    }
}

// A disk that fills: the folder is named with the system's reason, whether the encoder was
// cut off in the middle of a large picture or the last bytes of a small one did not fit, with
// or without a watermark; nothing half written stays.
TEST_F(BatchRunTest, AFullDiskKeepsTheSystemsReasonWhereverTheWriteStopped) {
    const FullFolder full;
    if (!full.Available()) GTEST_SKIP() << full.Why();
    WriteRgbImage(root / "large.jpg", ImageFormat::Jpeg, 400, 300);
    WriteRgbImage(root / "small.bmp", ImageFormat::Bmp, 4, 4);
    job.outputDirectory = full.Path();
    job.thumbDirectory = "";
    for (const char* name : {"large.jpg", "small.bmp"}) {
        for (const int watermark : {0, 1}) {
            SCOPED_TRACE(std::string(name) + (watermark != 0 ? " with a watermark" : ""));
            MessageLog own;
            job.notifyWindow = own.Handle();
            job.files = {root / name};
            job.useWatermark = watermark;
            job.watermark.kind = WatermarkKind::Text;
            job.watermark.text = "<fn>";
            Run();
            const WM_BATCH_FOLDER_FAILED told{full.Path(), Words(ENOSPC), false, 1};
            EXPECT_EQ(own.Of<WM_BATCH_FOLDER_FAILED>(), std::vector<WM_BATCH_FOLDER_FAILED>{told});
            EXPECT_TRUE(own.Report().writeFailed.empty());
            EXPECT_EQ(own.Report().outcome.written, 0);
            EXPECT_EQ(FilesIn(full.Path()), StringList{FullFolder::kFiller});
        }
    }
}

// A link named like a photo that leads nowhere is listed with the folder's photos and named
// as not written, with why; the photos around it are made.
TEST_F(BatchRunTest, ALinkThatLeadsNowhereIsNamedWithItsReason) {
    WriteRgbImage(input + "/a.jpg", ImageFormat::Jpeg, 16, 16);
    WriteRgbImage(input + "/c.png", ImageFormat::Png, 16, 16);
    ASSERT_EQ(::symlink((root / "gone.jpg").c_str(), (input + "/broken.jpg").c_str()), 0);
    ASSERT_EQ(::symlink("loop.gif", (input + "/loop.gif").c_str()), 0);
    ASSERT_EQ(::symlink((root / "gone.txt").c_str(), (input + "/notes.txt").c_str()), 0);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        MessageLog own;
        job.notifyWindow = own.Handle();
        job.threads = threads;
        Run();
        const BatchReport& report = own.Report();
        EXPECT_EQ(report.failed, (StringList{input + "/broken.jpg", input + "/loop.gif"}));
        EXPECT_EQ(report.failedReasons, (StringList{"the link leads nowhere: " + Words(ENOENT),
                                                    "the link leads nowhere: " + Words(ELOOP)}));
        EXPECT_EQ(report.outcome.written, 2);
        EXPECT_EQ(report.outcome.photos, 4);
        EXPECT_EQ(FilesIn(output), (StringList{"a.jpg", "c.png"}));
    }
}

}  // namespace
}  // namespace kelvara::test
