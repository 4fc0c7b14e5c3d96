// The cipher of the stored FTP password: Blowfish in 64-bit cipher-feedback mode, with two
// byte-order differences from the published cipher that stored passwords depend on (key
// bytes packed least significant first; S-box indices taken from the lowest byte upwards).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelvara {

inline constexpr std::string_view kPasswordCipherKey = "marblewo_kint";
// The initialisation words of every call. Changing them makes stored passwords unreadable.
inline constexpr std::uint32_t kPasswordCipherLeftWord = 0x5D1E7A93;
inline constexpr std::uint32_t kPasswordCipherRightWord = 0x2C86F04B;

struct CipherContext {
    // The feedback block; as bytes, the left word least significant byte first, then the
    // right word.
    std::uint32_t feedbackLeft = 0;
    std::uint32_t feedbackRight = 0;
    std::int32_t remaining = 0;  // feedback bytes not yet used
    std::int32_t position = 0;   // next feedback byte, 0 to 7
    std::array<std::uint32_t, 18> p{};
    std::array<std::array<std::uint32_t, 256>, 4> s{};
};

// Feedback block = (left, right), nothing used yet, then CipherSetKey.
void CipherInit(std::span<const std::uint8_t> key, std::uint32_t left, std::uint32_t right,
                CipherContext& context);
// The key schedule; false, with nothing changed, for keys outside 1 to 56 bytes.
bool CipherSetKey(std::span<const std::uint8_t> key, CipherContext& context);
void CipherBlockEncrypt(std::uint32_t& left, std::uint32_t& right, const CipherContext& context);
// Cipher feedback over a byte run, continuing where the context stopped. Output and input
// have the same length and may be the same bytes.
void CipherCfbEncrypt(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      CipherContext& context);
void CipherCfbDecrypt(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                      CipherContext& context);

// The stored form of a password: its cipher bytes, one per byte of the text and as many, zero
// bytes included. Stored texts that lost their tail at a zero byte still decipher to the
// matching prefix of the password.
std::string EncipherString(std::string_view text, std::string_view key);
std::string DecipherString(std::string_view stored, std::string_view key);

}  // namespace kelvara
