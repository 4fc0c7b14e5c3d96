/*
 * Formats a resource id for messages and compares two ids: numbers by value, texts without regard
 * to letter case.
 */
#include "publishing/container/ResourceId.h"

#include "platform/Text.h"

namespace kelvara {

std::string ResourceId::Describe() const {
    if (!IsNumber()) return Text();
    std::string text = "#";
    text += std::to_string(Number());
    return text;
}

bool operator==(const ResourceId& a, const ResourceId& b) {
    // A number id never equals a text id.
    if (a.IsNumber() != b.IsNumber()) return false;
    return a.IsNumber() ? a.Number() == b.Number() : EqualsNoCase(a.Text(), b.Text());
}

}  // namespace kelvara
