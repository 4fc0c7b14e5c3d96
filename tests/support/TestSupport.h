// Helpers shared by the tests: temporary folders, small files, guards that put back the
// locale, an environment variable or a variable as they were.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace kelvara::test {

// A fresh folder under the system temporary folder, removed with its contents on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return path_; }
    // Path of a name inside the folder (no file is created).
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// A folder with no room left, for writes that must fail as on a full disk: a small file
// system of its own (tmpfs) filled by one file, kFiller, after `before` (when given) has put
// what the test needs there. Mounting needs root; elsewhere Available() is false and Why()
// says why, for the test to skip with.
class FullFolder {
public:
    static constexpr const char* kFiller = "filler";

    explicit FullFolder(const std::function<void(const std::string& folder)>& before = {});
    ~FullFolder();
    FullFolder(const FullFolder&) = delete;
    FullFolder& operator=(const FullFolder&) = delete;

    bool Available() const { return mounted_; }
    const std::string& Why() const { return why_; }
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    TempDir parent_;
    std::string path_;
    std::string why_;
    bool mounted_ = false;
};

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);

// Switches the process locale (LC_ALL) for the lifetime of the object. The test scripts
// generate "de_DE.UTF-8", whose decimal separator is a comma.
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name);
    ~ScopedLocale();
    bool Active() const { return active_; }

private:
    std::string previous_;
    bool active_ = false;
};

inline constexpr const char* kCommaDecimalLocale = "de_DE.UTF-8";

// Sets (or, with nullptr, removes) an environment variable for the lifetime of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value);
    ScopedEnvironment(const char* name, const std::optional<std::string>& value)
        : ScopedEnvironment(name, value ? value->c_str() : nullptr) {}
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// Gives a variable a value for the lifetime of the object.
template <typename T>
class ScopedValue {
public:
    ScopedValue(T& variable, T value) : variable_(variable), previous_(std::move(variable)) {
        variable_ = std::move(value);
    }
    ~ScopedValue() { variable_ = std::move(previous_); }
    ScopedValue(const ScopedValue&) = delete;
    ScopedValue& operator=(const ScopedValue&) = delete;

private:
    T& variable_;
    T previous_;
};

// Sets the process's umask for the lifetime of the object.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : previous_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(previous_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t previous_;
};

// Folder of the committed fixtures (tests/data).
std::string TestDataPath(const std::string& name);

}  // namespace kelvara::test
