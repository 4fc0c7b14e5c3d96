// The type or name of a resource: an integer id or a string name, as the desktop platform's
// resources have. Without Qt, so the program's resource layer and the resource tables of
// package files (and the player that reads them) share it.
#pragma once

#include <string>

namespace kelvara {

// An integer id or a string name, compared case-insensitively for strings.
class ResourceId {
public:
    ResourceId(int number) : number_(number) {}
    ResourceId(std::string name) : name_(std::move(name)), isNumber_(false) {}
    ResourceId(const char* name) : name_(name), isNumber_(false) {}

    bool IsNumber() const { return isNumber_; }
    // 0 for a name.
    int Number() const { return number_; }
    // Empty for a number.
    const std::string& Name() const { return name_; }
    bool operator==(const ResourceId& other) const;

private:
    // Plain members rather than a variant: GCC 12 warns falsely about a variant's string
    // member being used uninitialised when ids are copied.
    int number_ = 0;
    std::string name_;
    bool isNumber_ = true;
};

}  // namespace kelvara
