// Pictures that are odd but decodable, as other programs write them, beside their plain twins:
// a JPEG with a stray byte before a marker, a sequential JPEG written one scan per component,
// a GIF whose first image follows a stray byte and lies beyond its logical screen, a TIFF
// stored turned with the orientation that turns it upright, a BMP without its file header.
// Header-only over the codec libraries, so the memory benchmark (kelvara-bench oddfiles) makes
// its large files with the same writers the tests make their small ones with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <tiffio.h>
#include <zlib.h>

#include "imaging/ImageStream.h"
#include "imaging/RasterImage.h"

#include "tests/imaging/LibjpegReference.h"

namespace kelvara::test {

// Fills `picture` with a photo-like picture of the size, 24 bits or 8 (a grey ramp): smooth
// gradients under a fine texture, so its files compress roughly as photos do.
inline void MakePhotoLikePicture(RasterImage& picture, int width, int height, int bitsPerPixel = 24) {
    if (picture.Allocate(width, height, bitsPerPixel, ImageFormat::Bmp) == nullptr) {
        throw std::runtime_error("no memory for the picture");
    }
    if (bitsPerPixel == 8) picture.SetGrayRamp();
    const int channels = bitsPerPixel / 8;
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.Row(y);
        for (int x = 0; x < width; ++x, row += channels) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>((noise >> 16) & 15);
            row[0] = static_cast<std::uint8_t>((x * 255 / width + grain) & 0xFF);
            if (channels == 1) continue;
            row[1] = static_cast<std::uint8_t>((y * 255 / height + grain) & 0xFF);
            row[2] = static_cast<std::uint8_t>(((x + y) * 127 / (width + height) + 64 + grain) & 0xFF);
        }
    }
}

enum class JpegScans {
    Interleaved,       // one scan of every component: what most writers make
    OnePerComponent,   // sequential, a scan for each component: libjpeg holds every coefficient
    Progressive,
};

// The picture (24 bits) as a 4:2:0 JPEG written by libjpeg with the scans asked for.
inline std::string EncodeJpeg(const RasterImage& picture, JpegScans scans, int quality = 85) {
    LibjpegInput input;
    input.width = picture.Width();
    input.height = picture.Height();
    input.inputSpace = JCS_EXT_BGR;
    input.quality = quality;
    input.progressive = scans == JpegScans::Progressive;
    if (scans == JpegScans::OnePerComponent) {
        input.scans.resize(3);
        for (int i = 0; i < 3; ++i) {
            input.scans[i].comps_in_scan = 1;
            input.scans[i].component_index[0] = i;
            input.scans[i].Se = 63;
        }
    }
    const std::size_t rowBytes = static_cast<std::size_t>(input.width) * 3;
    input.samples.resize(rowBytes * static_cast<std::size_t>(input.height));
    for (int y = 0; y < input.height; ++y) {
        std::memcpy(input.samples.data() + rowBytes * static_cast<std::size_t>(y), picture.Row(input.height - 1 - y),
                    rowBytes);
    }
    return LibjpegEncode(input);
}

// The JPEG with one stray byte before its frame header, as damaged writers leave: libjpeg
// passes over it with a warning.
inline std::string WithStrayByteBeforeFrame(const std::string& jpeg) {
    std::size_t at = 2;  // after the start of image
    while (at + 4 <= jpeg.size()) {
        const auto marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker >= 0xC0 && marker <= 0xC2) return jpeg.substr(0, at) + std::string(1, '\0') + jpeg.substr(at);
        const int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) | static_cast<unsigned char>(jpeg[at + 3]);
        at += 2 + static_cast<std::size_t>(length);
    }
    throw std::runtime_error("no frame header");
}

// The picture as the program's own codec writes it.
inline std::string EncodeWithCodec(RasterImage& picture, ImageFormat format) {
    ImageStream stream(StreamKind::Memory);
    stream.Open(nullptr, "w+b");
    if (!picture.EncodeStream(&stream, format)) throw std::runtime_error("picture not written");
    return std::string(reinterpret_cast<const char*>(stream.Data()), static_cast<std::size_t>(stream.UsedSize()));
}

// The picture (8 bits, paletted) as the codec writes a GIF.
inline std::string EncodeGif(RasterImage& picture) {
    return EncodeWithCodec(picture, ImageFormat::Gif);
}

// The GIF with a 16 x 16 logical screen and one stray byte before its first image: decoders
// pass over the byte and make the picture of the image's own size.
inline std::string WithStrayByteBeforeImage(std::string gif) {
    gif[6] = 16;
    gif[7] = 0;
    gif[8] = 16;
    gif[9] = 0;
    const auto flags = static_cast<unsigned char>(gif[10]);
    std::size_t at = 13 + ((flags & 0x80) != 0 ? 3 * (std::size_t{2} << (flags & 7)) : 0);
    while (at < gif.size() && gif[at] == 0x21) {  // extensions: label, sub-blocks
        at += 2;
        while (at < gif.size() && gif[at] != 0) at += 1 + static_cast<unsigned char>(gif[at]);
        ++at;
    }
    if (at >= gif.size() || gif[at] != 0x2C) throw std::runtime_error("no image");
    return gif.substr(0, at) + std::string(1, '\0') + gif.substr(at);
}

// The picture (24 bits) written by libtiff as deflated RGB strips; with `turned` stored a
// quarter turn to the left under orientation 6, which turns it upright again.
inline void WriteTiff(const std::string& path, const RasterImage& picture, bool turned) {
    RasterImage stored;
    if (turned) {
        if (!const_cast<RasterImage&>(picture).RotateLeft90(&stored)) throw std::runtime_error("not turned");
    }
    const RasterImage& source = turned ? stored : picture;
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("TIFF not opened");
    const int width = source.Width();
    const int height = source.Height();
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, turned ? ORIENTATION_RIGHTTOP : ORIENTATION_TOPLEFT);
    std::string line(static_cast<std::size_t>(width) * 3, '\0');
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = source.Row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            line[3 * x] = static_cast<char>(row[3 * x + 2]);
            line[3 * x + 1] = static_cast<char>(row[3 * x + 1]);
            line[3 * x + 2] = static_cast<char>(row[3 * x]);
        }
        if (TIFFWriteScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("TIFF row not written");
        }
    }
    TIFFClose(tiff);
}

// A PNG chunk: length, type, data and its CRC.
inline std::string PngChunk(const char* type, const std::string& data) {
    std::string chunk;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((data.size() >> shift) & 0xFF);
    const std::string typed = std::string(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    chunk += typed;
    for (int shift = 24; shift >= 0; shift -= 8) chunk += static_cast<char>((crc >> shift) & 0xFF);
    return chunk;
}

// A PNG's signature and IHDR (width, height, bit depth, colour type, interlace), then the
// start of image data enough for the picture (unless `withData` is false): what libpng reads
// before the pixels.
inline std::string PngStart(int width, int height, int bitDepth, int colourType, int interlace, bool withData = true) {
    std::string header;
    for (const int side : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((side >> shift) & 0xFF);
    }
    header += static_cast<char>(bitDepth);
    header += static_cast<char>(colourType);
    header += std::string("\0\0", 2);
    header += static_cast<char>(interlace);
    std::string palette;
    if (colourType == 3) palette = PngChunk("PLTE", std::string(3 * 16, '\x40'));
    return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + palette +
           (withData ? PngChunk("IDAT", std::string(256, '\0')) : "");
}

// The BMP without its 14-byte file header: a bare DIB, whose pixels follow its palette.
inline std::string WithoutFileHeader(const std::string& bmp) { return bmp.substr(14); }

}  // namespace kelvara::test
