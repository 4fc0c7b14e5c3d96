#include "utilities/TypedPath.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/ScopedWorkingFolder.h"
#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

// What a shell would make of the typed folder: "~" the home folder, a relative path from the
// current folder; the bytes of the rest are kept.
TEST(TypedPath, AFolderIsTakenAsAShellWouldTakeIt) {
    test::TempDir home;
    test::TempDir work;
    test::ScopedEnvironment homeVariable("HOME", home.Path().c_str());
    test::ScopedWorkingFolder working(work.Path());
    const std::string here = std::filesystem::current_path().string();
    const struct passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    const std::string userHome = user->pw_dir;
    const std::string userName = user->pw_name;
    const struct {
        std::string typed;
        std::string meant;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"/srv/photos/", "/srv/photos/"},
        {"/a/./b//c", "/a/./b//c"},  // absolute: as typed
        {"~", home.Path()},
        {"~/", home.Path()},
        {"~/Pictures", home.Path() + "/Pictures"},
        {"~/caf\xe9", home.Path() + "/caf\xe9"},
        {"~" + userName + "/x", userHome + "/x"},
        {"~no-such-user-here/x", here + "/~no-such-user-here/x"},
        {"home/Pictures", here + "/home/Pictures"},
        {"./Pictures//2004/", here + "/Pictures/2004/"},
        {".", here},
        {"caf\xe9", here + "/caf\xe9"},
        {"a~b", here + "/a~b"},
    };
    for (const auto& c : cases) EXPECT_EQ(ResolveTypedPath(c.typed), c.meant) << '"' << c.typed << '"';
}

}  // namespace
}  // namespace kelvara
