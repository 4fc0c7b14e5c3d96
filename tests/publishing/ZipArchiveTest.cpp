/*
 * Checks zip archives from the outside: CreateZipArchive's output must pass Python's zipfile, run
 * as a script over the archive and its source folder, and `unzip -t`, at every compression level.
 * Failed runs must leave the folder exactly as it was, keep an earlier archive and, when the disk
 * fills, name the archive. A replaced archive must keep its permission bits. The command line
 * parser and ZipCommand are checked on the same terms. Helpers build a photo folder whose names,
 * sizes and dates each hit an edge of the zip format, and ExpectReadableArchive compares an
 * archive with the names in the order requested.
 */
#include "publishing/ZipArchive.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "publishing/ZipCommand.h"
#include "tests/publishing/PublishingTestSupport.h"

namespace kelvara {
namespace {

using test::FolderEntries;
using test::FullFolder;
using test::ReadFile;
using test::RunCommand;
using test::ShellQuoted;
using test::TempDir;
using test::WriteFile;

// Builds the request the tests pass to CreateZipArchive; `names` is moved in, so callers may hand
// over temporaries.
ZipRequest Request(const std::string& archive, const std::string& folder, StringList names, std::int32_t level) {
    ZipRequest request;
    request.archive = archive;
    request.folder = folder;
    request.names = std::move(names);
    request.level = level;
    return request;
}

// Python's zipfile as the independent reader: the archive passes testzip, holds exactly the
// names in order, each with its file's bytes, its modification time in local time (to two
// seconds, from 1980 on), the UTF-8 flag when the name is not ASCII, and the method the level
// asks for. Prints "ok" or each problem.
constexpr const char* kZipfileOracle = R"(
import os, sys, time, zipfile
archive, folder, level, names = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4:]
problems = []
with zipfile.ZipFile(archive) as z:
    if z.testzip() is not None:
        problems.append('testzip: ' + z.testzip())
    if z.namelist() != names:
        problems.append('names %r != %r' % (z.namelist(), names))
    for info in z.infolist():
        path = os.path.join(folder, info.filename)
        if z.read(info) != open(path, 'rb').read():
            problems.append('bytes of ' + info.filename)
        t = time.localtime(os.stat(path).st_mtime)
        expected = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
        if t.tm_year < 1980:
            expected = (1980, 1, 1, 0, 0, 0)
        if info.date_time != expected:
            problems.append('date of %s: %r != %r' % (info.filename, info.date_time, expected))
        if not info.filename.isascii() and not info.flag_bits & 0x800:
            problems.append('no UTF-8 flag on ' + info.filename)
        method = zipfile.ZIP_STORED if level == 0 else zipfile.ZIP_DEFLATED
        if info.compress_type != method:
            problems.append('method of %s: %d' % (info.filename, info.compress_type))
print('\n'.join(problems) or 'ok')
)";

// What the oracle says of an archive, and whether `unzip -t` passes it.
void ExpectReadableArchive(const TempDir& scratch, const std::string& archive, const std::string& folder, int level,
                           const StringList& names) {
    // The script is rewritten into the scratch folder on each call, so one scratch folder serves
    // several archives; every argument is shell-quoted because the names hold commas, spaces and
    // non-ASCII letters.
    WriteFile(scratch / "oracle.py", kZipfileOracle);
    std::string command = "python3";
    for (const std::string& argument : StringList{scratch / "oracle.py", archive, folder, std::to_string(level)}) {
        command += ' ';
        command += ShellQuoted(argument);
    }
    for (const std::string& name : names) {
        command += ' ';
        command += ShellQuoted(name);
    }
    int status = -1;
    // Standard error is merged in so a Python traceback appears in the failure message, not just a
    // missing "ok".
    EXPECT_EQ(RunCommand(command + " 2>&1", status), "ok\n") << "level " << level;
    EXPECT_EQ(status, 0) << "python3 with zipfile is needed (python3 in TEST_PACKAGES)";
    const std::string tested = RunCommand("unzip -tq " + ShellQuoted(archive) + " 2>&1", status);
    // unzip calls an archive without entries a warning (status 1).
    EXPECT_EQ(status, names.empty() ? 1 : 0) << "unzip -t (unzip in TEST_PACKAGES): " << tested;
    // For an empty archive the status alone could be any warning, so the text names which one.
    if (names.empty()) {
        EXPECT_NE(tested.find("zipfile is empty"), std::string::npos) << tested;
    }
}

void SetModificationTime(const std::string& path, int year, int month, int day, int hour, int minute, int second) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // A value of -1 lets mktime work out whether daylight saving applies, so the wall-clock time
    // given is the one localtime reports back to the oracle.
    local.tm_isdst = -1;
    // The access and modification times are set to the same whole second; mktime gives the same
    // result on its second call because the struct is already normalized.
    const timespec times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Deterministic bytes in alternating 4096-byte blocks: even blocks take the top byte of a linear
// congruential state, so they hardly compress, and odd blocks repeat their block number, e.g. i =
// 5000 lies in block 1 and is byte 1; 300000 bytes make 74 blocks.
std::string PhotoLikeBytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        // Half noise, half runs: both deflate paths are taken.
        bytes[i] = (i / 4096) % 2 == 0 ? static_cast<char>(state >> 24) : static_cast<char>(i / 4096);
    }
    return bytes;
}

// Files of the photo folder: a name with a comma, a UTF-8 name, one in a subfolder, an empty
// one, one dated odd seconds and one dated before 1980.
const StringList kNames = {"a.jpg", "Paris,_2006.jpg", "café ü.jpg", "sub/b.png", "empty.gif", "old.bmp"};

// The result of mkdir is not checked; a failure there shows up when sub/b.png cannot be written.
void MakePhotoFolder(const std::string& folder) {
    ::mkdir((folder + "/sub").c_str(), 0755);
    WriteFile(folder + "/a.jpg", PhotoLikeBytes(300000));
    WriteFile(folder + "/Paris,_2006.jpg", PhotoLikeBytes(5000));
    WriteFile(folder + "/café ü.jpg", "not really a photo");
    // Dropping the first 1000 bytes makes a size that is not a whole number of blocks.
    WriteFile(folder + "/sub/b.png", PhotoLikeBytes(70000).substr(1000));
    WriteFile(folder + "/empty.gif", "");
    WriteFile(folder + "/old.bmp", "BM");
    // 31 seconds is odd, and zip times have two-second steps, so the oracle expects 14:25:30.
    SetModificationTime(folder + "/a.jpg", 2006, 3, 7, 14, 25, 31);
    // A zip date cannot be before 1980, so the oracle expects this entry at 1980-01-01 00:00:00.
    SetModificationTime(folder + "/old.bmp", 1975, 6, 1, 12, 0, 0);
}

TEST(ZipArchiveTest, ArchivesReadBackByZipfileAndUnzipAtEveryLevel) {
    TempDir scratch;
    const std::string photos = scratch / "photos";
    ::mkdir(photos.c_str(), 0755);
    MakePhotoFolder(photos);
    // -1 is the default level, 0 stores and 1, 6 and 9 deflate; the oracle expects the stored
    // method only for 0.
    for (int level : {-1, 0, 1, 6, 9}) {
        ZipRequest request;
        // The file name uses level + 1, so -1 writes images_0.zip and 9 writes images_10.zip.
        request.archive = scratch / ("images_" + std::to_string(level + 1) + ".zip");
        request.folder = photos;
        request.names = kNames;
        request.level = level;
        const ZipOutcome outcome = CreateZipArchive(request);
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.archive, request.archive);
        ExpectReadableArchive(scratch, outcome.archive, photos, level, kNames);
    }
    // Level 9 (images_10.zip) must come out smaller than level 0 (images_1.zip), which shows
    // deflate really ran on the noise and run blocks.
    EXPECT_LT(ReadFile(scratch / "images_10.zip").size(), ReadFile(scratch / "images_1.zip").size());
}

// ".zip" is added only when the whole path has no dot, so "my.photos/images" is written as it is,
// while a bare "images" becomes "images.zip".
TEST(ZipArchiveTest, ArchiveNamesWithoutAnyDotGetZip) {
    TempDir scratch;
    const std::string dotted = scratch / "my.photos";
    ::mkdir(dotted.c_str(), 0755);
    WriteFile(dotted + "/a.jpg", "a");
    const struct {
        std::string archive;
        std::string written;
    } cases[] = {
        {dotted + "/images", dotted + "/images"},  // the folder's dot counts
        {dotted + "/images.zip", dotted + "/images.zip"},
    };
    for (const auto& c : cases) {
        const ZipOutcome outcome = CreateZipArchive(Request(c.archive, dotted, {"a.jpg"}, -1));
        ASSERT_TRUE(outcome.ok) << outcome.error;
        EXPECT_EQ(outcome.archive, c.written);
        EXPECT_TRUE(test::FileExists(c.written));
    }
    EXPECT_EQ(ZipArchivePath("images"), "images.zip");
    EXPECT_EQ(ZipArchivePath("out/images"), "out/images.zip");
}

TEST(ZipArchiveTest, AnyFailureLeavesNoArchiveAndKeepsAnEarlierOne) {
    const struct {
        const char* what;
        StringList names;
        int level;
        const char* message;
    } cases[] = {
        {"missing input between two good ones", {"a.jpg", "missing.jpg", "b.jpg"}, -1,
         "error in opening missing.jpg for reading: No such file or directory"},
        {"a folder as input", {"a.jpg", "sub"}, -1, "error in opening sub for reading: Is a directory"},
        {"a name that climbs out", {"a.jpg", "../a.jpg"}, -1, "invalid name for an archive entry: \"../a.jpg\""},
        {"an absolute name", {"/etc/hostname"}, -1, "invalid name"},
        {"an empty name", {""}, -1, "invalid name"},
        {"level 10", {"a.jpg"}, 10, "invalid compression level 10"},
    };
    // Each case runs twice, without and then with an earlier archive in place, and a fresh TempDir
    // keeps one case's leftovers from hiding another's.
    for (bool earlier : {false, true}) {
        for (const auto& c : cases) {
            TempDir scratch;
            WriteFile(scratch / "a.jpg", PhotoLikeBytes(10000));
            WriteFile(scratch / "b.jpg", PhotoLikeBytes(20000));
            ::mkdir((scratch / "sub").c_str(), 0755);
            const std::string archive = scratch / "images.zip";
            if (earlier) WriteFile(archive, "earlier archive");
            // The snapshot includes the earlier archive, so any staged or temporary file left
            // behind shows up as an extra entry.
            const StringList before = FolderEntries(scratch.Path());

            const ZipOutcome outcome = CreateZipArchive(Request(archive, scratch.Path(), c.names, c.level));
            EXPECT_FALSE(outcome.ok) << c.what;
            EXPECT_NE(outcome.error.find(c.message), std::string::npos) << c.what << ": " << outcome.error;
            EXPECT_EQ(FolderEntries(scratch.Path()), before) << c.what;  // nothing left behind
            if (earlier) {
                EXPECT_EQ(ReadFile(archive), "earlier archive") << c.what;
            }
        }
    }
}

// A full disk is the archive's failure, named with the archive and the system's reason, not
// the failure of the photo being stored when the disk filled; nothing is left behind.
TEST(ZipArchiveTest, AFullDiskNamesTheArchiveAndWhy) {
    const FullFolder full;
    // Some machines cannot provide a full file system, so the test is skipped there with the
    // reason.
    if (!full.Available()) GTEST_SKIP() << full.Why();
    TempDir photos;
    WriteFile(photos / "small.jpg", "photo");
    WriteFile(photos / "Elephants.jpg", PhotoLikeBytes(300000));
    const std::string archive = full / "images.zip";
    // One small file, then a larger one, each stored and deflated, so the disk fills at different
    // points of the write; the error must always name the archive, never the photo.
    for (const StringList& names : {StringList{"small.jpg"}, StringList{"small.jpg", "Elephants.jpg"}}) {
        for (const int level : {0, -1}) {
            SCOPED_TRACE(std::to_string(names.size()) + " files, level " + std::to_string(level));
            const ZipOutcome outcome = CreateZipArchive(Request(archive, photos.Path(), names, level));
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.error, "error in writing the archive " + archive + ": No space left on device");
            // Only the filler that took the space may remain.
            EXPECT_EQ(FolderEntries(full.Path()), StringList{FullFolder::kFiller});
        }
    }
}

TEST(ZipArchiveTest, AReplacedArchiveKeepsItsPermissions) {
    TempDir scratch;
    WriteFile(scratch / "a.jpg", "a");
    WriteFile(scratch / "images.zip", "earlier");
    ASSERT_EQ(::chmod((scratch / "images.zip").c_str(), 0640), 0);
    // Level 6 with a new entry makes content that differs from "earlier", so the file really was
    // replaced.
    const ZipOutcome outcome = CreateZipArchive(Request(scratch / "images.zip", scratch.Path(), {"a.jpg"}, 6));
    ASSERT_TRUE(outcome.ok) << outcome.error;
    // The 0640 bits set on the earlier file must carry over to its replacement.
    EXPECT_EQ(test::PermissionBits(outcome.archive), 0640u);
    EXPECT_NE(ReadFile(outcome.archive), "earlier");
}

TEST(ZipCommandTest, TheCommandLineSplitsAtCommasAndLineBreaks) {
    const struct {
        const char* line;
        const char* archive;
        StringList names;
        int level;
    } cases[] = {
        {"/out/images_03-07-2006.zip,a.jpg,b.jpg", "/out/images_03-07-2006.zip", {"a.jpg", "b.jpg"}, -1},
        {"out.zip\na.jpg\r\nb.jpg", "out.zip", {"a.jpg", "b.jpg"}, -1},
        {"-0,out.zip,a.jpg", "out.zip", {"a.jpg"}, 0},
        {"out.zip,a.jpg,-9", "out.zip", {"a.jpg"}, 9},
        {"-90,out.zip,a.jpg", "out.zip", {"a.jpg"}, 0},  // the last digit wins
        {"-o,-,out,a.jpg", "out", {"a.jpg"}, -1},
        {"out.zip,/abs.jpg,a.jpg,,", "out.zip", {"a.jpg"}, -1},  // "/" tokens are never stored
        {"out.zip,Paris,_2006.jpg", "out.zip", {"Paris", "_2006.jpg"}, -1},  // why callers pass lists
    };
    // A parsed request never carries a folder; each case checks that the field is left empty.
    for (const auto& c : cases) {
        std::string error;
        const std::optional<ZipRequest> request = ParseZipCommandLine(c.line, error);
        ASSERT_TRUE(request.has_value()) << c.line << ": " << error;
        EXPECT_EQ(request->archive, c.archive) << c.line;
        EXPECT_EQ(request->names, c.names) << c.line;
        EXPECT_EQ(request->level, c.level) << c.line;
        EXPECT_TRUE(request->folder.empty()) << c.line;
    }
    // An empty line is rejected with an empty error, a line of only options is rejected, and an
    // archive name of 512 characters fails with a message naming 511, the longest accepted.
    std::string error;
    EXPECT_FALSE(ParseZipCommandLine("", error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(ParseZipCommandLine("-9,-o", error));
    EXPECT_FALSE(ParseZipCommandLine(std::string(512, 'a') + ",a.jpg", error));
    EXPECT_NE(error.find("511"), std::string::npos);
    EXPECT_TRUE(ParseZipCommandLine(std::string(511, 'a') + ",a.jpg", error));
}

TEST(ZipCommandTest, TheCommandReportsFailureAndLeavesNoArchive) {
    TempDir scratch;
    // An empty line returns 0; a missing input returns 1 and leaves no archive behind.
    EXPECT_EQ(ZipCommand(""), 0);
    const std::string archive = scratch / "images.zip";
    EXPECT_EQ(ZipCommand(archive + ",kelvara-no-such-photo.jpg"), 1);
    EXPECT_FALSE(test::FileExists(archive));
    // An archive name with no files gives an empty archive, which unzip reports with status 1 and
    // the oracle passes with no names.
    EXPECT_EQ(ZipCommand(archive), 0);  // no files: an empty archive
    ExpectReadableArchive(scratch, archive, scratch.Path(), -1, {});
}

}  // namespace
}  // namespace kelvara
