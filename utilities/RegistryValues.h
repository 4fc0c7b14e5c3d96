// Typed settings over an open registry key. Every scalar is stored as text (REG_SZ) so the
// stored forms stay readable and stable: integers "%d", decimals "%g" (six significant
// digits, always with a '.'), booleans "true"/"false". Only blocks of bytes, such as the
// watermark font, are REG_BINARY. Nothing here reports a failure: a missing or unreadable
// value reads as "", 0, 0.0 or false, and a failed write changes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/RegistryStore.h"
#include "platform/WinTypes.h"

namespace kelvara {

// True exactly when the stored text is "true" in any letter case.
bool ReadRegBool(const RegistryKey& key, std::string_view name);
std::int32_t ReadRegInt(const RegistryKey& key, std::string_view name);
double ReadRegDouble(const RegistryKey& key, std::string_view name);
// The whole stored value, whatever its length and bytes; the registry type is not examined.
std::string ReadRegString(const RegistryKey& key, std::string_view name);
// Copies the stored bytes to the front of the buffer when they fit; otherwise, or when the
// value is missing, the buffer stays as it was. Returns the number of bytes copied.
std::size_t ReadRegBinary(const RegistryKey& key, std::string_view name, std::span<std::uint8_t> buffer);

void WriteRegBool(const RegistryKey& key, std::string_view name, bool value);
void WriteRegInt(const RegistryKey& key, std::string_view name, std::int32_t value);
void WriteRegDouble(const RegistryKey& key, std::string_view name, double value);
// Stores the text's bytes without a terminator.
void WriteRegString(const RegistryKey& key, std::string_view name, std::string_view value);
void WriteRegBinary(const RegistryKey& key, std::string_view name, std::span<const std::uint8_t> data);

// A font description as its 60-byte little-endian LOGFONT layout. Reading accepts only a
// value of exactly that size, leaving the font unchanged otherwise, and always ends the face
// name with a NUL.
bool ReadRegFont(const RegistryKey& key, std::string_view name, LOGFONT& font);
void WriteRegFont(const RegistryKey& key, std::string_view name, const LOGFONT& font);

}  // namespace kelvara
