#include "publishing/PhotoPackageJpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "imaging/JpegCoefficients.h"

namespace kelvara {
namespace {

constexpr std::size_t kOutputChunkSize = 64 * 1024;
// What libjpeg may take besides the coefficients: tables, the markers it keeps to copy them,
// its working rows.
constexpr std::int64_t kWorkingMemoryBytes = std::int64_t{64} << 20;

// libjpeg's error manager extended by the jump back out of the library and its message.
struct RewriteErrors {
    jpeg_error_mgr library;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void RewriteErrorExit(j_common_ptr common) {
    auto* errors = reinterpret_cast<RewriteErrors*>(common->err);
    (*common->err->format_message)(common, errors->message);
    std::longjmp(errors->jump, 1);
}

// Warnings (a file cut short, corrupt data) were weighed when the photo was decoded; the
// rewrite keeps what libjpeg reads, as the decoder shows it.
void IgnoreMessage(j_common_ptr, int) {}

// The rewritten file gathered in the caller's string through a chunk of the caller's.
struct StringDestination {
    jpeg_destination_mgr library{};
    std::string* output = nullptr;
    JOCTET* chunk = nullptr;

    // False when the string cannot grow; nothing may be thrown through libjpeg.
    bool Append(std::size_t count) noexcept {
        try {
            output->append(reinterpret_cast<const char*>(chunk), count);
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
};

StringDestination& DestinationOf(j_compress_ptr info) { return *reinterpret_cast<StringDestination*>(info->dest); }

void InitDestination(j_compress_ptr info) {
    info->dest->next_output_byte = DestinationOf(info).chunk;
    info->dest->free_in_buffer = kOutputChunkSize;
}

boolean EmptyOutputBuffer(j_compress_ptr info) {
    if (!DestinationOf(info).Append(kOutputChunkSize)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    InitDestination(info);
    return TRUE;
}

void TermDestination(j_compress_ptr info) {
    if (!DestinationOf(info).Append(kOutputChunkSize - info->dest->free_in_buffer)) ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
}

bool StartsWith(const jpeg_marker_struct& marker, const char* text, std::size_t length) {
    return marker.data_length >= length && std::memcmp(marker.data, text, length) == 0;
}

// Markers every JPEG writer keeps: comments and the application segments (EXIF with the
// orientation the player turns the photo by, ICC profiles, XMP).
void KeepMarkers(jpeg_decompress_struct& source) {
    jpeg_save_markers(&source, JPEG_COM, 0xFFFF);
    for (int application = 0; application < 16; ++application) jpeg_save_markers(&source, JPEG_APP0 + application, 0xFFFF);
}

// Writes the kept markers after the frame's own; a JFIF or Adobe segment the compressor
// already wrote from the copied parameters is not written twice.
void CopyMarkers(const jpeg_decompress_struct& source, jpeg_compress_struct& target) {
    for (jpeg_saved_marker_ptr marker = source.marker_list; marker != nullptr; marker = marker->next) {
        if (target.write_JFIF_header && marker->marker == JPEG_APP0 && StartsWith(*marker, "JFIF\0", 5)) continue;
        if (target.write_Adobe_marker && marker->marker == JPEG_APP0 + 14 && StartsWith(*marker, "Adobe", 5)) continue;
        jpeg_write_marker(&target, marker->marker, marker->data, marker->data_length);
    }
}

// The whole rewrite under libjpeg's error handling. Its locals are trivially destructible: a
// libjpeg error jumps back into this function from deep inside the library.
bool RunRewrite(std::string_view jpeg, jpeg_decompress_struct& source, jpeg_compress_struct& target,
                RewriteErrors& errors, StringDestination& destination, std::int64_t maxCoefficientBytes,
                std::string& error) {
    source.err = jpeg_std_error(&errors.library);
    target.err = &errors.library;
    errors.library.error_exit = RewriteErrorExit;
    errors.library.emit_message = IgnoreMessage;
    if (setjmp(errors.jump) != 0) {
        error = errors.message;
        jpeg_destroy_compress(&target);
        jpeg_destroy_decompress(&source);
        return false;
    }
    jpeg_create_decompress(&source);
    // Beyond this libjpeg would need a backing store, which it has not: the read fails.
    source.mem->max_memory_to_use = static_cast<long>(maxCoefficientBytes + kWorkingMemoryBytes);
    jpeg_mem_src(&source, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    KeepMarkers(source);
    jpeg_read_header(&source, TRUE);
    const std::int64_t coefficientBytes = CoefficientBufferBytes(source);
    if (coefficientBytes > maxCoefficientBytes) {
        error = "its coefficients would take " + std::to_string(coefficientBytes >> 20) + " MB, more than the " +
                std::to_string(maxCoefficientBytes >> 20) + " MB allowed";
        jpeg_destroy_decompress(&source);
        return false;
    }
    jvirt_barray_ptr* coefficients = jpeg_read_coefficients(&source);

    jpeg_create_compress(&target);
    target.dest = &destination.library;
    // The frame, its tables and sampling as they were; no scan script, so one scan.
    jpeg_copy_critical_parameters(&source, &target);
    target.optimize_coding = TRUE;
    jpeg_write_coefficients(&target, coefficients);
    CopyMarkers(source, target);
    jpeg_finish_compress(&target);
    jpeg_destroy_compress(&target);
    jpeg_finish_decompress(&source);
    jpeg_destroy_decompress(&source);
    return true;
}

}  // namespace

bool RewriteAsSingleScanJpeg(std::string_view jpeg, std::string& singleScan, std::string& error,
                             std::int64_t maxCoefficientBytes) {
    std::vector<JOCTET> chunk(kOutputChunkSize);
    std::string output;
    StringDestination destination;
    destination.library.init_destination = InitDestination;
    destination.library.empty_output_buffer = EmptyOutputBuffer;
    destination.library.term_destination = TermDestination;
    destination.output = &output;
    destination.chunk = chunk.data();
    RewriteErrors errors{};
    jpeg_decompress_struct source{};
    jpeg_compress_struct target{};
    if (!RunRewrite(jpeg, source, target, errors, destination, maxCoefficientBytes, error)) return false;
    singleScan = std::move(output);
    return true;
}

}  // namespace kelvara
