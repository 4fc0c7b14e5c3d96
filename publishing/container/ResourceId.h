// The type or name of a resource: a 16-bit integer or a text, as resource files have always
// allowed. Texts compare without regard to ASCII letter case, as the platform that defined
// resources upper-cases them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace kelvara {

// The language every resource is written with unless the caller names one: English (United
// States).
inline constexpr std::uint16_t kDefaultResourceLanguage = 1033;

class ResourceId {
public:
    ResourceId(std::uint16_t number) : value_(number) {}  // NOLINT: integers read as ids
    explicit ResourceId(std::string text) : value_(std::move(text)) {}

    bool IsNumber() const { return std::holds_alternative<std::uint16_t>(value_); }
    std::uint16_t Number() const { return IsNumber() ? std::get<std::uint16_t>(value_) : 0; }
    // The text of a text id; empty for a number.
    const std::string& Text() const;
    // "#333" for a number, the text otherwise; for messages.
    std::string Describe() const;

    friend bool operator==(const ResourceId& a, const ResourceId& b);

private:
    std::variant<std::uint16_t, std::string> value_;
};

}  // namespace kelvara
