// Conversions between the program's byte strings and Qt's strings.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace kelvara {

// Texts are UTF-8. Bytes that are not valid UTF-8 are read as Windows-1252, the code page of
// texts written by the program's Windows ancestors (a lone 0xA9 is still a copyright sign).
QString ToQString(std::string_view bytes);
std::string FromQString(const QString& text);

}  // namespace kelvara
