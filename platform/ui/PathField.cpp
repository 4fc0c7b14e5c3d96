#include "platform/ui/PathField.h"

#include <QByteArray>
#include <QLineEdit>
#include <QVariant>

#include <cstdint>
#include <vector>

#include "platform/qt/QtText.h"

namespace kelvara {
namespace {

constexpr char kPathBytesProperty[] = "kelvaraPathBytes";
constexpr char16_t kReplacementCharacter = 0xFFFD;

// One character of the shown text and the bytes it stands for.
struct ShownUnit {
    qsizetype textEnd;   // in UTF-16 code units
    std::size_t byteEnd;
};

// The length of the well-formed UTF-8 character at the start of bytes (no overlong forms,
// no surrogates, nothing above U+10FFFF); 0 when there is none.
std::size_t Utf8CharacterLength(std::string_view bytes) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const auto continuation = [&](std::size_t i) { return i < bytes.size() && (byte(i) & 0xC0) == 0x80; };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return continuation(1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) return 0;
        if (lead == 0xE0 && byte(1) < 0xA0) return 0;  // overlong
        if (lead == 0xED && byte(1) >= 0xA0) return 0;  // surrogate
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) return 0;
        if (lead == 0xF0 && byte(1) < 0x90) return 0;  // overlong
        if (lead == 0xF4 && byte(1) >= 0x90) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// The shown text of bytes, and where each of its characters ends in both.
QString Decode(std::string_view bytes, std::vector<ShownUnit>* units) {
    QString text;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t length = Utf8CharacterLength(bytes.substr(at));
        if (length == 0) {
            text.append(QChar(kReplacementCharacter));
            at += 1;
        } else {
            text.append(QString::fromUtf8(bytes.data() + at, static_cast<qsizetype>(length)));
            at += length;
        }
        if (units != nullptr) units->push_back({text.size(), at});
    }
    return text;
}

}  // namespace

QString PathDisplayText(std::string_view path) { return Decode(path, nullptr); }

std::string PathAfterEdit(const std::string& original, const QString& text) {
    std::vector<ShownUnit> units;
    const QString shown = Decode(original, &units);
    if (text == shown) return original;
    // The unchanged start, cut back to a whole character of the original.
    qsizetype same = 0;
    while (same < shown.size() && same < text.size() && shown[same] == text[same]) ++same;
    qsizetype keptStartText = 0;
    std::size_t keptStartBytes = 0;
    std::size_t firstFreeUnit = 0;
    for (; firstFreeUnit < units.size() && units[firstFreeUnit].textEnd <= same; ++firstFreeUnit) {
        keptStartText = units[firstFreeUnit].textEnd;
        keptStartBytes = units[firstFreeUnit].byteEnd;
    }
    // The unchanged end, after the kept start, cut forward to a whole character.
    qsizetype sameEnd = 0;
    while (sameEnd < shown.size() - keptStartText && sameEnd < text.size() - keptStartText &&
           shown[shown.size() - 1 - sameEnd] == text[text.size() - 1 - sameEnd]) {
        ++sameEnd;
    }
    qsizetype keptEndText = shown.size();
    std::size_t keptEndBytes = original.size();
    for (std::size_t unit = units.size(); unit > firstFreeUnit; --unit) {
        const qsizetype start = unit >= 2 ? units[unit - 2].textEnd : 0;
        if (shown.size() - start > sameEnd) break;
        keptEndText = start;
        keptEndBytes = unit >= 2 ? units[unit - 2].byteEnd : 0;
    }
    const qsizetype typedLength = text.size() - keptStartText - (shown.size() - keptEndText);
    return original.substr(0, keptStartBytes) + FromQString(text.mid(keptStartText, typedLength)) +
           original.substr(keptEndBytes);
}

void MakePathField(QLineEdit* edit) {
    const QByteArray bytes = edit->text().toUtf8();
    edit->setProperty(kPathBytesProperty, bytes);
}

bool IsPathField(const QLineEdit* edit) { return edit->property(kPathBytesProperty).isValid(); }

void SetPathText(QLineEdit* edit, const std::string& path) {
    // The bytes first: a handler of the text's change reads them.
    edit->setProperty(kPathBytesProperty, QByteArray(path.data(), static_cast<qsizetype>(path.size())));
    edit->setText(PathDisplayText(path));
}

std::string PathText(const QLineEdit* edit) {
    const QVariant kept = edit->property(kPathBytesProperty);
    if (!kept.isValid()) return FromQString(edit->text());
    const QByteArray bytes = kept.toByteArray();
    return PathAfterEdit(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())), edit->text());
}

}  // namespace kelvara
