/*
 * Exercises RegistryStore, a tree of keys addressed by backslash-separated paths whose values
 * carry a type and raw bytes, in its in-memory and file-backed forms. The tests check how paths
 * are normalised and case-folded, that values are binary-safe, and that concurrent writers lose
 * nothing. RegistryBatch groups changes into one backend write at Commit and rolls them back when
 * a batch ends uncommitted. On disk, the tests cover mode 0600, whole-file replacement without
 * syncing, following symlinks, recovery from truncated or damaged bytes, leaving a FIFO alone, and
 * choosing the file from environment variables. Counting backends let tests assert how many saves
 * reached storage.
 */
#include "platform/RegistryStore.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Text.h"
#include "tests/platform/SyncCalls.h"
#include "tests/support/CountingRegistryBackend.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

using test::ScopedEnvironment;

// In source each doubled backslash is one separator, so this path has three components and is
// shared by most tests.
constexpr const char* kMainKey = "Software\\Norvale\\Kelvara";

// Builds a 256-byte string holding each byte value from 0 to 255 once, in order, embedded NULs
// included, so stored values can be compared byte for byte.
std::string AllByteValues() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
    return bytes;
}

// An absent key can be neither found nor opened, and the empty path names a root that is always
// present.
TEST(RegistryStore, KeyExistsWithoutValuesAndCreatesItsParents) {
    auto store = RegistryStore::CreateInMemory();
    EXPECT_FALSE(store->KeyExists(kMainKey));
    EXPECT_FALSE(store->OpenKey(kMainKey).has_value());
    EXPECT_TRUE(store->KeyExists(""));  // the root is always there

    // Creating this four-level path must make every ancestor exist as well: "Software", its child
    // and kMainKey are checked just below.
    ASSERT_TRUE(store->CreateKey("Software\\Norvale\\Kelvara\\uploadFtp").has_value());
    EXPECT_TRUE(store->KeyExists(kMainKey));
    EXPECT_TRUE(store->KeyExists("Software"));
    EXPECT_FALSE(store->KeyExists("Software\\Norv"));  // keys are whole names, not prefixes
    const auto key = store->OpenKey(kMainKey);
    ASSERT_TRUE(key.has_value());
    // A freshly created key has no values, so the query yields an empty optional rather than an
    // empty string.
    EXPECT_FALSE(key->QueryValue("percent").has_value());
}

// Leading, trailing and doubled separators are dropped, and later spellings in other cases reach
// the same key and value while Path keeps the first spelling.
TEST(RegistryStore, KeysAndValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    auto store = RegistryStore::CreateInMemory();
    // After normalisation this path equals kMainKey, which the next check compares exactly.
    const auto created = store->CreateKey("\\Software\\\\Norvale\\Kelvara\\");
    ASSERT_TRUE(created.has_value());
    EXPECT_EQ(created->Path(), kMainKey);
    ASSERT_TRUE(created->SetValue("heightWidth", RegistryType::String, "250"));

    // A differently cased path must find the existing key rather than create a sibling, so Path
    // still reports the original spelling.
    const auto again = store->CreateKey("SOFTWARE\\norvale\\KELVARA");
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->Path(), kMainKey);
    // The uppercase name overwrites "heightWidth" instead of adding a second value, so the
    // lowercase query below must see "300".
    ASSERT_TRUE(again->SetValue("HEIGHTWIDTH", RegistryType::String, "300"));

    const auto value = store->OpenKey("software\\NORVALE\\kelvara")->QueryValue("heightwidth");
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->data, "300");
}

TEST(RegistryStore, ValuesAreBinarySafeAndKeepTheirType) {
    auto store = RegistryStore::CreateInMemory();
    const auto key = store->CreateKey(kMainKey);
    ASSERT_TRUE(key.has_value());
    // 258 bytes: every byte value plus two trailing NULs, built with an explicit length because a
    // NUL-terminated literal would end at its first NUL.
    const std::string bytes = AllByteValues() + std::string("\0\0", 2);
    ASSERT_TRUE(key->SetValue("watermarkFont", RegistryType::Binary, bytes));
    ASSERT_TRUE(key->SetValue("empty", RegistryType::String, ""));
    // The empty name is a valid value name of its own, distinct from the value named "empty".
    ASSERT_TRUE(key->SetValue("", RegistryType::String, "default value"));

    EXPECT_EQ(key->QueryValue("watermarkFont"), (RegistryValue{RegistryType::Binary, bytes}));
    EXPECT_EQ(key->QueryValue("empty"), (RegistryValue{RegistryType::String, ""}));
    EXPECT_EQ(key->QueryValue("")->data, "default value");

    // Deletion folds case just as lookup does, and a repeated delete returns false because nothing
    // is left.
    EXPECT_TRUE(key->DeleteValue("WATERMARKFONT"));
    EXPECT_FALSE(key->QueryValue("watermarkFont").has_value());
    EXPECT_FALSE(key->DeleteValue("watermarkFont"));
    EXPECT_TRUE(store->KeyExists(kMainKey));  // removing values never removes the key
}

// Four threads each write 50 distinct names through one shared key handle, and all 200 must be
// readable afterwards; the queries use an uppercase V, so case folding is exercised too.
TEST(RegistryStore, ParallelWritersLoseNothing) {
    auto store = RegistryStore::CreateInMemory();
    const auto key = store->CreateKey(kMainKey);
    ASSERT_TRUE(key.has_value());
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // key is captured by reference; the joins below finish every thread before key leaves
        // scope.
        writers.emplace_back([&key, t] {
            for (int i = 0; i < 50; ++i) key->SetValue(Format("v%d_%d", t, i), RegistryType::String, "x");
        });
    }
    for (auto& writer : writers) writer.join();
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 50; ++i) EXPECT_TRUE(key->QueryValue(Format("V%d_%d", t, i)).has_value());
    }
}

// Returns the value's data, or a different marker for a missing key and for a missing value, so
// one EXPECT_EQ tells the three outcomes apart.
std::string StoredText(RegistryStore& store, std::string_view keyPath, std::string_view name) {
    const auto key = store.OpenKey(keyPath);
    if (!key) return "<no key>";
    const auto value = key->QueryValue(name);
    return value ? value->data : "<missing>";
}

// Within one batch, 41 sets on two keys and a delete cause no write until Commit, which then makes
// exactly one write holding the net result.
TEST(RegistryBatch, WritesEveryChangeOnceAtCommit) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    // The returned backend's writes counter counts the saves that reach the file.
    auto [store, backend] = test::CreateCountedFileStore(path);
    const std::string ftpKey = std::string(kMainKey) + "\\uploadFtp";
    {
        RegistryBatch batch(*store);
        const auto key = store->CreateKey(kMainKey);
        const auto ftp = store->CreateKey(ftpKey);
        ASSERT_TRUE(key && ftp);
        for (int i = 0; i < 40; ++i) ASSERT_TRUE(key->SetValue(Format("v%d", i), RegistryType::String, "x"));
        ASSERT_TRUE(ftp->SetValue("u", RegistryType::String, "anna"));
        // v39 is set and then deleted inside the same batch, so the committed file must not
        // contain it (checked below).
        EXPECT_TRUE(key->DeleteValue("v39"));
        // The batch's own thread reads what it wrote; the file has none of it yet.
        EXPECT_EQ(StoredText(*store, kMainKey, "V0"), "x");
        EXPECT_FALSE(test::FileExists(path));
        EXPECT_EQ(backend->writes, 0);
        // The first Commit succeeds; a second call on the same batch returns false.
        EXPECT_TRUE(batch.Commit());
        EXPECT_FALSE(batch.Commit());  // once only
    }
    // The batch has been destroyed and writes is still 1, so ending a committed batch writes
    // nothing more.
    EXPECT_EQ(backend->writes, 1);
    auto reader = RegistryStore::CreateAtFile(path);
    EXPECT_EQ(StoredText(*reader, kMainKey, "v38"), "x");
    EXPECT_EQ(StoredText(*reader, kMainKey, "v39"), "<missing>");
    EXPECT_EQ(StoredText(*reader, ftpKey, "u"), "anna");

    // The same values again change nothing, so nothing is written.
    {
        RegistryBatch batch(*store);
        // Rewriting v0 with the same "x" leaves the tree unchanged; Commit still reports true, yet
        // the counter stays at 1 because an unchanged batch skips the write.
        ASSERT_TRUE(store->OpenKey(kMainKey)->SetValue("v0", RegistryType::String, "x"));
        EXPECT_TRUE(batch.Commit());
    }
    EXPECT_EQ(backend->writes, 1);
}

// A batch that ends without Commit, whether through an exception or by leaving its scope, discards
// its changes both in memory and on disk.
TEST(RegistryBatch, EndingWithoutCommitWritesNothingAndForgetsTheChanges) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    auto [store, backend] = test::CreateCountedFileStore(path);
    // Outside any batch each change is saved at once, so the file read next is the baseline to
    // compare against.
    ASSERT_TRUE(store->CreateKey(kMainKey)->SetValue("percent", RegistryType::String, "50"));
    const std::string before = test::ReadFile(path);
    const int writesBefore = backend->writes;

    // Inside a batch, changes a value and creates a key, then throws before Commit, as a save that
    // fails halfway would.
    const auto failingSave = [&store = store] {
        RegistryBatch batch(*store);
        const auto key = store->OpenKey(kMainKey);
        key->SetValue("percent", RegistryType::String, "75");
        store->CreateKey("Software\\Other");
        throw std::runtime_error("the save failed halfway");
    };
    EXPECT_THROW(failingSave(), std::runtime_error);
    {
        RegistryBatch batch(*store);  // an early return: no Commit
        store->OpenKey(kMainKey)->SetValue("quality", RegistryType::String, "90");
    }

    // Neither abandoned batch wrote: the counter and the file bytes are unchanged.
    EXPECT_EQ(backend->writes, writesBefore);
    EXPECT_EQ(test::ReadFile(path), before);
    // The in-memory tree reverts too: percent is back to 50, and the new value and the new key are
    // gone.
    EXPECT_EQ(StoredText(*store, kMainKey, "percent"), "50");
    EXPECT_EQ(StoredText(*store, kMainKey, "quality"), "<missing>");
    EXPECT_FALSE(store->KeyExists("Software\\Other"));
    // The store works as before afterwards.
    ASSERT_TRUE(store->OpenKey(kMainKey)->SetValue("quality", RegistryType::String, "80"));
    // With no batch open, the next SetValue writes right away, adding exactly one write.
    EXPECT_EQ(backend->writes, writesBefore + 1);
}

// An inner batch's Commit defers to the outermost batch, which alone writes. An inner batch that
// ends uncommitted makes the outer Commit fail and drops every change made in the outer scope.
TEST(RegistryBatch, NestedBatchesWriteOnceAndAnAbandonedInnerOneCancelsAll) {
    auto [store, backend] = test::CreateCountedStore(std::make_unique<MemoryRegistryBackend>());
    {
        RegistryBatch outer(*store);
        const auto key = store->CreateKey(kMainKey);
        {
            RegistryBatch inner(*store);
            key->SetValue("a", RegistryType::String, "1");
            // The inner Commit reports success but does not write, as the zero count below shows.
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(backend->writes, 0);
        key->SetValue("b", RegistryType::String, "2");
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_EQ(backend->writes, 1);
    EXPECT_EQ(StoredText(*store, kMainKey, "a"), "1");

    {
        RegistryBatch outer(*store);
        const auto key = store->OpenKey(kMainKey);
        key->SetValue("a", RegistryType::String, "changed");
        {
            RegistryBatch inner(*store);
            key->SetValue("c", RegistryType::String, "3");
        }
        // The inner batch ended without Commit, so the outer one returns false instead of writing.
        EXPECT_FALSE(outer.Commit());
    }
    EXPECT_EQ(backend->writes, 1);
    // "a" reverts to "1" even though it was changed in the outer batch before the inner one began.
    EXPECT_EQ(StoredText(*store, kMainKey, "a"), "1");
    EXPECT_EQ(StoredText(*store, kMainKey, "c"), "<missing>");
}

// Two stores share one file. While store's batch is open, other saves "quality" directly, and the
// commit must merge that in rather than overwrite it, so a fresh reader sees both values.
TEST(RegistryBatch, CommitKeepsWhatAnotherProcessWroteMeanwhile) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    auto store = RegistryStore::CreateAtFile(path);
    ASSERT_TRUE(store->CreateKey(kMainKey).has_value());
    auto other = RegistryStore::CreateAtFile(path);
    {
        RegistryBatch batch(*store);
        store->OpenKey(kMainKey)->SetValue("percent", RegistryType::String, "75");
        ASSERT_TRUE(other->CreateKey(kMainKey)->SetValue("quality", RegistryType::String, "90"));
        EXPECT_TRUE(batch.Commit());
    }
    auto reader = RegistryStore::CreateAtFile(path);
    EXPECT_EQ(StoredText(*reader, kMainKey, "percent"), "75");
    EXPECT_EQ(StoredText(*reader, kMainKey, "quality"), "90");
}

TEST(RegistryBatch, AFailedWriteAtCommitLeavesTheStoredTree) {
    auto [store, backend] = test::CreateCountedStore(std::make_unique<MemoryRegistryBackend>());
    ASSERT_TRUE(store->CreateKey(kMainKey)->SetValue("percent", RegistryType::String, "50"));
    // From here on the backend rejects saves.
    backend->failWrites = true;
    {
        RegistryBatch batch(*store);
        store->OpenKey(kMainKey)->SetValue("percent", RegistryType::String, "75");
        // The failed save makes Commit return false, and the in-memory tree goes back to "50"
        // instead of keeping the unsaved "75".
        EXPECT_FALSE(batch.Commit());
    }
    EXPECT_EQ(StoredText(*store, kMainKey, "percent"), "50");
}

TEST(RegistryFile, PersistsAcrossStoresAndReReadsOnOpen) {
    test::TempDir folder;
    // None of these parent folders exist in the fresh temporary folder, so the first save must
    // create them.
    const std::string path = folder / "config/Norvale/Kelvara/registry";
    const std::string bytes = AllByteValues();
    {
        auto store = RegistryStore::CreateAtFile(path);
        const auto key = store->CreateKey(std::string(kMainKey) + "\\uploadFtp");
        ASSERT_TRUE(key.has_value());
        ASSERT_TRUE(key->SetValue("p", RegistryType::String, bytes));
        // A key without values must also survive the round trip; it is checked below under a
        // different case.
        ASSERT_TRUE(store->CreateKey("Software\\Empty").has_value());
    }
    auto reader = RegistryStore::CreateAtFile(path);
    EXPECT_TRUE(reader->KeyExists("software\\empty"));
    const auto key = reader->OpenKey("Software\\Norvale\\Kelvara\\UPLOADFTP");
    ASSERT_TRUE(key.has_value());
    // All 256 byte values stored under the String type still come back exact.
    EXPECT_EQ(key->QueryValue("P"), (RegistryValue{RegistryType::String, bytes}));

    // A second store writing the same file is seen by the first one's next open.
    auto writer = RegistryStore::CreateAtFile(path);
    // writer opens a key it never created, which works only because CreateAtFile loads the
    // existing file.
    ASSERT_TRUE(writer->OpenKey(kMainKey)->SetValue("percent", RegistryType::String, "75"));
    // reader sees the value, so OpenKey rereads the file instead of using the tree reader loaded
    // earlier.
    EXPECT_EQ(reader->OpenKey(kMainKey)->QueryValue("percent")->data, "75");
    // ... and a write through the first store keeps the second one's value.
    ASSERT_TRUE(key->SetValue("u", RegistryType::String, "anna"));
    // key came from reader before writer's save; saving "u" through it must keep writer's
    // "percent" rather than write back a stale tree.
    EXPECT_EQ(writer->OpenKey(kMainKey)->QueryValue("percent")->data, "75");
}

// Three saves each replace the file, and afterwards it has mode 0600 and is the only entry in the
// folder, so no temporary file remains.
TEST(RegistryFile, IsWrittenWithMode0600AndLeavesNoTemporaryFiles) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    auto store = RegistryStore::CreateAtFile(path);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(store->CreateKey(kMainKey)->SetValue("fx", RegistryType::String, Format("%d", i)));
    }
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"registry"});
}

// Settings are saved on the window's thread at every run start: the save never waits for the
// disk, and still replaces the file whole (a new file renamed over it) rather than writing it
// in place, so a program that dies mid-save leaves the old file.
TEST(RegistryFile, ASaveReplacesTheFileWholeWithoutWaitingForTheDisk) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    auto store = RegistryStore::CreateAtFile(path);
    ASSERT_TRUE(store->CreateKey(kMainKey)->SetValue("fx", RegistryType::String, "1"));
    const std::string before = test::ReadFile(path);
    // This descriptor stays on the original file; an in-place rewrite would show new bytes through
    // it, while a rename leaves its bytes as they were.
    const int old = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(old, 0);

    const int syncsBefore = test::SyncCallsOnThisThread();
    ASSERT_TRUE(store->CreateKey(kMainKey)->SetValue("fx", RegistryType::String, "2"));
    // Saving made no sync call on this thread.
    EXPECT_EQ(test::SyncCallsOnThisThread(), syncsBefore);
    EXPECT_EQ(RegistryStore::CreateAtFile(path)->OpenKey(kMainKey)->QueryValue("fx")->data, "2");
    // The old file is untouched: the new one took its name.
    std::string oldBytes(before.size() + 16, '\0');
    // Asks for 16 bytes more than the old size, so any growth of the old file would show up as a
    // mismatch.
    const ssize_t got = ::pread(old, oldBytes.data(), oldBytes.size(), 0);
    ::close(old);
    ASSERT_GE(got, 0);
    oldBytes.resize(static_cast<std::size_t>(got));
    EXPECT_EQ(oldBytes, before);

    // The count sees a writer that does sync (a package's): the zero above means something.
    AtomicWriteOptions synced;
    synced.sync = AtomicSync::Always;
    ASSERT_TRUE(WriteFileAtomically(folder / "package", [](AtomicFile& file) { return file.Write("x"); }, synced));
    EXPECT_GT(test::SyncCallsOnThisThread(), syncsBefore);
}

// Settings kept with other dotfiles through a link stay there: the file the link names is
// written, and the link is not replaced by a file of its own.
TEST(RegistryFile, ALinkedFileIsWrittenWhereTheLinkPoints) {
    // path is a symlink to kept, and the file at kept starts out empty.
    test::TempDir folder;
    const std::string kept = folder / "dotfiles/registry";
    const std::string path = folder / "config/registry";
    std::filesystem::create_directories(folder / "dotfiles");
    std::filesystem::create_directories(folder / "config");
    ASSERT_EQ(::symlink(kept.c_str(), path.c_str()), 0);
    test::WriteFile(kept, "");
    auto store = RegistryStore::CreateAtFile(path);
    ASSERT_TRUE(store->CreateKey(kMainKey)->SetValue("fx", RegistryType::String, "3"));
    // The link survives the save instead of being replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
    // The target file now holds the key under its lowercase map name.
    EXPECT_EQ(ParseRegistryTree(test::ReadFile(kept)).keys.count("software\\norvale\\kelvara"), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(kept.c_str(), &info), 0);
    // Mode 0600 applies to the file the link points to.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST(RegistryFile, DamagedFilesKeepWhatParsesAndNeverInventData) {
    // keys maps a lowercase path to data that keeps the display path; values maps a lowercase name
    // to its display name and typed value.
    RegistryTree original;
    RegistryKeyData& key = original.keys["software\\norvale"];
    key.path = "Software\\Norvale";
    original.keys["software"].path = "Software";
    // The value bytes include spaces, a newline, a NUL and a colon, text that could be mistaken
    // for the file's own framing.
    key.values["a"] = {"A", {RegistryType::String, "1 2\n3"}};
    key.values["b"] = {"b", {RegistryType::Binary, std::string("\0K 9:\n", 6)}};
    const std::string bytes = SerializeRegistryTree(original);
    // Serialising, parsing and serialising again must reproduce the bytes exactly.
    ASSERT_EQ(SerializeRegistryTree(ParseRegistryTree(bytes)), bytes);

    // Every truncation parses to a part of the original: keys whole, values whole or absent.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        // For each prefix length from 0 to size-1, every parsed key must exist in the original and
        // every parsed value must equal the original value of that name.
        const RegistryTree parsed = ParseRegistryTree(std::string_view(bytes).substr(0, length));
        for (const auto& [folded, parsedKey] : parsed.keys) {
            ASSERT_TRUE(original.keys.contains(folded)) << "length " << length;
            for (const auto& [name, value] : parsedKey.values) {
                // at() throws for a name the original lacks, so an invented value fails the test.
                EXPECT_EQ(value.value, original.keys.at(folded).values.at(name).value) << "length " << length;
            }
        }
    }

    // Hand-written damaged inputs, each paired with the number of keys the parser is expected to
    // keep.
    const struct {
        const char* name;
        std::string bytes;
        std::size_t keys;
    } cases[] = {
        {"no header", "K 8:Software\n", 1},
        {"value before any key", "KelvaraRegistry 1\nV 1 1:a 1:b\n", 1},
        {"length beyond the end", "KelvaraRegistry 1\nK 99999999999:x\n", 1},
        {"unknown type stops at that record", "KelvaraRegistry 1\nK 1:a\nV 7 1:a 1:b\nK 1:b\n", 2},
        {"damage after a good key", "KelvaraRegistry 1\nK 1:a\nK 1:b\x01garbage", 2},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(ParseRegistryTree(entry.bytes).keys.size(), entry.keys) << entry.name;
    }

    // Through the file: the store opens, keeps the good part and rewrites the file whole.
    test::TempDir folder;
    const std::string path = folder / "registry";
    // The last three bytes are cut off, which damages value "b". The store is expected to open,
    // keep key and value "a", and lose "b".
    test::WriteFile(path, bytes.substr(0, bytes.size() - 3));
    auto store = RegistryStore::CreateAtFile(path);
    const auto opened = store->OpenKey("Software\\Norvale");
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->QueryValue("a")->data, "1 2\n3");
    EXPECT_FALSE(opened->QueryValue("b").has_value());
    ASSERT_TRUE(opened->SetValue("b", RegistryType::String, "again"));
    // The save rewrites the whole file from the recovered tree, which now holds "a" and the new
    // "b".
    EXPECT_EQ(ParseRegistryTree(test::ReadFile(path)).keys.at("software\\norvale").values.size(), 2u);
}

// A FIFO sits at the path. Opening must not block, reads report nothing, and writes fail instead
// of replacing it, so it is still a FIFO afterwards.
TEST(RegistryFile, UnreadableFileIsNeitherReadNorReplaced) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto store = RegistryStore::CreateAtFile(path);
    EXPECT_FALSE(store->KeyExists(kMainKey));  // does not block on the FIFO
    EXPECT_FALSE(store->CreateKey(kMainKey).has_value());
    // SetValue on the store takes the key path, the name and a RegistryValue directly.
    EXPECT_FALSE(store->SetValue(kMainKey, "fx", {RegistryType::String, "1"}));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

// The file variable wins when set. An absolute XDG_CONFIG_HOME gets the subpath appended, and a
// relative one is ignored in favour of HOME/.config. The last case sets the file variable to
// empty, which counts as unset.
TEST(RegistryFile, UserFilePathFollowsTheEnvironment) {
    const struct {
        const char* name;
        const char* file;
        const char* config;
        const char* home;
        const char* expected;
    } cases[] = {
        {"explicit file wins", "/tmp/r", "/cfg", "/home/u", "/tmp/r"},
        {"XDG folder", nullptr, "/cfg", "/home/u", "/cfg/Norvale/Kelvara/registry"},
        {"relative XDG folder is ignored", nullptr, "cfg", "/home/u", "/home/u/.config/Norvale/Kelvara/registry"},
        {"home folder", "", nullptr, "/home/u", "/home/u/.config/Norvale/Kelvara/registry"},
    };
    for (const auto& entry : cases) {
        ScopedEnvironment file("KELVARA_REGISTRY_FILE", entry.file);
        ScopedEnvironment config("XDG_CONFIG_HOME", entry.config);
        ScopedEnvironment home("HOME", entry.home);
        EXPECT_EQ(RegistryStore::UserFilePath(), entry.expected) << entry.name;
    }
}

// CurrentUser follows the file variable on each call, so a second file shows no key.
// OverrideCurrentUser puts a given store in its place, and nullptr returns to the file-based
// store, which still sees the key saved in "first".
TEST(RegistryFile, CurrentUserFollowsTheFileVariableAndTheOverride) {
    test::TempDir folder;
    ScopedEnvironment file("KELVARA_REGISTRY_FILE", (folder / "first").c_str());
    ASSERT_TRUE(RegistryStore::CurrentUser()->CreateKey(kMainKey).has_value());
    EXPECT_TRUE(test::FileExists(folder / "first"));
    {
        ScopedEnvironment second("KELVARA_REGISTRY_FILE", (folder / "second").c_str());
        EXPECT_FALSE(RegistryStore::CurrentUser()->KeyExists(kMainKey));
    }
    auto memory = RegistryStore::CreateInMemory();
    RegistryStore::OverrideCurrentUser(memory);
    EXPECT_EQ(RegistryStore::CurrentUser(), memory);
    RegistryStore::OverrideCurrentUser(nullptr);
    EXPECT_TRUE(RegistryStore::CurrentUser()->KeyExists(kMainKey));
}

}  // namespace
}  // namespace kelvara
