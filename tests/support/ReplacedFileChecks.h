// Whether a writer replaces a file whole or leaves it as it was, as every writer of the
// program must (platform/AtomicFile.h).
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace kelvara::test {

// Writes its file at the path; true when it says it wrote it.
using FileWriter = std::function<bool(const std::string& path)>;

// The process may write files of at most `bytes` while it lives: a write past that fails with
// EFBIG, as on a full disk, without the signal that would end the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        set_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool IsSet() const { return set_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int);
    bool set_ = false;
};

// The names in the folder, sorted.
inline std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Over an existing file with a second hard link, the writer replaces the file: the path holds
// the new file and the other link keeps the old bytes (a writer in place changes both). When
// the write fails part way (the file size limit below what it writes), it says so, the old
// file stays as it was and nothing else is left in the folder.
inline void ExpectReplacesWholeOrNotAtAll(const std::string& folder, const FileWriter& write) {
    const std::string old = "the old photo, kept whole";
    const std::string path = folder + "/photo.tif";
    const std::string link = folder + "/other name.tif";
    WriteFile(path, old);
    ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
    {
        const FileSizeLimit limit(old.size() + 64);
        ASSERT_TRUE(limit.IsSet());
        EXPECT_FALSE(write(path));
    }
    EXPECT_TRUE(ReadFile(path) == old) << "a failed write changed the old file";
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"other name.tif", "photo.tif"}));

    ASSERT_TRUE(write(path));
    EXPECT_TRUE(ReadFile(path) != old) << "the file was not written";
    EXPECT_TRUE(ReadFile(link) == old) << "the file was written in place, through its other link";
    EXPECT_EQ(NamesIn(folder), (std::vector<std::string>{"other name.tif", "photo.tif"}));
}

}  // namespace kelvara::test
