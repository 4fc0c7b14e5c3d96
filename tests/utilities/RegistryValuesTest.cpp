#include "utilities/RegistryValues.h"

#include <climits>
#include <cstring>
#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace kelvara {
namespace {

class RegistryValues : public ::testing::Test {
protected:
    std::shared_ptr<RegistryStore> store_ = RegistryStore::CreateInMemory();
    RegistryKey key_ = *store_->CreateKey("Software\\Norvale\\Kelvara");

    RegistryValue Stored(std::string_view name) const { return key_.QueryValue(name).value_or(RegistryValue{}); }
    void StoreText(std::string_view name, std::string_view text) {
        ASSERT_TRUE(key_.SetValue(name, RegistryType::String, text));
    }
};

TEST_F(RegistryValues, TextRoundTripsWholeAtAnyLength) {
    const std::string cases[] = {
        "",
        "/home/anna/Pictures/holiday 2024",
        std::string(999, 'a'),
        std::string(1000, 'b'),  // one past the length older readers cut to nothing
        std::string(70000, 'c'),
        std::string("with\0nul", 8),
    };
    for (const std::string& text : cases) {
        WriteRegString(key_, "watermarkText", text);
        EXPECT_EQ(Stored("watermarkText"), (RegistryValue{RegistryType::String, text})) << "size " << text.size();
        EXPECT_EQ(ReadRegString(key_, "WATERMARKTEXT"), text) << "size " << text.size();
    }
    EXPECT_EQ(ReadRegString(key_, "missing"), "");
}

TEST_F(RegistryValues, IntegersAreStoredAsDecimalText) {
    const std::int32_t cases[] = {0, 1, -5, 250, INT_MAX, INT_MIN};
    for (const std::int32_t value : cases) {
        WriteRegInt(key_, "height", value);
        EXPECT_EQ(Stored("height").data, std::to_string(value));
        EXPECT_EQ(ReadRegInt(key_, "Height"), value);
    }
    const struct {
        const char* stored;
        std::int32_t expected;
    } readCases[] = {{"12.7", 12}, {"abc", 0}, {"", 0}, {" 42px", 42}, {"16777215", 0xFFFFFF}};
    for (const auto& entry : readCases) {
        StoreText("quality", entry.stored);
        EXPECT_EQ(ReadRegInt(key_, "quality"), entry.expected) << entry.stored;
    }
    EXPECT_EQ(ReadRegInt(key_, "missing"), 0);
}

TEST_F(RegistryValues, DecimalsUseSixDigitsAndAPointInAnyLocale) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    const struct {
        double value;
        const char* stored;
        double readBack;
    } cases[] = {
        {25.0, "25", 25.0},
        {33.333333, "33.3333", 33.3333},
        {12.3456789, "12.3457", 12.3457},
        {-0.5, "-0.5", -0.5},
        {1e20, "1e+20", 1e20},
        {1.5e-7, "1.5e-07", 1.5e-7},
    };
    for (const auto& entry : cases) {
        WriteRegDouble(key_, "percent", entry.value);
        EXPECT_EQ(Stored("percent").data, entry.stored);
        EXPECT_DOUBLE_EQ(ReadRegDouble(key_, "percent"), entry.readBack) << entry.stored;
    }
    StoreText("percent", "abc");
    EXPECT_EQ(ReadRegDouble(key_, "percent"), 0.0);
    EXPECT_EQ(ReadRegDouble(key_, "missing"), 0.0);
}

TEST_F(RegistryValues, BooleansAreTrueOnlyForTheWordTrue) {
    WriteRegBool(key_, "fast", true);
    EXPECT_EQ(Stored("fast").data, "true");
    EXPECT_TRUE(ReadRegBool(key_, "FAST"));
    WriteRegBool(key_, "fast", false);
    EXPECT_EQ(Stored("fast").data, "false");
    EXPECT_FALSE(ReadRegBool(key_, "fast"));

    const struct {
        const char* stored;
        bool expected;
    } cases[] = {{"TRUE", true}, {"True", true}, {"1", false}, {"yes", false}, {"true ", false}, {"", false}};
    for (const auto& entry : cases) {
        StoreText("autoset", entry.stored);
        EXPECT_EQ(ReadRegBool(key_, "autoset"), entry.expected) << "'" << entry.stored << "'";
    }
    EXPECT_FALSE(ReadRegBool(key_, "missing"));
}

TEST_F(RegistryValues, BinaryKeepsNulsAndOnlyFillsABufferItFits) {
    const std::uint8_t bytes[] = {0, 1, 0, 0xFF, 0, 0x80};
    WriteRegBinary(key_, "block", bytes);
    EXPECT_EQ(Stored("block"), (RegistryValue{RegistryType::Binary, std::string(reinterpret_cast<const char*>(bytes), 6)}));
    EXPECT_EQ(ReadRegString(key_, "block").size(), 6u);  // the type is not examined

    std::uint8_t larger[8];
    std::memset(larger, 0xAA, sizeof larger);
    EXPECT_EQ(ReadRegBinary(key_, "BLOCK", larger), 6u);
    EXPECT_EQ(std::memcmp(larger, bytes, 6), 0);
    EXPECT_EQ(larger[6], 0xAA);

    std::uint8_t smaller[5];
    std::memset(smaller, 0xAA, sizeof smaller);
    EXPECT_EQ(ReadRegBinary(key_, "block", smaller), 0u);
    EXPECT_EQ(ReadRegBinary(key_, "missing", smaller), 0u);
    for (const std::uint8_t byte : smaller) EXPECT_EQ(byte, 0xAA);
}

TEST_F(RegistryValues, FontIsSixtyLittleEndianBytes) {
    LOGFONT font;
    font.lfHeight = -13;
    font.lfWidth = 2;
    font.lfEscapement = 3;
    font.lfOrientation = 4;
    font.lfWeight = FW_BOLD;
    font.lfItalic = 1;
    font.lfUnderline = 1;
    font.lfCharSet = 7;
    font.lfQuality = 9;
    font.lfPitchAndFamily = 34;
    std::strcpy(font.lfFaceName, "Arial");
    WriteRegFont(key_, "watermarkFont", font);

    const RegistryValue stored = Stored("watermarkFont");
    ASSERT_EQ(stored.type, RegistryType::Binary);
    ASSERT_EQ(stored.data.size(), 60u);
    EXPECT_EQ(stored.data.substr(0, 4), std::string("\xF3\xFF\xFF\xFF", 4));  // lfHeight -13
    EXPECT_EQ(stored.data.substr(16, 4), std::string("\xBC\x02\0\0", 4));     // lfWeight 700
    EXPECT_EQ(stored.data.substr(28, 6), std::string("Arial\0", 6));

    LOGFONT read;
    ASSERT_TRUE(ReadRegFont(key_, "watermarkfont", read));
    EXPECT_EQ(std::memcmp(&read, &font, sizeof font), 0);
}

TEST_F(RegistryValues, FontOfAnotherSizeIsIgnoredAndFaceNamesAreEnded) {
    LOGFONT font;
    font.lfWeight = FW_NORMAL;
    std::strcpy(font.lfFaceName, "Verdana");
    for (const std::size_t size : {0u, 59u, 61u}) {
        ASSERT_TRUE(key_.SetValue("watermarkFont", RegistryType::Binary, std::string(size, 'x')));
        EXPECT_FALSE(ReadRegFont(key_, "watermarkFont", font)) << size;
        EXPECT_EQ(font.lfWeight, FW_NORMAL);
        EXPECT_STREQ(font.lfFaceName, "Verdana");
    }
    ASSERT_TRUE(key_.SetValue("watermarkFont", RegistryType::Binary, std::string(60, 'x')));
    ASSERT_TRUE(ReadRegFont(key_, "watermarkFont", font));
    EXPECT_EQ(std::strlen(font.lfFaceName), 31u);
}

TEST(RegistryValuesFile, EveryKindSurvivesReopeningTheFile) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    LOGFONT font;
    std::strcpy(font.lfFaceName, "Liberation Sans");
    const std::string longText(5000, 'w');
    {
        const auto key = RegistryStore::CreateAtFile(path)->CreateKey("Software\\Norvale\\Kelvara");
        ASSERT_TRUE(key.has_value());
        WriteRegBool(*key, "useWatermark", true);
        WriteRegInt(*key, "watermarkFontColor", 16777215);
        WriteRegDouble(*key, "percent", 12.5);
        WriteRegString(*key, "watermarkText", longText);
        WriteRegFont(*key, "watermarkFont", font);
    }
    const auto key = RegistryStore::CreateAtFile(path)->OpenKey("software\\norvale\\kelvara");
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(ReadRegBool(*key, "useWatermark"));
    EXPECT_EQ(ReadRegInt(*key, "watermarkFontColor"), 16777215);
    EXPECT_EQ(ReadRegDouble(*key, "percent"), 12.5);
    EXPECT_EQ(ReadRegString(*key, "watermarkText"), longText);
    LOGFONT read;
    ASSERT_TRUE(ReadRegFont(*key, "watermarkFont", read));
    EXPECT_STREQ(read.lfFaceName, "Liberation Sans");
}

}  // namespace
}  // namespace kelvara
