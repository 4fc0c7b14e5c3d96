// Data exchange between a window's controls and its values, in one place per window.
//
// A window's exchange function lists its fields in order; the same function loads the
// controls (saving = false) and reads them back (saving = true):
//
//     DataExchange exchange(this, saving);
//     exchange.Text(1000, settings.input).Double(1004, settings.percent).Int(1015, settings.quality);
//     if (!exchange.Ok()) return false;
//
// Reading stops at the first field that does not parse: the field's own refusal is shown
// (one that names it in words, "Please enter a whole number of pixels for the height."; a
// field given none gets "Please enter an integer." or "Please enter a number."), the focus
// goes to that field (its text selected), the fields after it are not read, and Ok() is
// false, so the caller stops its command. A field the person cannot type in is not for the
// exchange to read: the caller leaves it out (its value then stays as it was). Numbers
// are read and shown in the C locale, whatever the user's locale: blanks around the number
// are allowed; an empty text, trailing characters or a value out of range fail. Decimals are
// shown with "%.15g".
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

class QWidget;

namespace kelvara {

class DataExchange {
public:
    DataExchange(QWidget* window, bool saving);

    bool Saving() const { return saving_; }
    // False once a field failed.
    bool Ok() const { return ok_; }
    // The id of the field that failed; 0 when none did.
    int FailedControl() const { return failedControl_; }

    // The text of an edit, a label, a button or an editable combo box.
    DataExchange& Text(int id, std::string& value);
    // refusal: the box's text when the field does not parse; null for the general one.
    DataExchange& Int(int id, int& value, const char* refusal = nullptr);
    DataExchange& Double(int id, double& value, const char* refusal = nullptr);
    // A whole number of any length, taken as the nearest value from low to high (a field whose
    // value is used within a range, however far outside it the typed number is); text that is
    // no whole number is refused as Int refuses it.
    DataExchange& ClampedInt(int id, int& value, int low, int high, const char* refusal = nullptr);
    // Check box state: 0 unchecked, 1 checked, 2 indeterminate.
    DataExchange& Check(int id, int& value);
    DataExchange& Check(int id, bool& value);
    // The index of the checked button of the group, in the order given; -1 when none.
    DataExchange& Radio(std::initializer_list<int> ids, int& value);
    // Loading selects the first item that starts with the value, ignoring case; an
    // editable combo box with no such item shows the value as its text. Saving takes the
    // edit text of an editable combo box, else the selected item's text ("" when none).
    DataExchange& ComboText(int id, std::string& value);
    // The selected item's index; -1 when none.
    DataExchange& ComboIndex(int id, int& value);

private:
    QWidget* Control(int id) const;
    void Fail(int id, const char* message);

    QWidget* window_;
    bool saving_;
    bool ok_ = true;
    int failedControl_ = 0;
};

// The parsers and formatters of the exchange, for callers outside a window.
bool ParseExchangeInt(const std::string& text, int& value);
bool ParseExchangeDouble(const std::string& text, double& value);
bool ParseExchangeClampedInt(const std::string& text, int low, int high, int& value);
std::string FormatExchangeDouble(double value);

}  // namespace kelvara
