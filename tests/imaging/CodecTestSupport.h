// Helpers for codec tests: driving one codec over memory streams, and Pillow (python3-pil)
// as an independent decoder and fixture maker.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestSupport.h"

namespace kelvara::test {

// Bytes of a handcrafted fixture, written as numbers.
inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int value : values) out.push_back(static_cast<char>(value));
    return out;
}

// Encodes `image` with a codec made its alias, as saving does; returns the bytes written.
template <typename Codec>
std::string EncodeToBytes(RasterImage& image, bool* encoded = nullptr, std::string* error = nullptr) {
    ImageStream stream(StreamKind::Memory);
    stream.Open(nullptr, nullptr);
    Codec codec;
    codec.AliasOf(&image);
    const bool ok = codec.EncodeStream(&stream);
    if (encoded != nullptr) *encoded = ok;
    if (error != nullptr) *error = codec.ErrorText();
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.UsedSize()));
}

// Decodes `bytes` with a fresh codec and moves the result into `image` on success; the
// codec's error text is returned through `error`.
template <typename Codec>
bool DecodeFromBytes(const std::string& bytes, RasterImage& image, std::string* error = nullptr) {
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    Codec codec;
    const bool decoded = codec.DecodeStream(&stream);
    if (error != nullptr) *error = codec.ErrorText();
    if (decoded) image.TakeOver(codec);
    return decoded;
}

// Runs a script with the given interpreter; its standard output, or false when it failed.
inline bool RunPython(const std::string& interpreter, const std::string& script, std::string* output) {
    TempDir folder;
    const std::string scriptPath = folder / "oracle.py";
    WriteFile(scriptPath, script);
    const ProcessResult run = RunProcess({interpreter, scriptPath});
    if (!run.ExitedWith(0)) return false;
    if (output != nullptr) *output = run.output;
    return true;
}

// The first python3 that has Pillow: the one on the path may be a separate installation
// without the Debian package.
inline const std::string& PillowInterpreter() {
    static const std::string interpreter = [] {
        for (const char* candidate : {"python3", "/usr/bin/python3"}) {
            if (RunPython(candidate, "import PIL.Image\n", nullptr)) return std::string(candidate);
        }
        return std::string();
    }();
    return interpreter;
}

inline bool PillowAvailable() { return !PillowInterpreter().empty(); }

// Runs a python3 script with Pillow; its standard output, or false when it failed.
inline bool RunPillow(const std::string& script, std::string* output) {
    return PillowAvailable() && RunPython(PillowInterpreter(), script, output);
}

#define KELVARA_REQUIRE_PILLOW()                                                   \
    do {                                                                           \
        if (!::kelvara::test::PillowAvailable()) GTEST_SKIP() << "python3-pil absent"; \
    } while (false)

}  // namespace kelvara::test
