/*
 * Moves values between a window's controls and variables, in the one direction fixed per
 * DataExchange by saving. Every field method finds its control by id through Control, which
 * returns null after a failure, so a chain of calls skips every field after the first refused one.
 * A missing control, or one of the wrong kind, is skipped silently. When saving, typed text goes
 * through the C-locale parsers below; on a refusal, Fail records the id, shows the message and
 * focuses the field. The parsers are free functions so that code outside a window reads numbers
 * the same way.
 */
#include "platform/ui/DataExchange.h"

#include "platform/Text.h"
#include "platform/qt/QtText.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"

#include <QCheckBox>
#include <QComboBox>

#include <algorithm>
#include <charconv>
#include <limits>
#include <cmath>

namespace kelvara {
namespace {

// For fields that do not name themselves.
constexpr char kNotAnInteger[] = "Please enter an integer.";
constexpr char kNotANumber[] = "Please enter a number.";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The text without the blanks around it; the leading '+' that from_chars does not take is
// dropped when a digit or point follows.
std::string_view Trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) ++begin;
    while (end > begin && IsBlank(text[end - 1])) --end;
    std::string_view trimmed(text.data() + begin, end - begin);
    // Examples: "  +42 " trims to "+42" and then to "42". "+-5" and "++5" keep their '+' and fail
    // later, and so does a lone "+".
    if (trimmed.size() > 1 && trimmed[0] == '+' && trimmed[1] != '-' && trimmed[1] != '+') trimmed.remove_prefix(1);
    return trimmed;
}

// CB_SELECTSTRING: the first item that starts with the text, ignoring case.
int FindComboPrefix(const QComboBox* combo, const QString& text) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive)) return i;
    }
    return -1;
}

}  // namespace

bool ParseExchangeInt(const std::string& text, int& value) {
    const std::string_view digits = Trimmed(text);
    if (digits.empty()) return false;
    int parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    // Trailing text or a value outside int fails: "12a" stops at 'a', and "3000000000" gives
    // result_out_of_range. On failure, value is left untouched.
    if (error != std::errc() || end != digits.data() + digits.size()) return false;
    value = parsed;
    return true;
}

bool ParseExchangeClampedInt(const std::string& text, int low, int high, int& value) {
    std::string_view digits = Trimmed(text);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (negative) digits.remove_prefix(1);
    // Empty text and a bare "-" are refused here.
    if (digits.empty()) return false;
    for (const char c : digits) {
        if (c < '0' || c > '9') return false;
    }
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    // Past 18 digits the number is beyond either end of any int range.
    long long magnitude = std::numeric_limits<long long>::max();
    // Leading zeros are already gone, so "000123" counts as three digits. Eighteen digits always
    // fit in a long long; a longer run keeps the maximum, which the sign and the clamp turn into
    // high or low. Example: "-99999999999999999999" with low 0 gives 0.
    if (digits.size() <= 18) std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    const long long number = negative ? -magnitude : magnitude;
    // The clamp bounds the number by two ints, so the cast is exact.
    value = static_cast<int>(std::clamp<long long>(number, low, high));
    return true;
}

bool ParseExchangeDouble(const std::string& text, double& value) {
    const std::string_view digits = Trimmed(text);
    if (digits.empty()) return false;
    double parsed = 0.0;
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), parsed, std::chars_format::general);
    // from_chars accepts "inf" and "nan", so this check refuses them. Text such as "1e999" fails
    // through result_out_of_range.
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(parsed)) return false;
    value = parsed;
    return true;
}

// 15 significant digits, so 0.1 shows as "0.1" rather than a 17-digit expansion.
std::string FormatExchangeDouble(double value) { return Format("%.15g", value); }

DataExchange::DataExchange(QWidget* window, bool saving) : window_(window), saving_(saving) {}

QWidget* DataExchange::Control(int id) const { return ok_ ? FindControl(window_, id) : nullptr; }

void DataExchange::Fail(int id, const char* message) {
    ok_ = false;
    failedControl_ = id;
    ShowMessageBox(window_, message, MB_OK | MB_ICONEXCLAMATION);
    // FindControl is called directly, since Control returns null once ok_ is false.
    FocusRefusedField(FindControl(window_, id));
}

DataExchange& DataExchange::Text(int id, std::string& value) {
    if (QWidget* control = Control(id)) {
        if (saving_) value = WindowText(control);
        else SetWindowText(control, value);
    }
    return *this;
}

DataExchange& DataExchange::Int(int id, int& value, const char* refusal) {
    if (QWidget* control = Control(id)) {
        // Loading cannot fail; only saving parses, and on a failure value keeps its old contents.
        if (!saving_) SetWindowText(control, Format("%d", value));
        else if (!ParseExchangeInt(WindowText(control), value)) Fail(id, refusal ? refusal : kNotAnInteger);
    }
    return *this;
}

DataExchange& DataExchange::ClampedInt(int id, int& value, int low, int high, const char* refusal) {
    if (QWidget* control = Control(id)) {
        if (!saving_) SetWindowText(control, Format("%d", value));
        else if (!ParseExchangeClampedInt(WindowText(control), low, high, value)) Fail(id, refusal ? refusal : kNotAnInteger);
    }
    return *this;
}

DataExchange& DataExchange::Double(int id, double& value, const char* refusal) {
    if (QWidget* control = Control(id)) {
        if (!saving_) SetWindowText(control, FormatExchangeDouble(value));
        else if (!ParseExchangeDouble(WindowText(control), value)) Fail(id, refusal ? refusal : kNotANumber);
    }
    return *this;
}

DataExchange& DataExchange::Check(int id, int& value) {
    auto* box = qobject_cast<QAbstractButton*>(Control(id));
    if (box == nullptr) return *this;
    auto* checkBox = qobject_cast<QCheckBox*>(box);
    if (saving_) {
        // A check box in the partly checked state saves 2; any other button saves 1 or 0 from
        // isChecked.
        value = checkBox != nullptr && checkBox->checkState() == Qt::PartiallyChecked ? 2 : (box->isChecked() ? 1 : 0);
    } else if (checkBox != nullptr && value == 2) {
        checkBox->setTristate(true);
        checkBox->setCheckState(Qt::PartiallyChecked);
    } else {
        box->setChecked(value != 0);
    }
    return *this;
}

DataExchange& DataExchange::Check(int id, bool& value) {
    int state = value ? 1 : 0;
    Check(id, state);
    // Both 1 and 2 save as true.
    if (saving_) value = state != 0;
    return *this;
}

DataExchange& DataExchange::Radio(std::initializer_list<int> ids, int& value) {
    // Radio must test ok_ itself, because it looks controls up with FindControl and not through
    // Control.
    if (!ok_) return *this;
    int index = 0;
    int checked = -1;
    for (const int id : ids) {
        if (auto* button = qobject_cast<QAbstractButton*>(FindControl(window_, id))) {
            if (saving_) {
                // The first checked button wins, and with none checked value stays -1. Ids without
                // a button still take an index: ids {10, 11, 12} with 12 checked save 2.
                if (checked < 0 && button->isChecked()) checked = index;
            } else {
                // Auto-exclusive buttons cannot be unchecked one by one.
                const bool exclusive = button->autoExclusive();
                // Exclusivity is restored after each button. A value outside the range leaves
                // every button unchecked.
                button->setAutoExclusive(false);
                button->setChecked(index == value);
                button->setAutoExclusive(exclusive);
            }
        }
        ++index;
    }
    if (saving_) value = checked;
    return *this;
}

DataExchange& DataExchange::ComboText(int id, std::string& value) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return *this;
    if (saving_) {
        // A non-editable box with no selection saves "" without asking for its current text.
        value = combo->isEditable() ? FromQString(combo->currentText())
                                    : (combo->currentIndex() >= 0 ? FromQString(combo->currentText()) : std::string());
        return *this;
    }
    const QString text = ToQString(value);
    // An empty value skips the search, since every item starts with the empty text. It then
    // empties an editable box's text, or clears a fixed box's selection.
    const int found = text.isEmpty() ? -1 : FindComboPrefix(combo, text);
    if (found >= 0) {
        combo->setCurrentIndex(found);
    } else if (combo->isEditable()) {
        combo->setEditText(text);
    } else {
        combo->setCurrentIndex(-1);
    }
    return *this;
}

DataExchange& DataExchange::ComboIndex(int id, int& value) {
    auto* combo = qobject_cast<QComboBox*>(Control(id));
    if (combo == nullptr) return *this;
    if (saving_) value = combo->currentIndex();
    else combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
    return *this;
}

}  // namespace kelvara
