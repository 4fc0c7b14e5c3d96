#include "imaging/JpegTransform.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "imaging/FormatDispatch.h"
#include "imaging/JpegTransformEncode.h"
#include "imaging/RasterImage.h"

#include <turbojpeg.h>

namespace kelvara {
namespace {

constexpr int kTableSize = DCTSIZE2;
// A marker segment's length word counts itself.
constexpr unsigned int kMaxMarkerData = 0xFFFF - 2;

using QuantTable = JpegQuantTable;

// What a turn needs to know of a file before it touches the pixels.
struct JpegHeader {
    struct Marker {
        std::uint8_t code = 0;
        std::vector<std::uint8_t> data;
    };

    int components = 0;
    // The DCT coefficients of the whole picture, as the lossless transform holds them.
    std::int64_t coefficientBytes = 0;
    JpegCoding coding;
    std::vector<Marker> markers;  // APPn and COM, in file order
};

// A table defined only before a later scan is not known from the header: the finest table
// stands in for it, so what is encoded from it is never coarser than the file.
QuantTable TableOfSlot(const jpeg_decompress_struct& info, int slot) {
    QuantTable table;
    table.fill(1);
    if (slot < 0 || slot >= NUM_QUANT_TBLS || info.quant_tbl_ptrs[slot] == nullptr) return table;
    std::copy(info.quant_tbl_ptrs[slot]->quantval, info.quant_tbl_ptrs[slot]->quantval + kTableSize, table.begin());
    return table;
}

void CopyComponents(const jpeg_decompress_struct& info, JpegHeader& header) {
    header.components = info.num_components;
    header.coding.progressive = info.progressive_mode != 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info& component = info.comp_info[c];
        header.coefficientBytes +=
            std::int64_t{component.width_in_blocks} * component.height_in_blocks * kTableSize * sizeof(JCOEF);
        const int slot = component.quant_tbl_no;
        header.coding.components.push_back({component.h_samp_factor, component.v_samp_factor, TableOfSlot(info, slot)});
    }
}

void CopyMarkers(const jpeg_decompress_struct& info, JpegHeader& header) {
    for (jpeg_saved_marker_ptr marker = info.marker_list; marker != nullptr; marker = marker->next) {
        header.markers.push_back({marker->marker, std::vector<std::uint8_t>(marker->data, marker->data + marker->data_length)});
    }
}

// Reads the header up to the first scan under libjpeg's error handling; the locals here are
// trivially destructible, since an error jumps back from deep inside the library.
bool RunReadHeader(jpeg_decompress_struct& info, QuietJpegErrors& errors, const std::uint8_t* data, std::size_t size,
                   JpegHeader& header) {
    info.err = InitQuietJpegErrors(errors);
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxImageBytes;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_save_markers(&info, JPEG_COM, 0xFFFF);
    for (int n = 0; n < 16; ++n) jpeg_save_markers(&info, JPEG_APP0 + n, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    CopyComponents(info, header);
    CopyMarkers(info, header);
    jpeg_destroy_decompress(&info);
    return true;
}

std::optional<JpegHeader> ReadHeader(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) return std::nullopt;
    JpegHeader header;
    QuietJpegErrors errors;
    jpeg_decompress_struct info{};
    if (!RunReadHeader(info, errors, data, size, header)) return std::nullopt;
    return header;
}

struct TurboHandle {
    void operator()(void* handle) const { tjDestroy(handle); }
};
struct TurboBuffer {
    void operator()(unsigned char* buffer) const { tjFree(buffer); }
};

// TurboJPEG refuses (rather than leaving edge strips in place) when the turn is not perfect,
// and stops at the first warning: a damaged file is decoded and encoded again instead.
// The turned file keeps the original's mode: without being asked, TurboJPEG writes every
// file as baseline.
std::optional<std::vector<std::uint8_t>> TurnStoredBlocks(const std::uint8_t* data, std::size_t size,
                                                          const JpegHeader& header, QuarterTurn turn) {
    const std::unique_ptr<void, TurboHandle> handle(tjInitTransform());
    if (handle == nullptr) return std::nullopt;
    tjtransform transform{};
    transform.op = turn == QuarterTurn::Right ? TJXOP_ROT90 : TJXOP_ROT270;
    // Every marker is copied (the default): EXIF, ICC profiles, comments.
    transform.options = TJXOPT_PERFECT | (header.coding.progressive ? TJXOPT_PROGRESSIVE : 0);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    const int result = tjTransform(handle.get(), data, static_cast<unsigned long>(size), 1, &output, &outputSize,
                                   &transform, TJFLAG_STOPONWARNING | TJFLAG_LIMITSCANS);
    const std::unique_ptr<unsigned char, TurboBuffer> owned(output);
    if (result != 0 || output == nullptr || outputSize == 0) return std::nullopt;
    return std::vector<std::uint8_t>(output, output + outputSize);
}

bool StartsWith(const std::vector<std::uint8_t>& data, const char* prefix, std::size_t length) {
    return data.size() >= length && std::memcmp(data.data(), prefix, length) == 0;
}

// The markers a re-encode carries over. An Adobe marker states the colour transform of the
// old encoding, which the new one does not share; a CMYK file's colour profile describes inks
// the decoded picture no longer has.
bool CarriedOver(const JpegHeader::Marker& marker, int components) {
    if (marker.data.size() > kMaxMarkerData) return false;
    if (marker.code == JPEG_APP0 + 14 && StartsWith(marker.data, "Adobe", 5)) return false;
    if (marker.code == JPEG_APP0 + 2 && components == 4 && StartsWith(marker.data, "ICC_PROFILE", 12)) return false;
    return true;
}

bool IsAppOrComment(std::uint8_t code) { return (code >= JPEG_APP0 && code <= JPEG_APP0 + 15) || code == JPEG_COM; }

// The encoder's file with its own leading APPn and COM segments (its JFIF header) replaced
// by the original's markers.
std::optional<std::vector<std::uint8_t>> WithMarkersOf(const std::uint8_t* encoded, std::size_t size,
                                                      const JpegHeader& original) {
    if (size < 4 || encoded[0] != 0xFF || encoded[1] != 0xD8) return std::nullopt;
    std::size_t rest = 2;
    while (rest + 4 <= size && encoded[rest] == 0xFF && IsAppOrComment(encoded[rest + 1])) {
        rest += 2 + (std::size_t{encoded[rest + 2]} << 8 | encoded[rest + 3]);
    }
    if (rest > size) return std::nullopt;
    std::vector<std::uint8_t> file(encoded, encoded + 2);
    for (const JpegHeader::Marker& marker : original.markers) {
        if (!CarriedOver(marker, original.components)) continue;
        const std::size_t length = marker.data.size() + 2;
        file.insert(file.end(), {0xFF, marker.code, static_cast<std::uint8_t>(length >> 8),
                                 static_cast<std::uint8_t>(length & 0xFF)});
        file.insert(file.end(), marker.data.begin(), marker.data.end());
    }
    file.insert(file.end(), encoded + rest, encoded + size);
    return file;
}

QuantTable FinerOfTableAndTranspose(const QuantTable& table) {
    QuantTable finer;
    for (int row = 0; row < DCTSIZE; ++row) {
        for (int column = 0; column < DCTSIZE; ++column) {
            finer[row * DCTSIZE + column] = std::min(table[row * DCTSIZE + column], table[column * DCTSIZE + row]);
        }
    }
    return finer;
}

// The coding a re-encode of the turned picture keeps.
// Sampling: the turn swaps the picture's axes, so each component's factors swap with them
// (4:2:2 becomes 4:4:0, as the lossless transform writes it): a chroma plane stored at half
// the width holds half the height once turned, and the same factors unswapped would drop the
// chroma detail the file has across while spending bits on detail along it that it never had.
// Tables: each entry is the finer of the entry and its transposed one. An entry quantises one
// pair of frequencies, across and down; the turn makes across down, so detail the file kept
// at entry (u, v) lies at (v, u) in the turned picture. The finer of the two keeps all detail
// at least as fine as the file kept it, and the table is entry by entry no coarser than the
// original's either; it costs a few bytes more than either table alone.
JpegCoding TurnedCoding(const JpegCoding& original) {
    JpegCoding turned = original;
    for (JpegCoding::Component& component : turned.components) {
        std::swap(component.horizontal, component.vertical);
        component.table = FinerOfTableAndTranspose(component.table);
    }
    return turned;
}

TurnedJpeg Reencode(const std::uint8_t* data, std::size_t size, const JpegHeader& header, QuarterTurn turn) {
    TurnedJpeg turned;
    RasterImage picture(ImageFormat::Jpeg);
    if (!picture.DecodeMemory(data, static_cast<std::int64_t>(size), ImageFormat::Jpeg)) return turned;
    turned.damaged = picture.IsDamaged();
    if (!(turn == QuarterTurn::Left ? picture.RotateLeft90() : picture.RotateRight90())) {
        turned.status = JpegTurnStatus::NotTurned;
        return turned;
    }
    std::optional<std::vector<std::uint8_t>> file;
    if (const std::optional<std::vector<std::uint8_t>> encoded = EncodeWithCoding(picture, TurnedCoding(header.coding))) {
        file = WithMarkersOf(encoded->data(), encoded->size(), header);
    }
    if (!file) {
        turned.status = JpegTurnStatus::NotEncoded;
        return turned;
    }
    turned.status = JpegTurnStatus::Reencoded;
    turned.bytes = std::move(*file);
    return turned;
}

}  // namespace

TurnedJpeg TurnJpeg(const std::uint8_t* data, std::size_t size, QuarterTurn turn) {
    const std::optional<JpegHeader> header = ReadHeader(data, size);
    if (!header) return TurnedJpeg{};
    // The transform holds the coefficients twice (source and turned): a header that claims
    // more than a picture may take is not handed to it; the decoder then judges the file.
    if (header->coefficientBytes <= kMaxImageBytes / 2) {
        if (std::optional<std::vector<std::uint8_t>> bytes = TurnStoredBlocks(data, size, *header, turn)) {
            return TurnedJpeg{JpegTurnStatus::Lossless, std::move(*bytes), false};
        }
    }
    return Reencode(data, size, *header, turn);
}

JpegFileTurn TurnJpegFile(const char* path, QuarterTurn turn) {
    const std::optional<std::vector<std::uint8_t>> bytes = ReadImageFileBytes(path, kMaxImageBytes);
    if (!bytes) return JpegFileTurn{};
    const TurnedJpeg turned = TurnJpeg(bytes->data(), bytes->size(), turn);
    std::string reason;
    if (Succeeded(turned.status) && !ReplaceFileWithBytes(path, turned.bytes.data(), turned.bytes.size(), &reason)) {
        return JpegFileTurn{JpegTurnStatus::NotWritten, turned.damaged, std::move(reason)};
    }
    return JpegFileTurn{turned.status, turned.damaged, {}};
}

}  // namespace kelvara
