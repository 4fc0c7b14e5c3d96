#include "platform/ResourceId.h"

#include "platform/Text.h"

namespace kelvara {

const std::string& ResourceId::Name() const {
    static const std::string empty;
    return IsNumber() ? empty : std::get<std::string>(value_);
}

bool ResourceId::operator==(const ResourceId& other) const {
    if (IsNumber() != other.IsNumber()) return false;
    return IsNumber() ? Number() == other.Number() : EqualsNoCase(Name(), other.Name());
}

}  // namespace kelvara
