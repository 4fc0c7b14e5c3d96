// Copying resources out into files and adding resources to an executable on disk: the photo
// packages write the player program that this program carries, then add the photos to the
// written file.
//
// A module is either "this" (exactly so, case-sensitive), the running program, whose
// resources come from the `ProgramResources` lookup given to the call, or the path of a file
// whose resource table is read as data: nothing in a named module is ever loaded or run.
//
// Every function reports failure by its result and, when `error` is given, says why there.
// Files are written beside their target and renamed over it when complete, so a failure
// leaves an existing file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ResourceId.h"

namespace kelvara {

// The module name of the running program.
inline constexpr const char* kThisModule = "this";

// The running program's resource of this type and name: its bytes, or nothing. The program
// passes its resource layer's lookup (LoadResourceData of platform/ui/Resources.h, where a
// the player is registered, publishing/PackagePlayer.h); these functions use no window code.
using ProgramResources = std::function<std::optional<std::string>(const ResourceId& type, const ResourceId& name)>;

// Adds or replaces one resource of `executable` in one update of the file: its type is
// `type`, or the id itself when none is given, its name the id, its language 1033.
bool EmbedResourceBytes(const std::string& executable, std::uint16_t id, std::string_view bytes,
                        const std::optional<ResourceId>& type = {}, std::string* error = nullptr);
// The text's bytes, without a terminating NUL.
bool EmbedResourceString(const std::string& executable, std::uint16_t id, const std::string& contents,
                         const std::optional<ResourceId>& type = {}, std::string* error = nullptr);
// The bytes of the file at `path`.
bool EmbedResourceFile(const std::string& executable, std::uint16_t id, const std::string& path,
                       const std::optional<ResourceId>& type = {}, std::string* error = nullptr);

// Writes the module's resource whose type and name are both `id` to `outputPath`. A written
// ELF program gets execute permission.
bool ExtractResourceToFile(const std::string& module, std::uint16_t id, const std::string& outputPath,
                           const ProgramResources& program, std::string* error = nullptr);
// The same for the resource of type `type` and name `id`.
bool ExtractTypedResourceToFile(const std::string& module, const ResourceId& type, std::uint16_t id,
                                const std::string& outputPath, const ProgramResources& program,
                                std::string* error = nullptr);
// The running program has a resource whose type and name are both `id`.
bool ResourceExists(std::uint16_t id, const ProgramResources& program);
// The module's resource (type = name = id) as text up to its first NUL; empty when the module
// or the resource is missing.
std::string LoadResourceText(const std::string& module, std::uint16_t id, const ProgramResources& program);

}  // namespace kelvara
