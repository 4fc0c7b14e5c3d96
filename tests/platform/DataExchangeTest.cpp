/*
 * Tests the code that moves values between a form's controls and plain variables, and the number
 * parsing and formatting it uses. ExchangeWindow tags widgets with numeric ids, and the Exchange
 * helper runs one DataExchange over all of them in a fixed order. It either loads variables into
 * the controls or saves the controls back into variables. Failed saves are checked through the
 * message boxes recorded by FakeServices and through which widget holds the focus, so those tests
 * show the window and make it active first.
 */
#include "platform/ui/DataExchange.h"

#include "platform/ui/FakeServices.h"
#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <climits>

namespace kelvara {
namespace {

// Under the comma-decimal locale, a parser that followed the user's locale would take "0,5" and
// refuse "0.5"; the expected results show both parsers ignore it. The int parser refuses anything
// outside int, such as 2147483648, which the double parser still takes; the double parser refuses
// "1e999" and "nan".
TEST(DataExchangeParse, NumbersInTheCLocaleWhateverTheUserLocale) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the comma-decimal test locale is missing";
    struct Case {
        const char* text;
        bool isInt;
        int intValue;
        bool isDouble;
        double doubleValue;
    };
    const Case cases[] = {
        {" 12 ", true, 12, true, 12.0},
        {"\t-7\n", true, -7, true, -7.0},
        {"+5", true, 5, true, 5.0},
        {"12a", false, 0, false, 0.0},
        {"", false, 0, false, 0.0},
        {"   ", false, 0, false, 0.0},
        {"2147483648", false, 0, true, 2147483648.0},
        {"-2147483649", false, 0, true, -2147483649.0},
        {"0.5", false, 0, true, 0.5},
        {"0,5", false, 0, false, 0.0},
        {"1e3", false, 0, true, 1000.0},
        {"1e999", false, 0, false, 0.0},
        {"nan", false, 0, false, 0.0},
        {"--1", false, 0, false, 0.0},
        {"+-1", false, 0, false, 0.0},
    };
    for (const Case& c : cases) {
        // 99 is a sentinel: a refused text must leave the output exactly as it was.
        int intValue = 99;
        double doubleValue = 99.0;
        EXPECT_EQ(ParseExchangeInt(c.text, intValue), c.isInt) << '"' << c.text << '"';
        EXPECT_EQ(intValue, c.isInt ? c.intValue : 99) << '"' << c.text << '"';
        EXPECT_EQ(ParseExchangeDouble(c.text, doubleValue), c.isDouble) << '"' << c.text << '"';
        EXPECT_EQ(doubleValue, c.isDouble ? c.doubleValue : 99.0) << '"' << c.text << '"';
    }
    // Formatting keeps at most 15 significant digits, so 33.333333333333336 loses its last two,
    // and large values switch to exponent form.
    EXPECT_EQ(FormatExchangeDouble(0.5), "0.5");
    EXPECT_EQ(FormatExchangeDouble(33.333333333333336), "33.3333333333333");
    EXPECT_EQ(FormatExchangeDouble(1e20), "1e+20");
}

// A field used within a range takes any whole number, however long, as the nearest value in
// it; what is no whole number is still refused and leaves the value alone.
TEST(DataExchangeParse, AClampedWholeNumberOfAnyLength) {
    // With the range 1 to 100, "0" and "-5" become 1 and "150" becomes 100. Digit strings far
    // beyond int, or padded with dozens of zeros, are still read by their sign and clamped rather
    // than refused. Hex, decimal points and exponents are refused.
    const struct {
        const char* text;
        bool taken;
        int value;
    } cases[] = {
        {"42", true, 42},
        {" +007 ", true, 7},
        {"0", true, 1},
        {"-5", true, 1},
        {"150", true, 100},
        {"2147483648", true, 100},
        {"99999999999", true, 100},
        {"-99999999999", true, 1},
        {"999999999999999999999999999999", true, 100},
        {"-000000000000000000000000000000000050", true, 1},
        {"00000000000000000000000000000000000050", true, 50},
        {"", false, 0},
        {"-", false, 0},
        {"--5", false, 0},
        {"5.5", false, 0},
        {"1e2", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
    };
    for (const auto& c : cases) {
        // -3 lies outside the range, so a refusal that still wrote a clamped value would be
        // caught.
        int value = -3;
        EXPECT_EQ(ParseExchangeClampedInt(c.text, 1, 100, value), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(value, c.taken ? c.value : -3) << '"' << c.text << '"';
    }
}

// A window with the kinds of fields a settings form has.
class ExchangeWindow : public QWidget {
public:
    // Ids 1 to 3 are line edits, 4 a check box, 5 to 7 radio buttons, 8 an editable combo and 9 a
    // non-editable drop list; the tests reach controls only through these ids.
    ExchangeWindow() {
        // Created with the window as parent, the layout becomes the window's layout, so Add can
        // reach it through layout(); widgets added to it are reparented to the window.
        auto* layout = new QVBoxLayout(this);
        for (const int id : {1, 2, 3}) Add(new QLineEdit, id);
        Add(new QCheckBox(QStringLiteral("check")), 4);
        for (const int id : {5, 6, 7}) Add(new QRadioButton(QStringLiteral("radio")), id);
        auto* editable = new QComboBox;
        editable->setEditable(true);
        editable->addItems({QStringLiteral("JPEG"), QStringLiteral("Bitmap")});
        Add(editable, 8);
        auto* dropList = new QComboBox;
        dropList->addItems({QStringLiteral("-- No FX --"), QStringLiteral("Sharpen"), QStringLiteral("Sepia")});
        Add(dropList, 9);
        (void)layout;
    }

    QLineEdit* Edit(int id) { return FindControlAs<QLineEdit>(this, id); }
    QComboBox* Combo(int id) { return FindControlAs<QComboBox>(this, id); }

private:
    void Add(QWidget* control, int id) {
        SetControlId(control, id);
        layout()->addWidget(control);
    }
};

struct Values {
    std::string text = "folder";
    int number = 0;
    double decimal = 0.0;
    bool check = false;
    int radio = 0;
    std::string editable;
    std::string dropList;
};

// The chain runs fields 1 to 9 in order, which matters when saving: the first control that fails
// stops the exchange, so variables for later fields keep their values. Returns whether every field
// succeeded.
bool Exchange(ExchangeWindow& window, Values& values, bool saving) {
    DataExchange exchange(&window, saving);
    exchange.Text(1, values.text).Int(2, values.number).Double(3, values.decimal).Check(4, values.check);
    exchange.Radio({5, 6, 7}, values.radio).ComboText(8, values.editable).ComboText(9, values.dropList);
    return exchange.Ok();
}

TEST(DataExchange, LoadsAndSavesEveryKindOfField) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    FakeServices services;
    ExchangeWindow window;
    Values in;
    in.text = "/photos/Trip 2004";
    in.number = 75;
    in.decimal = 33.5;
    in.check = true;
    in.radio = 2;
    in.editable = "bit";
    in.dropList = "sepia";
    // Loading also runs under the comma locale, yet the decimal field must read "33.5".
    ASSERT_TRUE(Exchange(window, in, false));
    EXPECT_EQ(window.Edit(3)->text(), QStringLiteral("33.5"));
    EXPECT_EQ(window.Combo(8)->currentIndex(), 1);  // prefix, any case
    EXPECT_EQ(window.Combo(9)->currentIndex(), 2);

    // Saving reads each control back, so the combos give the full item text with the list's own
    // capitals, not the prefix that was loaded.
    Values out;
    ASSERT_TRUE(Exchange(window, out, true));
    EXPECT_EQ(out.text, in.text);
    EXPECT_EQ(out.number, 75);
    EXPECT_EQ(out.decimal, 33.5);
    EXPECT_TRUE(out.check);
    EXPECT_EQ(out.radio, 2);
    EXPECT_EQ(out.editable, "Bitmap");
    EXPECT_EQ(out.dropList, "Sepia");
    EXPECT_TRUE(services.messageBoxes.shown.empty());
}

TEST(DataExchange, ComboWithoutMatchAndRadioWithoutCheck) {
    FakeServices services;
    ExchangeWindow window;
    Values in;
    in.editable = "TIFF";
    in.dropList = "Emboss";
    in.radio = -1;
    ASSERT_TRUE(Exchange(window, in, false));
    Values out;
    // 5 is a sentinel: saving a group with nothing checked must replace it with -1.
    out.radio = 5;
    ASSERT_TRUE(Exchange(window, out, true));
    EXPECT_EQ(out.editable, "TIFF");  // an editable combo shows the value as its text
    EXPECT_EQ(out.dropList, "");       // a drop list selects nothing
    EXPECT_EQ(out.radio, -1);
}

TEST(DataExchange, FirstFailureStopsWithOneBoxAndTheFocusOnItsField) {
    FakeServices services;
    ExchangeWindow window;
    // Showing the window and making it active lets QApplication::focusWidget report where a failed
    // save put the focus.
    window.show();
    QApplication::setActiveWindow(&window);
    Values loaded;
    ASSERT_TRUE(Exchange(window, loaded, false));
    window.Edit(2)->setText(QStringLiteral("12a"));
    window.Edit(3)->setText(QStringLiteral("also bad"));
    FindControlAs<QCheckBox>(&window, 4)->setChecked(true);

    Values out;
    out.decimal = 7.0;
    // Field 2 fails first, so its box is the only one even though field 3 is also bad, and the
    // exchange never reaches fields 3 and 4.
    EXPECT_FALSE(Exchange(window, out, true));
    ASSERT_EQ(services.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(services.messageBoxes.shown[0].text, "Please enter an integer.");
    EXPECT_EQ(services.messageBoxes.shown[0].caption, "Kelvara");
    EXPECT_EQ(QApplication::focusWidget(), window.Edit(2));
    // Fields after the failing one keep their values.
    EXPECT_EQ(out.decimal, 7.0);
    EXPECT_FALSE(out.check);

    window.Edit(2)->setText(QStringLiteral("12"));
    // With field 2 fixed, the save gets one field further: number takes 12, and field 3 fails with
    // the general message for decimals.
    EXPECT_FALSE(Exchange(window, out, true));
    EXPECT_EQ(services.messageBoxes.shown.back().text, "Please enter a number.");
    EXPECT_EQ(QApplication::focusWidget(), window.Edit(3));
    EXPECT_EQ(out.number, 12);
}

// A field given its own refusal is named by it, in place of the general text.
TEST(DataExchange, ANumberFieldsOwnRefusalNamesIt) {
    FakeServices services;
    ExchangeWindow window;
    window.show();
    QApplication::setActiveWindow(&window);
    window.Edit(2)->setText(QString());
    window.Edit(3)->setText(QStringLiteral("x"));
    constexpr char kCount[] = "Please enter a whole number of pixels for the count.";
    constexpr char kShare[] = "Please enter a number for the share.";
    for (const int id : {2, 3}) {
        services.messageBoxes.shown.clear();
        int number = 5;
        double decimal = 2.5;
        // Each field is exchanged alone, so FailedControl gives its id; the empty field 2 and the
        // "x" in field 3 both fail, and the variables keep 5 and 2.5.
        DataExchange exchange(&window, true);
        if (id == 2) exchange.Int(2, number, kCount);
        else exchange.Double(3, decimal, kShare);
        EXPECT_FALSE(exchange.Ok());
        EXPECT_EQ(exchange.FailedControl(), id);
        ASSERT_EQ(services.messageBoxes.shown.size(), 1u) << id;
        EXPECT_EQ(services.messageBoxes.shown[0].text, id == 2 ? kCount : kShare);
        EXPECT_EQ(QApplication::focusWidget(), window.Edit(id));
        EXPECT_EQ(number, 5);
        EXPECT_EQ(decimal, 2.5);
    }
}

}  // namespace
}  // namespace kelvara
