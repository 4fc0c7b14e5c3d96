/*
 * Implements the shared helpers: a temporary folder made with mkdtemp and removed with its
 * contents, a full folder on a small mounted tmpfs, and whole-file reads and writes. Guards for
 * the locale and the environment save the old value in the constructor and restore it in the
 * destructor. Creation and read or write failures throw runtime_error, while cleanup ignores its
 * errors.
 */
#include "tests/support/TestSupport.h"

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kelvara::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern string is passed as writable data.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may leave folders without write permission; give them back before removing.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Removing entries needs write and search permission on their folder; symlinks are
        // skipped, so chmod never follows one out of the tree.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) chmod(it->path().c_str(), 0700);
    }
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
}

// parent_ is declared before path_, so it exists when path_ is built from it; reordering the
// members would break this.
FullFolder::FullFolder(const std::function<void(const std::string& folder)>& before) : path_(parent_ / "full") {
    ::mkdir(path_.c_str(), 0700);
    // 64 KiB: small enough to fill at once, large enough for the file system's own needs.
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") != 0) {
        // mounted_ stays false, so Available() is false and no filler is written.
        why_ = std::string("mounting a small tmpfs is not allowed here: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
    if (before) before(path_);
    const int filler = ::open((*this / kFiller).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const std::vector<char> block(4096, 'f');
    // Writes 4096-byte blocks until write returns 0 or -1, typically once the 64k tmpfs has no
    // room left.
    while (filler >= 0 && ::write(filler, block.data(), block.size()) > 0) {
    }
    if (filler >= 0) ::close(filler);
}

FullFolder::~FullFolder() {
    // A lazy detach succeeds even with files still open; parent_ then removes the folder after
    // this body.
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

ScopedLocale::ScopedLocale(const char* name) {
    const char* current = std::setlocale(LC_ALL, nullptr);
    // The string setlocale returns may be overwritten by the next call, so it is copied before
    // switching.
    previous_ = current != nullptr ? current : "C";
    // When the locale is not installed, the locale stays unchanged and Active() is false.
    active_ = std::setlocale(LC_ALL, name) != nullptr;
}

ScopedLocale::~ScopedLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

ScopedEnvironment::ScopedEnvironment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value != nullptr) {
        ::setenv(name, value, 1);
    } else {
        ::unsetenv(name);
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    // A variable that was absent before is unset rather than set to empty.
    if (previous_) {
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

std::string TestDataPath(const std::string& name) {
    const char* root = std::getenv("KELVARA_TEST_DATA");
    // The fallback is relative, so it resolves against the working folder.
    return std::string(root != nullptr ? root : "tests/data") + "/" + name;
}

}  // namespace kelvara::test
