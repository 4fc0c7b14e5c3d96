// The type or name of a resource: a 16-bit integer or a text, as resource files have always
// allowed. Texts compare without regard to ASCII letter case, as the platform that defined
// resources upper-cases them.
#pragma once

#include <cstdint>
#include <string>

namespace kelvara {

// The language every resource is written with unless the caller names one: English (United
// States).
inline constexpr std::uint16_t kDefaultResourceLanguage = 1033;

class ResourceId {
public:
    ResourceId(std::uint16_t number) : number_(number) {}  // NOLINT: integers read as ids
    explicit ResourceId(std::string text) : text_(std::move(text)), isNumber_(false) {}

    bool IsNumber() const { return isNumber_; }
    // The number of a number id; 0 for a text.
    std::uint16_t Number() const { return number_; }
    // The text of a text id; empty for a number.
    const std::string& Text() const { return text_; }
    // "#333" for a number, the text otherwise; for messages.
    std::string Describe() const;

    friend bool operator==(const ResourceId& a, const ResourceId& b);

private:
    std::uint16_t number_ = 0;
    std::string text_;
    bool isNumber_ = true;
};

}  // namespace kelvara
