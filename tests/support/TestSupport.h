// Helpers shared by the tests: temporary folders, small files, locale switching.
#pragma once

#include <string>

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

// Folder of the committed fixtures (tests/data).
std::string TestDataPath(const std::string& name);

}  // namespace kelvara::test
