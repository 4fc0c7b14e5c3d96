#include "imaging/JpegTransformEncode.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "imaging/JpegScanlines.h"

namespace kelvara {
namespace {

[[noreturn]] void JumpBack(j_common_ptr common) {
    std::longjmp(reinterpret_cast<QuietJpegErrors*>(common->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

struct MallocBuffer {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

// Each output component takes the original's sampling factors and its table, stored as it is
// (scale 100 keeps every entry; 16-bit entries stay 16-bit rather than being cut to 255).
// Components whose tables are equal share a slot, as they shared one in the original.
void ApplyCoding(jpeg_compress_struct& info, const JpegCoding& coding) {
    std::array<int, MAX_COMPONENTS> slotOf{};
    int slots = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const JpegCoding::Component& source = coding.components[static_cast<std::size_t>(c)];
        jpeg_component_info& component = info.comp_info[c];
        component.h_samp_factor = source.horizontal;
        component.v_samp_factor = source.vertical;
        int earlier = 0;
        while (earlier < c && coding.components[static_cast<std::size_t>(earlier)].table != source.table) ++earlier;
        if (earlier < c) {
            slotOf[c] = slotOf[earlier];
        } else {
            slotOf[c] = slots++;
            std::array<unsigned int, DCTSIZE2> values{};
            std::copy(source.table.begin(), source.table.end(), values.begin());
            jpeg_add_quant_table(&info, slotOf[c], values.data(), 100, FALSE);
        }
        component.quant_tbl_no = slotOf[c];
    }
    // Set after the components: the scan script follows their number.
    if (coding.progressive) jpeg_simple_progression(&info);
}

int BlocksPerMcu(const jpeg_compress_struct& info) {
    int blocks = 0;
    for (int c = 0; c < info.num_components; ++c) blocks += info.comp_info[c].h_samp_factor * info.comp_info[c].v_samp_factor;
    return blocks;
}

// A scan holding several components carries at most 10 blocks per MCU, a limit a frame of
// scans that each hold one component does not have (4:2:0 with a 4 x 2 third component
// decodes when the file never interleaves it). Such a picture is written with every scan
// split into one scan a component, which baseline and progressive files both allow.
void SplitScansThatCannotInterleave(jpeg_compress_struct& info) {
    if (BlocksPerMcu(info) <= C_MAX_BLOCKS_IN_MCU) return;
    jpeg_scan_info whole{};
    const jpeg_scan_info* scans = info.scan_info;
    int count = info.num_scans;
    if (scans == nullptr) {
        whole.comps_in_scan = info.num_components;
        for (int c = 0; c < info.num_components; ++c) whole.component_index[c] = c;
        whole.Se = DCTSIZE2 - 1;
        scans = &whole;
        count = 1;
    }
    int single = 0;
    for (int s = 0; s < count; ++s) single += scans[s].comps_in_scan;
    // From libjpeg's pool, so it lives as long as the compressor that reads it.
    auto* split = static_cast<jpeg_scan_info*>((*info.mem->alloc_small)(
        reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(jpeg_scan_info) * static_cast<std::size_t>(single)));
    int next = 0;
    for (int s = 0; s < count; ++s) {
        for (int k = 0; k < scans[s].comps_in_scan; ++k, ++next) {
            split[next] = scans[s];
            split[next].comps_in_scan = 1;
            split[next].component_index[0] = scans[s].component_index[k];
        }
    }
    info.scan_info = split;
    info.num_scans = single;
}

// The whole encode under libjpeg's error handling; the locals here are trivially
// destructible, since an error jumps back from deep inside the library. The output buffer
// belongs to the caller, who frees it on either outcome.
bool RunCompress(jpeg_compress_struct& info, QuietJpegErrors& errors, const RasterImage& picture,
                 const JpegCoding& coding, unsigned char*& buffer, unsigned long& size) {
    info.err = InitQuietJpegErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    info.mem->max_memory_to_use = kMaxImageBytes;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(picture.Width());
    info.image_height = static_cast<JDIMENSION>(picture.Height());
    const bool grey = picture.BitsPerPixel() == 8;
    info.input_components = grey ? 1 : 3;
    info.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    ApplyCoding(info, coding);
    SplitScansThatCannotInterleave(info);
    jpeg_start_compress(&info, TRUE);
    WriteImageScanlines(info, picture);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

jpeg_error_mgr* InitQuietJpegErrors(QuietJpegErrors& errors) {
    jpeg_std_error(&errors.library);
    errors.library.error_exit = JumpBack;
    errors.library.output_message = IgnoreMessage;
    return &errors.library;
}

std::optional<std::vector<std::uint8_t>> EncodeWithCoding(const RasterImage& picture, const JpegCoding& coding) {
    const int bits = picture.BitsPerPixel();
    if (!picture.HasPixels() || (bits != 8 && bits != 24)) return std::nullopt;
    if (coding.components.size() < (bits == 8 ? 1u : 3u)) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    QuietJpegErrors errors;
    jpeg_compress_struct info{};
    const bool encoded = RunCompress(info, errors, picture, coding, buffer, size);
    const std::unique_ptr<unsigned char, MallocBuffer> owned(buffer);
    if (!encoded || buffer == nullptr || size == 0) return std::nullopt;
    return std::vector<std::uint8_t>(buffer, buffer + size);
}

}  // namespace kelvara
