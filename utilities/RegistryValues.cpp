#include "utilities/RegistryValues.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <type_traits>

#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

// The stored font is the LOGFONT bytes as they lie in memory on a little-endian machine.
static_assert(std::endian::native == std::endian::little);
static_assert(std::is_trivially_copyable_v<LOGFONT>);
constexpr std::size_t kFontSize = sizeof(LOGFONT);

}  // namespace

bool ReadRegBool(const RegistryKey& key, std::string_view name) { return IsTrueText(ReadRegString(key, name)); }

std::int32_t ReadRegInt(const RegistryKey& key, std::string_view name) { return ParseInt(ReadRegString(key, name)); }

double ReadRegDouble(const RegistryKey& key, std::string_view name) {
    return ParseDouble(ReadRegString(key, name));
}

std::string ReadRegString(const RegistryKey& key, std::string_view name) {
    std::optional<RegistryValue> value = key.QueryValue(name);
    return value ? std::move(value->data) : std::string();
}

std::size_t ReadRegBinary(const RegistryKey& key, std::string_view name, std::span<std::uint8_t> buffer) {
    const std::optional<RegistryValue> value = key.QueryValue(name);
    if (!value || value->data.size() > buffer.size()) return 0;
    std::copy(value->data.begin(), value->data.end(), buffer.begin());
    return value->data.size();
}

void WriteRegBool(const RegistryKey& key, std::string_view name, bool value) {
    WriteRegString(key, name, BoolToString(value));
}

void WriteRegInt(const RegistryKey& key, std::string_view name, std::int32_t value) {
    WriteRegString(key, name, FormatInt(value));
}

void WriteRegDouble(const RegistryKey& key, std::string_view name, double value) {
    WriteRegString(key, name, FormatDouble(value));
}

void WriteRegString(const RegistryKey& key, std::string_view name, std::string_view value) {
    key.SetValue(name, RegistryType::String, value);
}

void WriteRegBinary(const RegistryKey& key, std::string_view name, std::span<const std::uint8_t> data) {
    key.SetValue(name, RegistryType::Binary,
                 std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

bool ReadRegFont(const RegistryKey& key, std::string_view name, LOGFONT& font) {
    const std::optional<RegistryValue> value = key.QueryValue(name);
    if (!value || value->data.size() != kFontSize) return false;
    std::memcpy(&font, value->data.data(), kFontSize);
    font.lfFaceName[sizeof font.lfFaceName - 1] = '\0';  // a stored 32-letter name must not run on
    return true;
}

void WriteRegFont(const RegistryKey& key, std::string_view name, const LOGFONT& font) {
    WriteRegBinary(key, name, {reinterpret_cast<const std::uint8_t*>(&font), kFontSize});
}

}  // namespace kelvara
