// The type or name of a resource: an integer id or a string name, as the desktop platform's
// resources have. Without Qt, so the program's resource layer and the resource tables of
// package files (and the player that reads them) share it.
#pragma once

#include <string>
#include <variant>

namespace kelvara {

// An integer id or a string name, compared case-insensitively for strings.
class ResourceId {
public:
    ResourceId(int number) : value_(number) {}
    ResourceId(std::string name) : value_(std::move(name)) {}
    ResourceId(const char* name) : value_(std::string(name)) {}

    bool IsNumber() const { return std::holds_alternative<int>(value_); }
    int Number() const { return IsNumber() ? std::get<int>(value_) : 0; }
    const std::string& Name() const;
    bool operator==(const ResourceId& other) const;

private:
    std::variant<int, std::string> value_;
};

}  // namespace kelvara
