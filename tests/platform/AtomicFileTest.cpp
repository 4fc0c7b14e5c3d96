/*
 * Tests for AtomicFile and WriteFileAtomically, which write a new file through a temporary beside
 * the target and put it in place on Commit. Each test builds its files in the fixture's TempDir,
 * writes by one route (descriptor, stdio stream, or the temporary's path), then checks the
 * target's content and permission bits, the error text and errno, and that the folder holds
 * exactly the expected entries. Permissions and Entries read that state back. AsOrdinaryUser
 * removes root's bypass of permission checks so refusals can be tested. Full-disk cases need a
 * FullFolder and are skipped without one.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

// Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits, so a regular file with st_mode 0100640 yields 0640. A failed stat records a test failure
// and yields 0 from the zeroed struct.
mode_t Permissions(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    // Only file names are kept, and they are sorted, so the result can be compared with an
    // expected vector whatever order the directory lists them in.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs `work` with the file permissions of an ordinary user. Root passes every permission
// check; the file-system user id is the thread's own, so a thread of ours can give it up
// without touching the rest of the process.
void AsOrdinaryUser(const std::function<void()>& work) {
    // Without root the permission checks already apply, so the work runs on the calling thread.
    if (::geteuid() != 0) {
        work();
        return;
    }
    std::thread thread([&] {
        constexpr uid_t kNobody = 65534;
        ::setfsuid(kNobody);
        ::setfsgid(kNobody);
        // setfsuid returns the previous id whether or not the change succeeded, so the second call
        // checks the first: its result must already be kNobody. A fatal failure here returns from
        // the lambda and skips the work.
        ASSERT_EQ(static_cast<uid_t>(::setfsuid(kNobody)), kNobody);
        work();
    });
    // The lambda captures by reference, so the thread is joined before `work` goes out of scope.
    thread.join();
}

class AtomicFileTest : public ::testing::Test {
protected:
    // Paths lie in the fixture's temporary folder. The default name is the one the tests expect to
    // be the folder's only entry.
    std::string Target(const std::string& name = "photo.jpg") const { return folder / name; }

    TempDir folder;
};

// Each way of writing the new file replaces the old one whole, and nothing else is left.
TEST_F(AtomicFileTest, EveryWayOfWritingReplacesTheTargetAndLeavesNoTemporary) {
    const struct {
        const char* name;
        std::function<bool(AtomicFile&)> write;
    } cases[] = {
        {"descriptor", [](AtomicFile& file) { return file.Write("new ") && file.Write("bytes"); }},
        {"stream",
         [](AtomicFile& file) {
             std::FILE* stream = file.Stream();
             return stream != nullptr && std::fputs("new bytes", stream) >= 0;
         }},
        {"by path",
         [](AtomicFile& file) {
             // The descriptor is closed before the temporary is written by path, so Commit must
             // still succeed with no descriptor open.
             file.CloseDescriptor();
             WriteFile(file.TemporaryPath(), "new bytes");
             return true;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The old content is longer than the new one. If the new bytes were written over the old
        // file without truncating it, its tail would remain and the exact comparison below would
        // fail.
        WriteFile(Target(), "the old photo, longer than the new one");
        // The preset text shows that a successful write leaves the error string untouched.
        std::string error = "untouched";
        ASSERT_TRUE(WriteFileAtomically(Target(), c.write, {}, &error));
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(ReadFile(Target()), "new bytes");
        EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"photo.jpg"});

        // A new file the same way.
        ASSERT_TRUE(WriteFileAtomically(Target("new.jpg"), c.write));
        EXPECT_EQ(ReadFile(Target("new.jpg")), "new bytes");
        // Removing the file makes the next case start with new.jpg absent, so creation is tested
        // again.
        std::filesystem::remove(Target("new.jpg"));
    }
}

// Whatever ends the writing early, the target is as it was and no temporary stays.
TEST_F(AtomicFileTest, AWriterThatGivesUpLeavesTheTargetAsItWas) {
    const struct {
        const char* name;
        std::function<void(const std::string& target)> giveUp;
    } cases[] = {
        {"the callback fails",
         [](const std::string& target) {
             std::string error;
             EXPECT_FALSE(WriteFileAtomically(
                 target, [](AtomicFile& file) { return file.Write("half") && false; }, {}, &error));
             EXPECT_EQ(error, "");
         }},
        {"destroyed without Commit",
         [](const std::string& target) {
             // The file is destroyed when the lambda ends, with no Commit. The loop afterwards
             // checks that the temporary seen here is gone.
             AtomicFile file;
             ASSERT_TRUE(file.Open(target));
             ASSERT_TRUE(file.Write("half of the new"));
             EXPECT_TRUE(FileExists(file.TemporaryPath()));
         }},
        {"abandoned after a stop",
         [](const std::string& target) {
             AtomicFile file;
             ASSERT_TRUE(file.Open(target));
             ASSERT_TRUE(file.Stream() != nullptr);
             std::fputs("half", file.Stream());
             // After Abandon the object is closed and Commit is refused, even though bytes were
             // already handed to the stream.
             file.Abandon();
             EXPECT_FALSE(file.IsOpen());
             EXPECT_FALSE(file.Commit());
         }},
        {"the disk fills up",
         [](const std::string& target) {
             AtomicFile file;
             ASSERT_TRUE(file.Open(target));
             const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
             ASSERT_GE(full, 0);
             // Writes to /dev/full fail with ENOSPC. dup2 places it on the object's own descriptor
             // number, so AtomicFile's own write meets the failure. Closing `full` afterwards
             // closes only the extra descriptor.
             ASSERT_GE(::dup2(full, file.Descriptor()), 0);
             ::close(full);
             EXPECT_FALSE(file.Write("bytes"));
             EXPECT_EQ(file.ErrorNumber(), ENOSPC);
             EXPECT_FALSE(file.Commit()) << "a write that failed is never committed";
             // rfind with position 0 tests that the error starts with the prefix.
             EXPECT_EQ(file.Error().rfind("cannot write " + file.Target() + ": ", 0), 0u) << file.Error();
         }},
        {"a folder took the name before the rename",
         [](const std::string& target) {
             const std::string fresh = target + "-new";
             AtomicFile file;
             ASSERT_TRUE(file.Open(fresh));
             ASSERT_TRUE(file.Write("bytes"));
             // The temporary is already written when a directory takes the new name, so the rename
             // in Commit fails. For the new.jpg run the name is new.jpg-new. The directory must
             // stay empty and is removed so the folder check sees only photo.jpg.
             std::filesystem::create_directory(fresh);
             EXPECT_FALSE(file.Commit());
             EXPECT_EQ(file.Error().rfind("cannot replace " + fresh + ": ", 0), 0u) << file.Error();
             EXPECT_TRUE(std::filesystem::is_empty(fresh));
             std::filesystem::remove(fresh);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Target(), "the old photo");
        // Each case runs twice: once over an existing target, then below with a name that does not
        // exist yet.
        c.giveUp(Target());
        EXPECT_EQ(ReadFile(Target()), "the old photo");
        EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"photo.jpg"});

        // A new file is not even begun.
        c.giveUp(Target("new.jpg"));
        EXPECT_FALSE(FileExists(Target("new.jpg")));
        EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"photo.jpg"});
    }
}

TEST_F(AtomicFileTest, ModesAreKeptOrAppliedAndTheTemporaryIsNeverMoreOpen) {
    // Adds execute wherever read is set: (mode & 0444) >> 2 turns 0400, 040 and 04 into 0100, 010
    // and 01. For example, 0640 becomes 0640 | 0110 = 0750, and 0755 stays 0755.
    const auto executable = [](mode_t mode) { return mode | ((mode & 0444) >> 2); };
    struct Case {
        const char* name;
        std::optional<mode_t> existing;  // none: a new file
        AtomicWriteOptions options;
        mode_t umask;
        mode_t expected;
    };
    AtomicWriteOptions plain;
    AtomicWriteOptions settings;
    settings.fixedMode = 0600;
    AtomicWriteOptions program;
    program.newFileMode = 0777;
    // Unary plus turns the captureless lambda into a plain function pointer.
    program.adjustMode = +executable;
    // In the first case, 0666 with umask 027 cleared gives 0640. For a new program, 0777 with
    // umask 022 gives 0755. Replaced files keep their own bits whatever the umask.
    const Case cases[] = {
        {"a new file takes the umask", std::nullopt, plain, 027, 0640},
        {"a replaced file keeps its bits", 0604, plain, 022, 0604},
        {"a replaced file's bits are not the umask's", 0666, plain, 077, 0666},
        {"fixed bits on a new file", std::nullopt, settings, 0, 0600},
        {"fixed bits over a more open file", 0644, settings, 0, 0600},
        {"a new program", std::nullopt, program, 022, 0755},
        {"a replaced program gains execute where it is read", 0640, program, 022, 0750},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedUmask mask(c.umask);
        // The different names keep cases for existing files apart from cases for new files.
        const std::string target = Target(c.existing ? "old" : "new");
        if (c.existing) {
            WriteFile(target, "old");
            ASSERT_EQ(::chmod(target.c_str(), *c.existing), 0);
        }
        AtomicFile file;
        ASSERT_TRUE(file.Open(target, c.options)) << file.Error();
        // Bits wider than the final ones would let another user open the temporary while it
        // is written and read the new content from it.
        EXPECT_EQ(Permissions(file.TemporaryPath()) & ~c.expected, 0u);
        ASSERT_TRUE(file.Write("new"));
        ASSERT_TRUE(file.Commit()) << file.Error();
        EXPECT_EQ(Permissions(target), c.expected);
        // Removed so that a later case using the same name starts without it.
        std::filesystem::remove(target);
    }
}

TEST_F(AtomicFileTest, TargetsThatMayNotBeReplacedAreRefusedAndLeftAlone) {
    // The test folder is opened to everyone so the ordinary user of AsOrdinaryUser can reach each
    // case's path. Each refusal then comes from that case's own obstacle, and the missing folder
    // gives ENOENT rather than EACCES.
    std::filesystem::permissions(folder.Path(), std::filesystem::perms::all);
    const std::string locked = folder / "locked";
    std::filesystem::create_directory(locked);
    WriteFile(locked + "/photo.jpg", "old");
    ASSERT_EQ(::chmod((locked + "/photo.jpg").c_str(), 0666), 0);  // only the folder stands in the way
    // Mode 0555 lets the folder be listed and traversed but not written, so no temporary can be
    // created beside its file even though the file itself is 0666.
    std::filesystem::permissions(locked, std::filesystem::perms(0555));
    WriteFile(Target("protected.jpg"), "old");
    ASSERT_EQ(::chmod(Target("protected.jpg").c_str(), 0444), 0);
    // A FIFO and a directory are targets that are not regular files. They are expected to be
    // refused with EINVAL and EISDIR respectively.
    ASSERT_EQ(::mkfifo(Target("pipe").c_str(), 0666), 0);
    std::filesystem::create_directory(Target("folder"));

    const struct {
        const char* name;
        std::string target;
        std::string error;
        int number;
    } cases[] = {
        {"a new file in a folder that cannot be written", locked + "/new.jpg",
         "cannot create a file beside " + locked + "/new.jpg: Permission denied", EACCES},
        {"a file in a folder that cannot be written", locked + "/photo.jpg",
         "cannot create a file beside " + locked + "/photo.jpg: Permission denied", EACCES},
        {"a write-protected file", Target("protected.jpg"), Target("protected.jpg") + ": Permission denied", EACCES},
        {"a folder that does not exist", folder / "missing/new.jpg",
         "cannot create a file beside " + folder / "missing/new.jpg: No such file or directory", ENOENT},
        {"a FIFO", Target("pipe"), Target("pipe") + ": not a regular file", EINVAL},
        {"a folder", Target("folder"), Target("folder") + ": not a regular file", EISDIR},
    };
    AsOrdinaryUser([&] {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            AtomicFile file;
            EXPECT_FALSE(file.Open(c.target));
            EXPECT_EQ(file.Error(), c.error);
            EXPECT_EQ(file.ErrorNumber(), c.number);
            EXPECT_FALSE(file.IsOpen());
        }
    });
    // None of the refusals created or changed anything in the folders.
    EXPECT_EQ(Entries(locked), std::vector<std::string>{"photo.jpg"});
    EXPECT_EQ(ReadFile(locked + "/photo.jpg"), "old");
    EXPECT_EQ(ReadFile(Target("protected.jpg")), "old");
    EXPECT_TRUE(std::filesystem::is_fifo(Target("pipe")));
    EXPECT_TRUE(std::filesystem::is_empty(Target("folder")));
    EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"folder", "locked", "pipe", "protected.jpg"}));
    // Owner write permission is given back to the locked folder so its contents can be deleted
    // afterwards.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// A link is written through: the file it names gets the content, the link stays a link, and
// the temporary was made beside the real file (a rename cannot cross file systems).
TEST_F(AtomicFileTest, ALinkIsWrittenThrough) {
    std::filesystem::create_directory(folder / "library");
    std::filesystem::create_directory(folder / "settings");
    const std::string real = folder / "library/registry";
    const std::string link = folder / "settings/registry";
    WriteFile(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);

    AtomicFile file;
    ASSERT_TRUE(file.Open(link));
    // The link is resolved when the file is opened: Target reports the canonical real path, and
    // the temporary lies in the real file's folder.
    EXPECT_EQ(file.Target(), std::filesystem::canonical(real).string());
    EXPECT_EQ(std::filesystem::path(file.TemporaryPath()).parent_path(), std::filesystem::canonical(folder / "library"));
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Commit());

    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new");
    // The replaced file keeps its 0640 even though it was reached through a link.
    EXPECT_EQ(Permissions(real), 0640u);
    EXPECT_EQ(Entries(folder / "library"), std::vector<std::string>{"registry"});
    EXPECT_EQ(Entries(folder / "settings"), std::vector<std::string>{"registry"});
}

// A full disk, whichever way the bytes go and whenever they no longer fit: the write fails
// with the system's reason, kept even when the writer ignores a short count, and the file
// being replaced is left as it was.
TEST(AtomicFileFullDiskTest, EveryWayOfWritingGivesTheSystemsReason) {
    const FullFolder full;
    // Without a full file system to use, the test is skipped and reports why.
    if (!full.Available()) GTEST_SKIP() << full.Why();
    const std::string large(200 * 1024, 'x');
    const struct {
        const char* name;
        std::function<bool(AtomicFile&)> write;
    } cases[] = {
        {"descriptor", [&](AtomicFile& file) { return file.Write(large); }},
        {"stream, count ignored", [&](AtomicFile& file) {
             // The short count from fwrite is ignored on purpose: the failure must still come out
             // of Commit, with ENOSPC kept.
             std::fwrite(large.data(), 1, large.size(), file.Stream());
             return true;
         }},
        {"stream, a few bytes that fail only when flushed", [](AtomicFile& file) {
             // A single byte stays in the stdio buffer, so the failure can only appear when the
             // stream is flushed.
             return std::fputs("x", file.Stream()) >= 0;
         }},
    };
    // A snapshot of the filler, used to show that the replaced file is unchanged after every
    // failure.
    const std::string before = ReadFile(full / FullFolder::kFiller);
    for (const auto& c : cases) {
        for (const std::string& target : {full / "new.jpg", full / FullFolder::kFiller}) {
            SCOPED_TRACE(std::string(c.name) + ", " + target);
            AtomicFile file;
            ASSERT_TRUE(file.Open(target));
            // The && means Commit runs only when the write reported success.
            const bool written = c.write(file) && file.Commit();
            EXPECT_FALSE(written);
            EXPECT_EQ(file.Reason(), "No space left on device");
            EXPECT_EQ(file.ErrorNumber(), ENOSPC);
            EXPECT_NE(file.Error().find(target), std::string::npos) << file.Error();
            // Abandon removes the temporary before the folder is checked for leftovers.
            file.Abandon();
            EXPECT_EQ(Entries(full.Path()), std::vector<std::string>{FullFolder::kFiller});
        }
    }
    EXPECT_TRUE(ReadFile(full / FullFolder::kFiller) == before);
}

// The temporary's name adds to the target's; a name near the system's limit still works.
TEST_F(AtomicFileTest, ALongNameStillGetsATemporary) {
    // A name of 244 characters leaves too little room for a temporary name that simply adds to it
    // within the usual 255-byte limit on a file name.
    const std::string name = std::string(240, 'n') + ".jpg";
    ASSERT_TRUE(WriteFileAtomically(Target(name), [](AtomicFile& file) { return file.Write("bytes"); }));
    EXPECT_EQ(ReadFile(Target(name)), "bytes");
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{name});
}

// Lists of a user's files tell the program's half-made files by their name alone.
TEST(TemporaryNameTest, EveryTemporaryNameIsKnownAndAUsersHiddenNameIsNot) {
    // Even the empty name and a 300-character name, longer than a file name may be, must yield
    // names that are recognised as temporaries.
    for (const std::string& name : {std::string("site_1"), std::string(""), std::string(300, 'n')}) {
        EXPECT_TRUE(IsTemporaryName(TemporaryNameFor(name))) << name;
    }
    // These are near misses, each expected not to be recognised: a plain hidden name, a marker
    // with no suffix, suffixes of the wrong letter case or length, a name without the leading dot,
    // and the empty name.
    for (const char* name : {".private_site", ".site_1.kelvara-", ".site_1.kelvara-0123456789AB", "site.kelvara-0123456789ab",
                             ".site.kelvara-0123456789a", ".kelvara-0123456789abc", ""}) {
        EXPECT_FALSE(IsTemporaryName(name)) << name;
    }
}

}  // namespace
}  // namespace kelvara::test
