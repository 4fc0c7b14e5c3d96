#include "publishing/PackagePlayer.h"

#include <optional>
#include <string>

#include "platform/ui/Resources.h"
#include "publishing/PhotoPackage.h"

// The build names the player's file (a copy of the built kelvara-player) in
// KELVARA_PACKAGE_PLAYER; the assembler takes its bytes in as they are.
#ifdef KELVARA_PACKAGE_PLAYER
asm(".pushsection .rodata\n"
    ".balign 16\n"
    ".globl kelvara_package_player_begin\n"
    "kelvara_package_player_begin:\n"
    ".incbin \"" KELVARA_PACKAGE_PLAYER "\"\n"
    ".globl kelvara_package_player_end\n"
    "kelvara_package_player_end:\n"
    ".popsection\n");
extern "C" const char kelvara_package_player_begin[];
extern "C" const char kelvara_package_player_end[];
#endif

namespace kelvara {

std::string_view PackagePlayerBytes() {
#ifdef KELVARA_PACKAGE_PLAYER
    return {kelvara_package_player_begin,
            static_cast<std::size_t>(kelvara_package_player_end - kelvara_package_player_begin)};
#else
    return {};
#endif
}

bool RegisterPackagePlayer() {
    if (PackagePlayerBytes().empty()) return false;
    RegisterResource(kPackagePlayerId, kPackagePlayerId,
                     [] { return std::optional<std::string>(std::string(PackagePlayerBytes())); });
    return true;
}

}  // namespace kelvara
