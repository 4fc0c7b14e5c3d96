/*
 * Converts between the program's byte strings and QString. Reading tries a stateless UTF-8 decode
 * and, on any error, decodes the whole input again byte by byte as Windows-1252; writing always
 * produces UTF-8.
 */
#include "platform/qt/QtText.h"

#include <QByteArray>
#include <QStringDecoder>

namespace kelvara {

namespace {

// Windows-1252 differs from Latin-1 only in 0x80..0x9F; its five unassigned bytes keep
// their Latin-1 code points, as Windows converts them.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString FromWindows1252(std::string_view bytes) {
    QString text;
    text.reserve(static_cast<qsizetype>(bytes.size()));
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        // Each byte becomes exactly one UTF-16 unit, so the reserve is exact. Only bytes
        // 0x80..0x9F go through the table, at index code - 0x80 (byte 0x85 reads entry 5); every
        // other byte keeps its value as its code point.
        text.append(QChar(code >= 0x80 && code < 0xA0 ? kWindows1252High[code - 0x80] : char16_t{code}));
    }
    return text;
}

}  // namespace

QString ToQString(std::string_view bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    // One invalid sequence anywhere sends the whole text to the fallback, so the valid UTF-8 parts
    // of a mixed text are read as Windows-1252 too.
    if (decoder.hasError()) return FromWindows1252(bytes);
    return text;
}

std::string FromQString(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace kelvara
