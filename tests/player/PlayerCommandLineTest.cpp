/*
 * Tests the player's command line in two stages: ParsePlayerCommandLine turns arguments into a
 * request, and ChoosePlayerAction picks what to do from that request, the package's mode and the
 * program's file name, which ProgramFileName takes from its path.
 */
#include "player/PlayerCommandLine.h"

#include <gtest/gtest.h>

namespace kelvara::test {
namespace {

TEST(PlayerCommandLine, ScreenSaverSwitchesAndOwnOptions) {
    struct Case {
        std::vector<std::string> arguments;
        PlayerRequest request;
    };
    // /s, /S and -s all mean the screen saver; a handle may follow after a colon or as the next
    // argument. A letter without a prefix, a longer word, a screenshot without a non-empty path
    // and extra text after --info are all Invalid.
    const Case cases[] = {
        {{}, PlayerRequest::None},
        {{"/s"}, PlayerRequest::ScreenSaver},
        {{"/S"}, PlayerRequest::ScreenSaver},
        {{"-s"}, PlayerRequest::ScreenSaver},
        {{"/c"}, PlayerRequest::Configure},
        {{"/c:4242"}, PlayerRequest::Configure},
        {{"/p", "4242"}, PlayerRequest::Preview},
        {{"/P:4242"}, PlayerRequest::Preview},
        {{"--info"}, PlayerRequest::Info},
        {{"--install"}, PlayerRequest::Install},
        {{"--screenshot", "out.png"}, PlayerRequest::Screenshot},
        {{"/x"}, PlayerRequest::Invalid},
        {{"/save"}, PlayerRequest::Invalid},
        {{"s"}, PlayerRequest::Invalid},
        {{"--screenshot"}, PlayerRequest::Invalid},
        {{"--screenshot", ""}, PlayerRequest::Invalid},
        {{"--info", "more"}, PlayerRequest::Invalid},
    };
    for (const Case& item : cases) {
        const PlayerCommandLine commandLine = ParsePlayerCommandLine(item.arguments);
        const std::string shown = item.arguments.empty() ? "(none)" : item.arguments[0];
        EXPECT_EQ(commandLine.request, item.request) << shown;
        // The error text is set exactly when the request is Invalid.
        EXPECT_EQ(commandLine.error.empty(), item.request != PlayerRequest::Invalid) << shown;
    }
    EXPECT_EQ(ParsePlayerCommandLine({"--screenshot", "frame.png"}).screenshotPath, "frame.png");
}

TEST(PlayerCommandLine, ActionFromRequestModeAndName) {
    struct Case {
        PlayerRequest request;
        PlayerMode mode;
        const char* programName;
        PlayerAction action;
    };
    using R = PlayerRequest;
    using M = PlayerMode;
    using A = PlayerAction;
    // Without a request, a screen saver runs only under a name ending in .scr, in either case, and
    // otherwise offers to install itself; a slide show runs whatever its name. /s runs the saver
    // even as .exe, a preview exits at once in both modes, and Invalid gives the usage.
    const Case cases[] = {
        {R::None, M::ScreenSaver, "saver_01-02-2026.scr", A::ScreenSaver},
        {R::None, M::ScreenSaver, "SAVER.SCR", A::ScreenSaver},
        {R::None, M::ScreenSaver, "saver_01-02-2026.exe", A::OfferInstall},
        {R::None, M::ScreenSaver, "kelvara-player", A::OfferInstall},
        {R::ScreenSaver, M::ScreenSaver, "saver.exe", A::ScreenSaver},
        {R::Configure, M::ScreenSaver, "saver.scr", A::ConfigureNote},
        {R::Preview, M::ScreenSaver, "saver.scr", A::ExitAtOnce},
        {R::None, M::SlideShow, "slideShow_01-02-2026.exe", A::SlideShow},
        {R::None, M::SlideShow, "renamed.scr", A::SlideShow},
        {R::ScreenSaver, M::SlideShow, "slideShow.exe", A::SlideShow},
        {R::Preview, M::SlideShow, "slideShow.exe", A::ExitAtOnce},
        {R::Info, M::SlideShow, "slideShow.exe", A::Info},
        {R::Screenshot, M::ScreenSaver, "saver.scr", A::Screenshot},
        {R::Install, M::ScreenSaver, "saver.exe", A::Install},
        {R::Invalid, M::ScreenSaver, "saver.scr", A::Usage},
    };
    for (const Case& item : cases)
        EXPECT_EQ(ChoosePlayerAction(item.request, item.mode, item.programName), item.action)
            << item.programName << " request " << static_cast<int>(item.request);
}

// The part after the last slash, or the whole name when there is none.
TEST(PlayerCommandLine, ProgramFileNameIsTheLastPathPart) {
    EXPECT_EQ(ProgramFileName("/home/ana/out/saver_01-02-2026.scr"), "saver_01-02-2026.scr");
    EXPECT_EQ(ProgramFileName("./slideShow.exe"), "slideShow.exe");
    EXPECT_EQ(ProgramFileName("saver.scr"), "saver.scr");
}

}  // namespace
}  // namespace kelvara::test
