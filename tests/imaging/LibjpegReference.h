// libjpeg used directly by codec tests: the reference decoder our codecs must agree with,
// and the maker of files our own encoder never writes (two components, CMYK, progressive,
// arithmetic coding, other sampling factors, restart markers).
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace kelvara::test {

struct LibjpegInput {
    int width = 0;
    int height = 0;
    int components = 3;
    J_COLOR_SPACE inputSpace = JCS_RGB;
    bool keepColorSpace = false;  // store the input space as is (CMYK, two components)
    int quality = 75;
    int chromaQuality = 0;  // the other components' tables at a quality of their own; 0: `quality`
    bool baselineTables = true;  // false lets low qualities store 16-bit quantization tables
    int densityDpi = 0;
    bool progressive = false;
    std::vector<jpeg_scan_info> scans;  // a scan script of our own instead of libjpeg's
    bool arithmetic = false;
    int lumaH = 0;  // the first component's sampling factors; 0 keeps libjpeg's default
    int lumaV = 0;
    int chromaH = 0;  // the other components' sampling factors; 0 keeps libjpeg's default
    int chromaV = 0;
    int restartInterval = 0;  // in MCUs
    std::vector<std::uint8_t> samples;  // top-down, packed
};

inline std::string LibjpegEncode(const LibjpegInput& input) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(input.width);
    info.image_height = static_cast<JDIMENSION>(input.height);
    info.input_components = input.components;
    info.in_color_space = input.inputSpace;
    jpeg_set_defaults(&info);
    if (input.keepColorSpace) jpeg_set_colorspace(&info, input.inputSpace);
    jpeg_set_quality(&info, input.quality, input.baselineTables ? TRUE : FALSE);
    if (input.chromaQuality != 0) {
        // The luminance table of `quality` survives the chroma quality's scaling.
        unsigned int luma[DCTSIZE2];
        for (int i = 0; i < DCTSIZE2; ++i) luma[i] = info.quant_tbl_ptrs[0]->quantval[i];
        jpeg_set_quality(&info, input.chromaQuality, input.baselineTables ? TRUE : FALSE);
        jpeg_add_quant_table(&info, 0, luma, 100, input.baselineTables ? TRUE : FALSE);
    }
    if (input.progressive) jpeg_simple_progression(&info);
    if (!input.scans.empty()) {
        info.scan_info = input.scans.data();
        info.num_scans = static_cast<int>(input.scans.size());
    }
    info.arith_code = input.arithmetic ? TRUE : FALSE;
    if (input.lumaH != 0) {
        info.comp_info[0].h_samp_factor = input.lumaH;
        info.comp_info[0].v_samp_factor = input.lumaV;
    }
    for (int c = 1; c < info.num_components && input.chromaH != 0; ++c) {
        info.comp_info[c].h_samp_factor = input.chromaH;
        info.comp_info[c].v_samp_factor = input.chromaV;
    }
    info.restart_interval = static_cast<unsigned int>(input.restartInterval);
    if (input.densityDpi != 0) {
        info.density_unit = 1;
        info.X_density = info.Y_density = static_cast<UINT16>(input.densityDpi);
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPLE*>(input.samples.data() + info.next_scanline * input.width * input.components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

struct Decoded {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> samples;  // top-down, packed
};

inline Decoded LibjpegDecode(const std::string& bytes, J_COLOR_SPACE output, int denominator) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = output;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    jpeg_start_decompress(&info);
    Decoded result;
    result.width = static_cast<int>(info.output_width);
    result.height = static_cast<int>(info.output_height);
    const std::size_t rowBytes = info.output_width * static_cast<std::size_t>(info.output_components);
    result.samples.resize(rowBytes * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPLE* row = result.samples.data() + info.output_scanline * rowBytes;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return result;
}

// A CMYK file's settings, stored as CMYK (with libjpeg's Adobe marker); the caller adds the
// samples, four inks a pixel.
inline LibjpegInput CmykInput(int width, int height, int quality) {
    LibjpegInput input;
    input.width = width;
    input.height = height;
    input.components = 4;
    input.inputSpace = JCS_CMYK;
    input.keepColorSpace = true;
    input.quality = quality;
    return input;
}

// A picture with smooth ramps that differ between red and blue, and some detail.
inline LibjpegInput RgbPicture(int width, int height) {
    LibjpegInput input;
    input.width = width;
    input.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            input.samples.push_back(static_cast<std::uint8_t>(x * 255 / (width - 1)));
            input.samples.push_back(static_cast<std::uint8_t>(y * 255 / (height - 1)));
            input.samples.push_back(static_cast<std::uint8_t>(255 - x * 255 / (width - 1)));
        }
    }
    return input;
}

}  // namespace kelvara::test
