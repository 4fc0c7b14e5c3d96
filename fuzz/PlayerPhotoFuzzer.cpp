// libFuzzer target: arbitrary bytes as a photo of a package, judged by the player's rule. The
// rule reads the markers itself, so whenever libjpeg reads the same header, both must agree
// on the frame and on whether the picture comes in several scans: a file that looks like one
// scan to the rule but is buffered whole by libjpeg would let a package make the player
// allocate what the rule is there to refuse.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include <jpeglib.h>

#include "publishing/container/PlayerPhotoRule.h"
#include "publishing/container/ResourceContainer.h"

namespace {

struct HeaderErrors {
    jpeg_error_mgr library;
    std::jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr common) { std::longjmp(reinterpret_cast<HeaderErrors*>(common->err)->jump, 1); }
void Silent(j_common_ptr, int) {}

// libjpeg's reading of the header up to the first scan; false when it refuses the bytes.
// Trivially destructible locals only: an error jumps back into this function.
bool ReadHeader(const std::uint8_t* data, std::size_t size, jpeg_decompress_struct& info, HeaderErrors& errors) {
    info.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = JumpBack;
    errors.library.emit_message = Silent;
    if (setjmp(errors.jump) != 0) return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kelvara;
    const PlayerPhotoCheck check =
        CheckPlayerPhoto(MemoryByteSource(std::string_view(reinterpret_cast<const char*>(data), size)));
    if ((check.verdict == PlayerPhotoVerdict::Shown) != check.error.empty()) __builtin_trap();
    if (check.verdict == PlayerPhotoVerdict::TooManyBytes) return 0;

    HeaderErrors errors{};
    jpeg_decompress_struct info{};
    const bool read = ReadHeader(data, size, info, errors);
    if (read) {
        if (check.verdict == PlayerPhotoVerdict::NotJpeg) __builtin_trap();
        const JpegLayout& layout = check.layout;
        if (static_cast<int>(info.image_width) != layout.width || static_cast<int>(info.image_height) != layout.height ||
            info.num_components != static_cast<int>(layout.components.size()) ||
            static_cast<bool>(jpeg_has_multiple_scans(&info)) != layout.DecodedFromBufferedCoefficients()) {
            __builtin_trap();
        }
        for (int i = 0; i < info.num_components; ++i) {
            if (info.comp_info[i].h_samp_factor != layout.components[i].horizontal ||
                info.comp_info[i].v_samp_factor != layout.components[i].vertical) {
                __builtin_trap();
            }
        }
    }
    jpeg_destroy_decompress(&info);
    return 0;
}
