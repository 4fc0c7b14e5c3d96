// The player program photo packages are made of, built with this program and carried in it
// byte for byte as its resource of type and name 2000.
#pragma once

#include <string_view>

namespace kelvara {

// The player's bytes compiled into this program; empty when the build has no player.
std::string_view PackagePlayerBytes();

// Registers the player with the resource layer, where the package builder finds it through
// LoadResourceData. The program calls it at start-up; tests and the developer tool do too.
// False (and nothing registered) when the build has no player.
bool RegisterPackagePlayer();

}  // namespace kelvara
