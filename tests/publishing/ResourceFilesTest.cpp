/*
 * Exercises embedding resources into an ELF program and reading them back. ResourceUpdate gathers
 * additions between Begin and Commit, and the file on disk changes only at Commit; each
 * EmbedResource* call makes a one-resource update. ResourceFileReader opens the container placed
 * after the program's bytes, Find looks entries up by type, name and optionally language, and Read
 * returns their bytes. The extract and load helpers take a ProgramResources callback that answers
 * for kThisModule, while any other module name is opened as a file and must be an ELF executable.
 */
#include "publishing/ResourceFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <map>

#include "platform/ui/Resources.h"
#include "publishing/ResourceUpdate.h"
#include "publishing/container/ResourceContainer.h"
#include "tests/publishing/PublishingTestSupport.h"
#include "tests/support/ScopedResource.h"

namespace kelvara {
namespace {

using test::CopyOfSmallProgram;
using test::FolderEntries;
using test::PermissionBits;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Bytes with NULs and every byte value, as a photo has.
std::string BinaryBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    // Each byte is (i * 131 + seed * 7 + (i >> 8)) masked to 8 bits, so seed 1 gives 7 at i = 0
    // and 138 at i = 1, and different seeds give different contents of the same size.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7 + (i >> 8)) & 0xFF);
    return bytes;
}

// Folds every outcome into one string so a single EXPECT_EQ checks both success and bytes: an open
// or read error comes back as its message in angle brackets, and no matching entry as "<missing>".
// Find is given no language here, so it matches whatever language the entry was stored with.
std::string ReadResource(const std::string& path, const ResourceId& type, const ResourceId& name) {
    ResourceFileReader reader;
    std::string error;
    if (!reader.Open(path, error)) return "<" + error + ">";
    const ResourceEntry* entry = reader.Find(type, name);
    if (entry == nullptr) return "<missing>";
    std::string bytes;
    if (!reader.Read(*entry, bytes, error)) return "<" + error + ">";
    return bytes;
}

using test::RunsAndExitsZero;

TEST(ResourceUpdateTest, SeveralResourcesInOneUpdateReadBackByteExactAndTheProgramStillRuns) {
    TempDir folder;
    const std::string package = CopyOfSmallProgram(folder);
    const std::string program = ReadFile(package);
    const std::string photo = BinaryBytes(70000, 1);
    WriteFile(folder / "photo.jpg", photo);
    const std::string blob = BinaryBytes(300, 2);

    ResourceUpdate update;
    ASSERT_TRUE(update.Begin(package)) << update.Error();
    ASSERT_TRUE(update.Add(333, 333, kDefaultResourceLanguage, "slideshow")) << update.Error();
    ASSERT_TRUE(update.AddFile(500, 500, kDefaultResourceLanguage, folder / "photo.jpg")) << update.Error();
    ASSERT_TRUE(update.Add(ResourceId("PHOTOS"), ResourceId("cover"), 1031, blob)) << update.Error();
    ASSERT_TRUE(update.Add(7, ResourceId("empty"), kDefaultResourceLanguage, "")) << update.Error();
    // Nothing changes on disk before the commit.
    EXPECT_EQ(ReadFile(package), program);
    ASSERT_TRUE(update.Commit()) << update.Error();

    ResourceFileReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(package, error)) << error;
    ASSERT_EQ(reader.Directory().entries.size(), 4u);
    // The container starts exactly where the original program ends, so the program's bytes stay in
    // front unchanged, which the prefix check and the run below rely on.
    EXPECT_EQ(reader.Directory().containerStart, program.size());
    const ResourceEntry* marker = reader.Find(333, 333, kDefaultResourceLanguage);
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->type.IsNumber());
    EXPECT_TRUE(marker->name.IsNumber());
    // 9 is the length of "slideshow".
    EXPECT_EQ(marker->size, 9u);
    EXPECT_EQ(ReadResource(package, 333, 333), "slideshow");
    EXPECT_EQ(ReadResource(package, 500, 500), photo);
    // Text ids compare without regard to letter case.
    EXPECT_EQ(ReadResource(package, ResourceId("photos"), ResourceId("COVER")), blob);
    // Find without a language still finds this entry, which was stored under 1031.
    EXPECT_EQ(reader.Find(ResourceId("PHOTOS"), ResourceId("cover"))->language, 1031);
    EXPECT_EQ(ReadResource(package, 7, ResourceId("empty")), "");
    EXPECT_EQ(ReadResource(package, 333, 500), "<missing>");  // type and name both count

    EXPECT_EQ(ReadFile(package).substr(0, program.size()), program);
    EXPECT_TRUE(RunsAndExitsZero(package));
    // The commit leaves no scratch file beside the package.
    EXPECT_EQ(FolderEntries(folder.Path()), (StringList{"package.exe", "photo.jpg"}));

    // A file path as the module needs no ProgramResources callback, so nullptr is passed; a single
    // id, here and in LoadResourceText below, reads the entry whose type and name are both that
    // number.
    ASSERT_TRUE(ExtractResourceToFile(package, 500, folder / "out.jpg", nullptr, &error)) << error;
    EXPECT_EQ(ReadFile(folder / "out.jpg"), photo);
    // Under PHOTOS there is only the name "cover", so name 0 finds nothing and the extraction
    // fails.
    EXPECT_FALSE(ExtractTypedResourceToFile(package, ResourceId("Photos"), 0, folder / "x", nullptr, &error));
    EXPECT_EQ(LoadResourceText(package, 333, nullptr), "slideshow");
}

TEST(ResourceUpdateTest, LaterUpdatesKeepEarlierResourcesAndReplaceTheSameId) {
    TempDir folder;
    const std::string package = CopyOfSmallProgram(folder);
    const std::string programSize = std::to_string(ReadFile(package).size());
    WriteFile(folder / "a.jpg", BinaryBytes(5000, 3));
    std::string error;
    // Each Embed* call commits on its own; {} as the type stores the id as both type and name, as
    // the reads below show.
    ASSERT_TRUE(EmbedResourceString(package, 333, "slideshow", {}, &error)) << error;
    ASSERT_TRUE(EmbedResourceFile(package, 500, folder / "a.jpg", {}, &error)) << error;
    ASSERT_TRUE(EmbedResourceString(package, 501, "", {}, &error)) << error;  // an empty resource
    ASSERT_TRUE(EmbedResourceBytes(package, 333, "replaced", {}, &error)) << error;
    ASSERT_TRUE(EmbedResourceBytes(package, 9, "typed", ResourceId("HTML"), &error)) << error;

    ResourceFileReader reader;
    ASSERT_TRUE(reader.Open(package, error)) << error;
    // Four entries: 333 was replaced rather than stored twice, and name 9 under the text type HTML
    // is distinct from a numeric type 9.
    EXPECT_EQ(reader.Directory().entries.size(), 4u);
    EXPECT_EQ(ReadResource(package, 333, 333), "replaced");
    EXPECT_EQ(ReadResource(package, 500, 500), BinaryBytes(5000, 3));
    EXPECT_EQ(ReadResource(package, 501, 501), "");
    EXPECT_EQ(ReadResource(package, ResourceId("html"), 9), "typed");
    EXPECT_EQ(ReadResource(package, 9, 9), "<missing>");
    // The old table is dropped, not stacked: the file is the program, the data and one table.
    EXPECT_LT(ReadFile(package).size(), std::stoul(programSize) + 5000 + 9 + 5 + 4 * 40 + 40);
    EXPECT_TRUE(RunsAndExitsZero(package));
}

TEST(ResourceUpdateTest, APackageThatIsRunningIsReplacedNotWrittenInto) {
    TempDir folder;
    const std::string package = folder / "saver.exe";
    // /bin/sleep is an ELF executable that keeps running for the 60 seconds it is given, long
    // enough for the embed below.
    WriteFile(package, ReadFile("/bin/sleep"));
    ASSERT_EQ(::chmod(package.c_str(), 0755), 0);
    // The child is started once it has executed the program, so it is running now.
    test::ChildProcess running({package, "60"});
    ASSERT_TRUE(running.Started());
    // Opening for writing is tried while the child runs; errno is saved at once because later
    // calls may overwrite it.
    const int inPlace = ::open(package.c_str(), O_WRONLY | O_CLOEXEC);
    const int inPlaceError = errno;
    std::string error;
    const bool embedded = EmbedResourceString(package, 333, "slideshow", {}, &error);
    // The child is killed before the checks so none of them can leave it running.
    running.Kill();
    if (inPlace >= 0) ::close(inPlace);
    EXPECT_EQ(inPlace, -1);
    // With in-place writing refused, the embed's success shows the file was replaced under the
    // same name.
    EXPECT_EQ(inPlaceError, ETXTBSY) << "writing into the running program is refused";
    EXPECT_TRUE(embedded) << error;
    EXPECT_EQ(ReadResource(package, 333, 333), "slideshow");
}

TEST(ResourceUpdateTest, KeepsTheModeAndAddsExecutePermissionForWhoeverMayRead) {
    const struct {
        mode_t before;
        mode_t after;
    } cases[] = {{0755, 0755}, {0700, 0700}, {0640, 0750}, {0600, 0700}, {0644, 0755}, {04755, 0755}};
    for (const auto& c : cases) {
        TempDir folder;
        const std::string package = CopyOfSmallProgram(folder);
        ASSERT_EQ(::chmod(package.c_str(), c.before), 0);
        std::string error;
        ASSERT_TRUE(EmbedResourceString(package, 333, "slideshow", {}, &error)) << error;
        EXPECT_EQ(PermissionBits(package), c.after) << std::oct << "mode " << c.before;
    }
}

TEST(ResourceUpdateTest, AnythingButAnElfExecutableIsRefusedAndLeftAsItWas) {
    std::string elfObject = ReadFile(test::kSmallProgram).substr(0, 64);
    // Byte 16 begins e_type in the ELF header, and 1 marks a relocatable object, so the magic is
    // right but the file is not an executable.
    elfObject[16] = 1;  // a relocatable object, not a program
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"text", "just some text\n"},
        {"empty", ""},
        {"PNG", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, 'x')},
        {"ELF magic of an unknown class", std::string("\x7f" "ELF\x07\x01\x01", 7) + std::string(100, '\0')},
        {"ELF object", elfObject},
    };
    // For each refused input the error states the reason, and the bytes, the mode and the folder's
    // contents are left as they were.
    for (const auto& c : cases) {
        TempDir folder;
        const std::string path = folder / "file";
        WriteFile(path, c.bytes);
        ::chmod(path.c_str(), 0644);
        std::string error;
        EXPECT_FALSE(EmbedResourceString(path, 333, "slideshow", {}, &error)) << c.what;
        EXPECT_NE(error.find("not an ELF executable"), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.what;
        EXPECT_EQ(PermissionBits(path), 0644u) << c.what;
        EXPECT_EQ(FolderEntries(folder.Path()), StringList{"file"}) << c.what;
    }
}

TEST(ResourceUpdateTest, AFailedStepLeavesTheFileUnchangedAndRefusesTheCommit) {
    TempDir folder;
    const std::string package = CopyOfSmallProgram(folder);
    std::string error;
    ASSERT_TRUE(EmbedResourceString(package, 333, "slideshow", {}, &error)) << error;
    const std::string before = ReadFile(package);

    ResourceUpdate update;
    ASSERT_TRUE(update.Begin(package)) << update.Error();
    // Once one step fails the update stays failed: the later Add is refused, and Commit reports
    // the first error, naming the missing file, without touching the package.
    ASSERT_TRUE(update.Add(500, 500, kDefaultResourceLanguage, "first photo"));
    EXPECT_FALSE(update.AddFile(501, 501, kDefaultResourceLanguage, folder / "missing.jpg"));
    EXPECT_NE(update.Error().find("missing.jpg"), std::string::npos) << update.Error();
    EXPECT_FALSE(update.Add(502, 502, kDefaultResourceLanguage, "later photo"));
    EXPECT_FALSE(update.Commit());
    EXPECT_NE(update.Error().find("missing.jpg"), std::string::npos) << update.Error();
    EXPECT_EQ(ReadFile(package), before);
    EXPECT_EQ(FolderEntries(folder.Path()), StringList{"package.exe"});

    EXPECT_FALSE(EmbedResourceFile(package, 500, folder / "missing.jpg", {}, &error));
    EXPECT_FALSE(EmbedResourceString(folder / "no-such.exe", 333, "slideshow", {}, &error));
    // An empty text id is refused as a type.
    EXPECT_FALSE(EmbedResourceBytes(package, 7, "x", ResourceId(""), &error));  // no empty text ids
    EXPECT_EQ(ReadFile(package), before);

    // An update dropped without its commit changes nothing either.
    {
        // Destroying an update that was never committed writes nothing and leaves no scratch file.
        ResourceUpdate abandoned;
        ASSERT_TRUE(abandoned.Begin(package));
        ASSERT_TRUE(abandoned.Add(600, 600, kDefaultResourceLanguage, "never committed"));
    }
    EXPECT_EQ(ReadFile(package), before);
    EXPECT_EQ(FolderEntries(folder.Path()), StringList{"package.exe"});
}

TEST(ResourceFilesTest, ThisProgramsResourcesComeFromTheLookupAndOtherNamesAreFilesReadAsData) {
    TempDir folder;
    const std::string player = ReadFile(test::kSmallProgram);
    const std::map<std::uint16_t, std::string> table = {{2000, player}, {152, std::string("<html>\0tail", 11)}};
    // Stands in for this program's resources: it answers only when type and name are the same
    // number and that number is in the table.
    const ProgramResources program = [&](const ResourceId& type, const ResourceId& name) -> std::optional<std::string> {
        const auto found = table.find(name.Number());
        if (!type.IsNumber() || !name.IsNumber() || type.Number() != name.Number() || found == table.end()) return {};
        return found->second;
    };
    std::string error;
    const std::string written = folder / "saver.scr";
    ASSERT_TRUE(ExtractResourceToFile(kThisModule, 2000, written, program, &error)) << error;
    EXPECT_EQ(ReadFile(written), player);
    EXPECT_TRUE(PermissionBits(written) & S_IXUSR) << "a written program can run";
    EXPECT_TRUE(RunsAndExitsZero(written));
    // Written again over a file that exists, as a second package of the day is.
    ASSERT_TRUE(EmbedResourceString(written, 333, "slideshow", {}, &error)) << error;
    // Extraction replaces the whole file, so written is once more the plain player, without
    // resource 333.
    ASSERT_TRUE(ExtractResourceToFile(kThisModule, 2000, written, program, &error)) << error;
    EXPECT_EQ(ReadFile(written), player);

    EXPECT_TRUE(ResourceExists(2000, program));
    EXPECT_FALSE(ResourceExists(2001, program));
    // LoadResourceText stops at the first NUL, giving "<html>", and gives an empty string for an
    // id that is not there.
    EXPECT_EQ(LoadResourceText(kThisModule, 152, program), "<html>");
    EXPECT_EQ(LoadResourceText(kThisModule, 153, program), "");

    // "This" is no alias: it names a file, and there is none.
    EXPECT_FALSE(ExtractResourceToFile("This", 2000, folder / "other.scr", program, &error));
    EXPECT_NE(error.find("This"), std::string::npos) << error;
    EXPECT_FALSE(test::FileExists(folder / "other.scr"));

    // A missing resource or an output that cannot be made leaves the earlier file as it was.
    WriteFile(folder / "kept.txt", "earlier");
    EXPECT_FALSE(ExtractResourceToFile(kThisModule, 2001, folder / "kept.txt", program, &error));
    // written lost resource 333 when the player was extracted over it again, so this lookup fails
    // too.
    EXPECT_FALSE(ExtractResourceToFile(written, 333, folder / "kept.txt", program, &error));
    EXPECT_EQ(ReadFile(folder / "kept.txt"), "earlier");
    EXPECT_FALSE(ExtractResourceToFile(kThisModule, 2000, folder / "no-folder/out.scr", program, &error));
    EXPECT_NE(error.find("no-folder"), std::string::npos) << error;

    // A text file named as a module is refused as data, never run or loaded.
    WriteFile(folder / "module.sh", "#!/bin/sh\ntouch ran\n");
    ::chmod((folder / "module.sh").c_str(), 0755);
    // The script is executable but not ELF, so it is refused before it is used as a module.
    EXPECT_FALSE(ExtractResourceToFile(folder / "module.sh", 2000, folder / "out", program, &error));
    EXPECT_NE(error.find("not an ELF executable"), std::string::npos) << error;
}

TEST(ResourceFilesTest, ThePlayerRegisteredWithTheResourceLayerIsWrittenOutAsThisProgramsResource) {
    const std::string player = ReadFile(test::kSmallProgram);
    // Type and name 2000, as the package builder looks the player up; in place of whatever
    // is registered there (the real player, a slide show that would not end).
    const test::ScopedResource registered(2000, 2000, player);
    // Unlike the table above, lookups go to LoadResourceData, which answers from what
    // ScopedResource registered for its lifetime.
    const ProgramResources program = [](const ResourceId& type, const ResourceId& name) {
        return LoadResourceData(type, name);
    };
    TempDir folder;
    std::string error;
    ASSERT_TRUE(ExtractResourceToFile(kThisModule, 2000, folder / "slideShow.exe", program, &error)) << error;
    EXPECT_EQ(ReadFile(folder / "slideShow.exe"), player);
    EXPECT_TRUE(ResourceExists(2000, program));
    EXPECT_FALSE(ResourceExists(2001, program));
    // The extracted copy takes an embed like any other package and still runs afterwards.
    ASSERT_TRUE(EmbedResourceString(folder / "slideShow.exe", 333, "slideshow", {}, &error)) << error;
    EXPECT_TRUE(RunsAndExitsZero(folder / "slideShow.exe"));
}

}  // namespace
}  // namespace kelvara
