#include "platform/TemporaryNames.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/RegistryStore.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {
namespace {

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A child process that waits until it is let go: its owner is read while it runs, and once
// it has ended (and been reaped) that owner is a run that is gone.
class ChildRun {
public:
    ChildRun() {
        if (::pipe(pipe_) != 0) return;
        process_ = ::fork();
        if (process_ == 0) {
            ::close(pipe_[1]);
            char byte = 0;
            (void)::read(pipe_[0], &byte, 1);  // until the parent closes its end
            ::_exit(0);
        }
        ::close(pipe_[0]);
        if (process_ > 0) owner_ = ProcessOwner(process_);
    }
    ~ChildRun() { End(); }
    ChildRun(const ChildRun&) = delete;
    ChildRun& operator=(const ChildRun&) = delete;

    bool Running() const { return process_ > 0 && owner_.started != 0; }
    const TemporaryOwner& Owner() const { return owner_; }

    void End() {
        if (pipe_[1] >= 0) ::close(std::exchange(pipe_[1], -1));
        if (process_ > 0) ::waitpid(std::exchange(process_, -1), nullptr, 0);
    }

private:
    int pipe_[2] = {-1, -1};
    pid_t process_ = -1;
    TemporaryOwner owner_;
};

TEST(TemporaryNamesTest, ANameSaysWhichProcessMadeItAndNoOtherNameDoes) {
    const TemporaryOwner self = ThisProcessOwner();
    EXPECT_EQ(self.process, ::getpid());
    EXPECT_NE(self.started, 0u) << "the start time comes from /proc/self/stat";
    for (const std::string& name : {std::string("photo.jpg"), std::string(300, 'n') + ".jpg", std::string("a")}) {
        const std::string temporary = TemporaryNameFor(name);
        EXPECT_EQ(temporary.front(), '.');
        EXPECT_LE(temporary.size(), static_cast<std::size_t>(NAME_MAX));
        EXPECT_EQ(OwnerOfTemporaryName(temporary), self) << temporary;
    }
    EXPECT_NE(TemporaryNameFor("photo.jpg"), TemporaryNameFor("photo.jpg")) << "a random tag";
    const std::string valid = TemporaryNameFor("photo.jpg");
    const std::string suffix = valid.substr(valid.rfind(".kelvara-"));
    const std::string others[] = {
        "photo.jpg",
        ".photo.jpg",
        "photo.jpg" + suffix,                   // not hidden
        ".photo.jpg.kelvara-0123456789ab",      // the random tag alone says no process
        ".kelvara-batch-a1b2c3",                // a bench's scratch folder
        valid + "0",                            // a longer random tag
        valid.substr(0, valid.size() - 1),      // a shorter one
        ".photo.jpg.kelvara-0000000A-00000000-12-34-00000000",  // upper-case hex
        ".photo.jpg.kelvara-00000000-00000000-0-34-00000000",   // no process 0
        ".photo.jpg.kelvara-00000000-00000000--12-34-00000000", // a sign
        ".photo.jpg.kelvara-00000000-00000000-12-00000000",     // a field missing
    };
    for (const std::string& name : others) EXPECT_FALSE(OwnerOfTemporaryName(name).has_value()) << name;
}

// The owner of a run that has ended; nothing when no child's start time can be read.
std::optional<TemporaryOwner> GoneRunOwner() {
    ChildRun gone;
    if (!gone.Running()) return std::nullopt;
    const TemporaryOwner owner = gone.Owner();
    gone.End();
    return owner;
}

// A folder holding the temporaries of a run that is gone beside those of live runs: the next
// write into it removes only the gone run's, files and staged folders alike (a staged
// folder's link is removed, never followed), and nothing of any other name.
TEST(TemporaryNamesTest, TheNextWriteRemovesOnlyTheTemporariesOfRunsThatAreGone) {
    ChildRun live;
    ChildRun gone;
    ASSERT_TRUE(live.Running() && gone.Running()) << "no child process with a start time";
    const TemporaryOwner goneOwner = gone.Owner();
    gone.End();
    ASSERT_TRUE(HasEnded(goneOwner));
    ASSERT_FALSE(HasEnded(live.Owner()));

    TemporaryOwner reused = live.Owner();  // a live process under the id of one that is gone
    reused.started += 1;
    TemporaryOwner earlierBoot = live.Owner();
    earlierBoot.boot ^= 1;
    TemporaryOwner otherMachine = goneOwner;  // a shared folder: its process is not ours to judge
    otherMachine.space ^= 1;

    TempDir folder;
    TempDir elsewhere;
    WriteFile(elsewhere / "kept.jpg", "a photo elsewhere");
    const std::string goneFile = TemporaryNameFor("a.jpg", goneOwner);
    const std::string goneFolder = TemporaryNameFor("site", goneOwner);
    ASSERT_TRUE(std::filesystem::create_directories(folder / goneFolder + "/images"));
    WriteFile(folder / goneFolder + "/images/a.jpg", "half a site");
    std::filesystem::create_symlink(elsewhere / "kept.jpg", folder / goneFolder + "/images/link.jpg");
    const std::string liveFolder = TemporaryNameFor("site", live.Owner());
    ASSERT_TRUE(std::filesystem::create_directory(folder / liveFolder));
    const std::vector<std::string> removed = {goneFile, goneFolder, TemporaryNameFor("b.jpg", reused),
                                              TemporaryNameFor("c.jpg", earlierBoot)};
    const std::vector<std::string> kept = {TemporaryNameFor("a.jpg", live.Owner()),
                                           liveFolder,
                                           TemporaryNameFor("d.jpg", otherMachine),
                                           TemporaryNameFor("e.jpg", ThisProcessOwner()),
                                           ".a.jpg.kelvara-0123456789ab",
                                           ".hidden",
                                           "photo.jpg"};
    for (const std::string& name : removed) {
        if (name != goneFolder) WriteFile(folder / name, "half written");
    }
    for (const std::string& name : kept) {
        if (name != liveFolder) WriteFile(folder / name, "in use");
    }

    ASSERT_TRUE(WriteFileAtomically(folder / "new.jpg", [](AtomicFile& file) { return file.Write("new"); }));

    std::vector<std::string> expected = kept;
    expected.push_back("new.jpg");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(folder.Path()), expected);
    EXPECT_EQ(ReadFile(elsewhere / "kept.jpg"), "a photo elsewhere");
    for (const std::string& name : kept) {
        if (name != liveFolder) {
            EXPECT_EQ(ReadFile(folder / name), "in use") << name;
        }
    }
}

// One listing per folder for a run of many files: what a run killed after that listing left
// stays until the folder is listed again, and a folder of its own is listed at once.
TEST(TemporaryNamesTest, AFolderIsListedOnceForManyWrites) {
    const std::optional<TemporaryOwner> owner = GoneRunOwner();
    ASSERT_TRUE(owner.has_value()) << "no child process with a start time";
    TempDir folder;
    const auto write = [&](const std::string& name) {
        return WriteFileAtomically(folder / name, [](AtomicFile& file) { return file.Write("x"); });
    };
    ASSERT_TRUE(write("first.jpg"));
    const std::string late = TemporaryNameFor("late.jpg", *owner);
    WriteFile(folder / late, "left after the listing");
    ASSERT_TRUE(write("second.jpg"));
    EXPECT_TRUE(FileExists(folder / late));
    EXPECT_EQ(RemoveAbandonedTemporaries(folder.Path()), 1);
    EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{"first.jpg", "second.jpg"}));
}

// The settings are saved on the window's thread, which never waits on a folder listing: their
// folder is swept once, when the program first reads them, and a save lists nothing (what a
// killed run leaves later stays until the next start).
TEST(TemporaryNamesTest, TheSettingsFolderIsSweptWhenFirstReadNeverWhenSaved) {
    const std::optional<TemporaryOwner> owner = GoneRunOwner();
    ASSERT_TRUE(owner.has_value()) << "no child process with a start time";
    TempDir folder;
    const std::string path = folder / "registry";
    const std::string before = TemporaryNameFor("registry", *owner);
    WriteFile(folder / before, "left by a killed run");

    const auto store = RegistryStore::CreateAtFile(path);
    EXPECT_FALSE(store->OpenKey("Software\\Test").has_value());  // the first read, no save
    EXPECT_FALSE(FileExists(folder / before));

    // The first saves into the folder: a writer that swept would remove this one.
    const std::string after = TemporaryNameFor("registry", *owner);
    WriteFile(folder / after, "left by a killed run");
    ASSERT_TRUE(store->CreateKey("Software\\Test")->SetValue("saved", RegistryType::String, "yes"));
    EXPECT_EQ(Entries(folder.Path()), (std::vector<std::string>{after, "registry"}));

    const auto nextStart = RegistryStore::CreateAtFile(path);
    EXPECT_TRUE(nextStart->OpenKey("Software\\Test").has_value());
    EXPECT_EQ(Entries(folder.Path()), std::vector<std::string>{"registry"});
}

}  // namespace
}  // namespace kelvara::test
