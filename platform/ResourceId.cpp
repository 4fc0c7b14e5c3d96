/*
 * Equality of resource ids: ids of different kinds never match, numbers compare by value, names
 * without regard to case.
 */
#include "platform/ResourceId.h"

#include "platform/Text.h"

namespace kelvara {

bool ResourceId::operator==(const ResourceId& other) const {
    // A name never equals a number, so a name spelling the same digits differs too.
    if (IsNumber() != other.IsNumber()) return false;
    return IsNumber() ? Number() == other.Number() : EqualsNoCase(Name(), other.Name());
}

}  // namespace kelvara
