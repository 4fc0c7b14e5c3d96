/*
 * Pins the cipher that turns a password into its stored bytes and back. The key schedule and
 * single-block encryption are checked on zero blocks, and the string functions against fixed
 * stored forms. Round trips cover awkward inputs, and stored texts cut short still give their
 * prefix. Piecewise in-place calls on one context must match one whole call, and the key
 * schedule's length limits are checked.
 */
#include "forms/PasswordCipher.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace kelvara {
namespace {

// Reads two hex digits per byte; with an odd count the last digit is skipped by the i + 1 bound,
// and std::stoi throws on a pair that is not hex.
std::string FromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
    }
    return bytes;
}

// Views the characters as unsigned bytes without copying, so the span is only valid while the
// text's storage lives.
std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Computed once by a separate implementation written from the cipher's description. These
// fix the stored form of every password: a change here makes saved passwords unreadable.
TEST(PasswordCipher, GoldenVectorsFixTheStoredForm) {
    // Encrypting an all-zero block checks the key schedule and the block function apart from the
    // string layer, so a failure here points below EncipherString.
    CipherContext context;
    ASSERT_TRUE(CipherSetKey(Bytes(kPasswordCipherKey), context));
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    CipherBlockEncrypt(left, right, context);
    EXPECT_EQ(left, 0x9DADD955u);
    EXPECT_EQ(right, 0x86B22AB1u);

    const struct {
        const char* password;
        const char* storedHex;
    } cases[] = {
        {"secret", "dd232cd0a96d"},
        {"FtpPassw0rd!2024", "e8cd0c34297d0fdbe03a84d715df3678"},  // crosses a block
        {"aFb12345678xyz", "cf002d93fe2adff9c4a8f51acdc7"},        // cipher byte 1 is zero
    };
    // Each stored form is checked in both directions, so matching changes to encipher and decipher
    // cannot cancel each other out.
    for (const auto& entry : cases) {
        const std::string stored = FromHex(entry.storedHex);
        EXPECT_EQ(EncipherString(entry.password, kPasswordCipherKey), stored) << entry.password;
        EXPECT_EQ(DecipherString(stored, kPasswordCipherKey), entry.password) << entry.password;
    }
}

TEST(PasswordCipher, RoundTripsKeepEveryByte) {
    std::string everyByte;
    for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);
    std::string longPassword;
    for (int i = 0; i < 5000; ++i) longPassword += static_cast<char>('a' + i % 26);
    // The cases are an empty password, one byte, embedded zero bytes (the length constructor keeps
    // all five), all 256 byte values, and a 5000-byte text.
    const std::string cases[] = {"", "x", std::string("\0\0pw\0", 5), everyByte, longPassword};
    for (const std::string& password : cases) {
        const std::string stored = EncipherString(password, kPasswordCipherKey);
        // The stored text has the password's exact length: no padding and no terminator are added.
        EXPECT_EQ(stored.size(), password.size());
        EXPECT_EQ(DecipherString(stored, kPasswordCipherKey), password) << "size " << password.size();
        EXPECT_EQ(EncipherString(password, kPasswordCipherKey), stored);  // fresh context per call
    }
    // Confirms the long case really puts a zero byte into the stored text, so the round trip above
    // covers one.
    EXPECT_NE(EncipherString(longPassword, kPasswordCipherKey).find('\0'), std::string::npos)
        << "the long case should hold a zero cipher byte";
}

TEST(PasswordCipher, StoredTextCutAtAZeroByteStillGivesThePrefix) {
    // Older stored texts ended at their first zero cipher byte; they must still read.
    const std::string password = "aFb12345678xyz";
    const std::string stored = EncipherString(password, kPasswordCipherKey);
    // Cipher byte 1 is zero, so a cut at the first zero byte keeps one byte; deciphering that byte
    // gives "a", and ten bytes give the first ten characters.
    ASSERT_EQ(stored.find('\0'), 1u);
    EXPECT_EQ(DecipherString(stored.substr(0, 1), kPasswordCipherKey), "a");
    EXPECT_EQ(DecipherString(stored.substr(0, 10), kPasswordCipherKey), password.substr(0, 10));
}

TEST(PasswordCipher, FeedbackContinuesAcrossCallsAndInPlace) {
    const std::string password = "continued over several pieces";
    const std::string whole = EncipherString(password, kPasswordCipherKey);

    CipherContext context;
    // This starts from the same key and two initial words that EncipherString must use, or the
    // pieces could not match the whole.
    CipherInit(Bytes(kPasswordCipherKey), kPasswordCipherLeftWord, kPasswordCipherRightWord, context);
    std::string pieces = password;
    auto* data = reinterpret_cast<std::uint8_t*>(pieces.data());
    // Pieces grow by two bytes: the 29-byte password is split at 0, 3, 8, 15 and 24, and the last
    // piece is cut to min(11, 29 - 24) = 5 bytes.
    for (std::size_t start = 0, length = 3; start < pieces.size(); start += length, length += 2) {
        const std::size_t size = std::min(length, pieces.size() - start);
        CipherCfbEncrypt({data + start, size}, {data + start, size}, context);  // in place
    }
    EXPECT_EQ(pieces, whole);
}

TEST(PasswordCipher, KeyScheduleChecksTheLengthAndPacksBytesLowFirst) {
    CipherContext context;
    const std::string tooLong(57, 'k');
    // Both the empty key and the 57-byte key are refused; p[0] staying zero shows neither refusal
    // wrote into the schedule.
    EXPECT_FALSE(CipherSetKey(Bytes(""), context));
    EXPECT_FALSE(CipherSetKey(Bytes(tooLong), context));
    EXPECT_EQ(context.p[0], 0u) << "a refused key sets nothing";
    // A 56-byte key and a 1-byte key are accepted, so keys of 1 to 56 bytes are allowed.
    EXPECT_TRUE(CipherSetKey(Bytes(tooLong.substr(0, 56)), context));
    EXPECT_TRUE(CipherSetKey(Bytes("k"), context));

    // Golden block of a short key: pins the packing of key bytes (first byte least
    // significant), which a word-order slip would change.
    CipherContext a;
    ASSERT_TRUE(CipherSetKey(Bytes("abcd"), a));
    std::uint32_t left = 0;
    std::uint32_t right = 0;
    CipherBlockEncrypt(left, right, a);
    EXPECT_EQ(left, 0xCD24EDCFu);
    EXPECT_EQ(right, 0xFBF6A7F0u);
}

}  // namespace
}  // namespace kelvara
