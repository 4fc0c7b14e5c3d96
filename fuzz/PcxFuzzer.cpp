// libFuzzer target: arbitrary bytes through the PCX decoder.
#include <cstddef>
#include <cstdint>

#include "imaging/ImageStream.h"
#include "imaging/PcxCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kelvara::ImageStream input(static_cast<const void*>(data), static_cast<std::int64_t>(size));
    kelvara::PcxCodec decoded;
    decoded.DecodeStream(&input);
    return 0;
}
