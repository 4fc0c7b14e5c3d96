// Why the player shows nothing, told on standard error always and in a window to a person who
// has no terminal: run in this process, with the player's message service faked.
#include "player/PlayerRefusal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <gtest/gtest.h>

#include "player/FakePlayerMessages.h"
#include "player/PlayerPackage.h"
#include "player/PlayerProgram.h"
#include "tests/player/PlayerTestSupport.h"

namespace kelvara::test {
namespace {

// The two flags are, in order, errorsOnTerminal and windowsSeen, the same order the failure
// message below prints them in.
constexpr PlayerSurroundings kFileManager{false, true};  // no terminal, a desktop
constexpr PlayerSurroundings kTerminal{true, true};
constexpr PlayerSurroundings kHeadless{false, false};    // no terminal, nothing on a screen

// The table expects a window only for None, ScreenSaver and Configure, and only with no terminal
// and a screen that shows windows. A terminal, headless surroundings, or any other request (Info,
// Screenshot, Install, Invalid, Preview) leaves the refusal on standard error alone.
TEST(PlayerRefusal, TheWindowIsForThoseWhoCannotReadStandardError) {
    const struct {
        PlayerRequest request;
        PlayerSurroundings surroundings;
        bool window;
    } cases[] = {
        {PlayerRequest::None, kFileManager, true},
        {PlayerRequest::ScreenSaver, kFileManager, true},
        {PlayerRequest::Configure, kFileManager, true},
        {PlayerRequest::None, kTerminal, false},
        {PlayerRequest::ScreenSaver, kTerminal, false},
        {PlayerRequest::ScreenSaver, kHeadless, false},
        {PlayerRequest::ScreenSaver, {true, false}, false},
        {PlayerRequest::Info, kFileManager, false},
        {PlayerRequest::Screenshot, kFileManager, false},
        {PlayerRequest::Install, kFileManager, false},
        {PlayerRequest::Invalid, kFileManager, false},
        {PlayerRequest::Preview, kFileManager, false},
    };
    // The request is printed as its integer value so a failing row can be told apart from the
    // others.
    for (const auto& item : cases) {
        EXPECT_EQ(RefusalShownInWindow(item.request, item.surroundings), item.window)
            << static_cast<int>(item.request) << " terminal " << item.surroundings.errorsOnTerminal << " windows "
            << item.surroundings.windowsSeen;
    }
}

// The player draws on an X11 display; without one no box can be seen.
TEST(PlayerRefusal, WindowsAreSeenOnADisplay) {
    // A local display name and a host:display name both count as showing windows. An unset DISPLAY
    // (nullptr) and an empty one both count as none.
    const struct {
        const char* display;
        bool seen;
    } cases[] = {
        {":0", true},
        {"localhost:10.0", true},
        {nullptr, false},
        {"", false},
    };
    for (const auto& item : cases)
        EXPECT_EQ(DisplayShowsWindows(item.display), item.seen) << (item.display ? item.display : "(unset)");
}

// This process's standard error, sent to a file while the object lives.
class CapturedStandardError {
public:
    // Flushing first sends text that stdio has buffered but not yet written to the old destination
    // rather than into the file. The dup keeps the original descriptor so it can be put back
    // later.
    explicit CapturedStandardError(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        // O_TRUNC makes each capture start from an empty file, even if the same path was used
        // before.
        const int file = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    // Restoring here as well means standard error comes back even when an assertion leaves the
    // test early.
    ~CapturedStandardError() { Restore(); }
    // Two copies would each restore and close the same saved descriptor.
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // The player's lines written so far; standard error is back where it was.
    std::string PlayerLinesWritten() {
        // Restoring first flushes stderr, so the file holds every byte written before it is read
        // and filtered by PlayerLines.
        Restore();
        return PlayerLines(ReadFile(path_));
    }

private:
    void Restore() {
        // A saved_ of -1 means the descriptor is already restored, so the destructor does nothing
        // after PlayerLinesWritten.
        if (saved_ < 0) return;
        std::fflush(stderr);
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

    std::string path_;
    // -1 means there is nothing to restore.
    int saved_ = -1;
};

struct PlayerRun {
    // Stays -1 unless RunPlayer returns a code.
    int exitCode = -1;
    std::string lines;  // the player's lines on standard error
};

// The player program on `package` with `arguments`, in this process.
PlayerRun RunInProcess(const std::string& package, const std::vector<std::string>& arguments,
                       const PlayerSurroundings& surroundings, const TempDir& scratch) {
    // The package path becomes argv[0], as when the package is started as a program, and the
    // arguments follow it.
    std::vector<std::string> words{package};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // data() gives writable char pointers into strings that words owns for the whole call. The
    // nullptr ends argv as main expects.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // Capture begins only once argv is built, and the file is written into the test's scratch
    // folder.
    CapturedStandardError errors(scratch / "stderr");
    PlayerRun run;
    run.exitCode = RunPlayer(static_cast<int>(words.size()), argv.data(), package, surroundings);
    run.lines = errors.PlayerLinesWritten();
    return run;
}

TEST(PlayerRefusal, ADamagedPackageSaysWhyOnStandardErrorAndInAWindowWhereNeeded) {
    TempDir folder;
    PackageFile file(folder / "slideShow_03-07-2026.exe");
    file.Add(kSlideShowMarkerId, "slideshow");
    file.Add(kFirstPhotoId, EncodedPhoto(QuarteredPhoto(64, 48)));
    std::string bytes = ReadFile(file.Finish());
    // Flipping the lowest bit of the last byte spoils the directory's CRC, which the expected
    // reason below names.
    bytes.back() ^= 0x01;  // the directory's CRC
    const std::string package = folder / "slideShow_03-07-2026.exe";
    WriteFile(package, bytes);
    // The same reason must appear both in the standard error line and in the window text.
    const std::string why = package + ": damaged resource table: its directory fails the CRC check";

    const struct {
        std::vector<std::string> arguments;
        PlayerSurroundings surroundings;
        bool window;
    } cases[] = {
        {{}, kFileManager, true},
        {{"/s"}, kFileManager, true},
        {{"/c:1234"}, kFileManager, true},
        {{}, kTerminal, false},
        {{"/s"}, kHeadless, false},
        {{"--info"}, kFileManager, false},
    };
    for (const auto& item : cases) {
        const std::string name = item.arguments.empty() ? "no arguments" : item.arguments[0];
        // A fresh FakePlayerMessages is made for each case, before the run, so shown holds only
        // the windows of that one run.
        FakePlayerMessages messages;
        const PlayerRun run = RunInProcess(package, item.arguments, item.surroundings, folder);
        EXPECT_EQ(run.exitCode, 1) << name;
        EXPECT_EQ(run.lines, "kelvara-player: cannot read its photos: " + why + "\n") << name;
        // ASSERT rather than EXPECT, so shown[0] is never read from an empty vector.
        ASSERT_EQ(messages.shown.size(), item.window ? 1u : 0u) << name;
        if (!item.window) continue;
        EXPECT_EQ(messages.shown[0].icon, PlayerIcon::Critical) << name;
        EXPECT_EQ(messages.shown[0].buttons, kOkButton) << name;
        EXPECT_EQ(messages.shown[0].text,
                  "This photo package cannot be shown: its photos cannot be read.\n\n" + why) << name;
        EXPECT_EQ(messages.shown[0].details, "") << name;
        // Unread, the package's kind is not known.
        EXPECT_EQ(messages.shown[0].caption, "Photo Package") << name;
    }
}

// Started from the desktop, a package cut short says so under the caption of a package of
// unknown kind, and never offers to install itself.
TEST(PlayerRefusal, ACutPackageIsRefusedAsDamagedInItsWindow) {
    TempDir folder;
    PackageFile file(folder / "slideShow_03-07-2026.exe");
    file.Add(kSlideShowMarkerId, "slideshow");
    file.Add(kFirstPhotoId, EncodedPhoto(QuarteredPhoto(64, 48)));
    const std::string bytes = ReadFile(file.Finish());
    const std::string package = folder / "saver_03-07-2026.exe";
    // Dropping the last 40 bytes leaves a package that cannot be read, rather than one with a bad
    // CRC.
    WriteFile(package, bytes.substr(0, bytes.size() - 40));
    // The empty string stands for a start with no arguments, and *start tells the two starts
    // apart.
    for (const char* start : {"", "/s"}) {
        FakePlayerMessages messages;
        const PlayerRun run = RunInProcess(package, *start ? std::vector<std::string>{start} : std::vector<std::string>{},
                                           kFileManager, folder);
        EXPECT_EQ(run.exitCode, 1) << start;
        ASSERT_EQ(messages.shown.size(), 1u) << start;
        EXPECT_EQ(messages.shown[0].icon, PlayerIcon::Critical) << start;
        EXPECT_EQ(messages.shown[0].buttons, kOkButton) << start;
        EXPECT_EQ(messages.shown[0].caption, "Photo Package") << start;
        EXPECT_NE(messages.shown[0].text.find(package + ": the package is damaged or incomplete"), std::string::npos)
            << messages.shown[0].text;
        // No home folder may appear, showing the refused package did not try to install itself.
        EXPECT_FALSE(FileExists(folder / "home")) << start;
    }
}

// A package of `photos` entries on damaged data: each its own block, or all one block.
std::string PackageOfDamagedPhotos(const std::string& path, bool slideShow, int photos, bool oneBlock) {
    // The package is built by hand so each photo's recorded CRC can be made wrong, and every photo
    // then fails its check.
    PackageFile file(path);
    if (slideShow) file.Add(kSlideShowMarkerId, "slideshow");
    const std::string photo = EncodedPhoto(QuarteredPhoto(64, 48));
    // With oneBlock set, every record points at this single appended copy. Otherwise each photo
    // after the first gets its own copy.
    std::uint64_t at = file.Append(photo);
    for (int i = 0; i < photos; ++i) {
        if (!oneBlock && i > 0) at = file.Append(photo);
        // The stored CRC has its lowest bit flipped, so the data are intact but their check always
        // fails.
        file.Record(PhotoResourceId(i), PhotoResourceId(i), at, static_cast<std::uint32_t>(photo.size()),
                    ResourceCrc(0, photo) ^ 1);
    }
    return file.Finish();
}

// The window gives the first photo's reason; its details name each photo and why it failed,
// the first twenty, then count the rest.
TEST(PlayerRefusal, APackageWhoseEveryPhotoFailsSaysWhy) {
    // Photo N is resource #499+N, so photo 1 is #500, as the first standard error line expects.
    const auto damaged = [](int number) {
        return "Photo " + std::to_string(number) + ": damaged resource #" + std::to_string(499 + number) +
               ": its data fail the CRC check";
    };
    // The details stop at twenty photos. For 25000 photos that is 20 named lines followed by "and
    // 24980 more".
    std::string twenty = damaged(1);
    for (int number = 2; number <= 20; ++number) twenty.append("\n").append(damaged(number));
    // The pointer to the details is only expected when there is more than one photo. The
    // single-photo case has empty details.
    const std::string pointer = "\n\nThe details name the photos left out and why.";
    const struct {
        const char* name;
        bool slideShow;
        int photos;
        bool oneBlock;
        std::string line, text, details;
        const char* caption;
    } cases[] = {
        {"one photo", false, 1, false, "cannot show its one photo",
         "This screen saver cannot show its one photo.\n\n" + damaged(1), "", "Screen Saver"},
        {"three photos", true, 3, false, "cannot show any of its 3 photos",
         "This slide show cannot show any of its 3 photos.\n\n" + damaged(1) + pointer,
         damaged(1) + "\n" + damaged(2) + "\n" + damaged(3), "Slide Show"},
        {"25,000 photos on one block", true, 25000, true, "cannot show any of its 25000 photos",
         "This slide show cannot show any of its 25000 photos.\n\n" + damaged(1) + pointer, twenty + "\nand 24980 more", "Slide Show"},
    };
    // Each case gets its own folder, so a package and its captured standard error never carry over
    // from the case before.
    for (const auto& item : cases) {
        TempDir folder;
        const std::string package = PackageOfDamagedPhotos(folder / "package.exe", item.slideShow, item.photos, item.oneBlock);
        FakePlayerMessages messages;
        // Every case is a /s start from the desktop, the surroundings in which a window is
        // expected.
        const PlayerRun run = RunInProcess(package, {"/s"}, kFileManager, folder);
        EXPECT_EQ(run.exitCode, 1) << item.name;
        // rfind with position 0 returning 0 checks that the output begins with the first photo's
        // line.
        EXPECT_EQ(run.lines.rfind("kelvara-player: photo 1 left out: damaged resource #500", 0), 0u) << item.name;
        const std::string last = "kelvara-player: " + item.line + "\n";
        // Whatever photo lines come before, the summary line must come last.
        EXPECT_TRUE(run.lines.ends_with(last)) << item.name << ": " << run.lines;
        ASSERT_EQ(messages.shown.size(), 1u) << item.name;
        EXPECT_EQ(messages.shown[0].icon, PlayerIcon::Critical) << item.name;
        EXPECT_EQ(messages.shown[0].text, item.text) << item.name;
        EXPECT_EQ(messages.shown[0].details, item.details) << item.name;
        EXPECT_EQ(messages.shown[0].caption, item.caption) << item.name;
    }
}

}  // namespace
}  // namespace kelvara::test
