// The batch run's hot path on real photos, each step beside the cost it cannot beat: JPEG
// decode and encode through the codec against the same work done by libjpeg directly (same
// defaults, no stream glue), and the box filter against a copy of the same bytes.
#include "tools/bench/PhotoBench.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

// libjpeg's header needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegScanlines.h"
#include "imaging/RasterImage.h"
#include "platform/Text.h"
#include "shell/ThumbnailDecode.h"

namespace kelvara::bench {
namespace {

// Every timing is the best of five runs.
constexpr int kRepeats = 5;
// Rows handed to libjpeg per jpeg_read_scanlines call, and the size of the row-pointer array that
// each call fills.
constexpr int kRowsPerCall = 16;

template <typename Work>
double BestMilliseconds(Work work) {
    return bench::BestMilliseconds(work, kRepeats);
}

// libjpeg alone: the image's rows into a memory destination large enough never to grow.
std::size_t LibjpegEncode(const RasterImage& image, int quality, std::vector<unsigned char>& out) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // buffer and size are passed by address. libjpeg writes into out's storage, and
    // jpeg_finish_compress leaves the final pointer and the byte count in them, which is what the
    // function returns.
    unsigned char* buffer = out.data();
    unsigned long size = out.size();
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.Width());
    info.image_height = static_cast<JDIMENSION>(image.Height());
    // Three bytes per pixel in blue-green-red order, the layout of the 24-bit images that
    // MeasurePhoto accepts.
    info.input_components = 3;
    info.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&info);
    // TRUE keeps the quantisation tables within baseline limits at this quality.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    WriteImageScanlines(info, image);
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    if (buffer != out.data()) std::free(buffer);  // libjpeg had to grow it after all
    return size;
}

// One photo's timings in milliseconds; RunPhotoBench adds each field into a total of the same
// type.
struct PhotoTimes {
    double copy = 0;
    double libjpegDecode = 0;
    double codecDecode = 0;
    double fileDecode = 0;
    double libjpegEncode = 0;
    double codecEncode = 0;
    double fileEncode = 0;
    double boxHalf = 0;
    double sourceCopy = 0;
};

// The ratio columns divide the codec's time by libjpeg's: 12.0 against 10.0 prints 1.20, so any
// value above 1 means the codec is slower.
void PrintRow(const char* name, const PhotoTimes& t) {
    std::printf("%-18s %7.1f %8.1f %8.1f %5.2f %8.1f %8.1f %8.1f %5.2f %8.1f %8.1f\n", name, t.copy,
                t.libjpegDecode, t.codecDecode, t.codecDecode / t.libjpegDecode, t.fileDecode, t.libjpegEncode,
                t.codecEncode, t.codecEncode / t.libjpegEncode, t.fileEncode, t.boxHalf);
}

// The photo is decoded once through the codec to reject anything that is not a 24-bit colour JPEG.
// That decode also gives the pixels that the encode and box-filter timings start from. false makes
// the caller skip the photo.
bool MeasurePhoto(const char* path, const std::string& scratch, PhotoTimes& t) {
    const std::string jpeg = ReadWholeFile(path);
    RasterImage photo;
    if (jpeg.empty() || !photo.DecodeMemory(jpeg.data(), static_cast<std::int64_t>(jpeg.size()), ImageFormat::Jpeg) ||
        photo.BitsPerPixel() != 24) {
        std::fprintf(stderr, "%s: not a colour JPEG (%s)\n", path, photo.ErrorText());
        return false;
    }
    // The size of the pixel block, used for the memcpy baseline and to size the encode buffer.
    const auto blockBytes = static_cast<std::size_t>(photo.Header().biSizeImage);

    std::vector<std::uint8_t> target(blockBytes);
    t.copy = BestMilliseconds([&] { std::memcpy(target.data(), photo.PixelBits(), blockBytes); });

    std::vector<std::uint8_t> rows;
    // rows keeps its size after the first run, so later repeats do not allocate the block again.
    t.libjpegDecode = BestMilliseconds([&] { LibjpegDecode(jpeg, rows); });
    t.codecDecode = BestMilliseconds([&] {
        RasterImage image;
        image.DecodeMemory(jpeg.data(), static_cast<std::int64_t>(jpeg.size()), ImageFormat::Jpeg);
    });
    t.fileDecode = BestMilliseconds([&] {
        RasterImage image;
        image.LoadFile(path, ImageFormat::Jpeg);
    });

    photo.SetCompressionQuality(75);
    // The block size plus 64 KiB, so libjpeg normally never has to grow the buffer; the codec's
    // stream writes into the same storage.
    std::vector<unsigned char> encoded(blockBytes + 65536);
    t.libjpegEncode = BestMilliseconds([&] { LibjpegEncode(photo, 75, encoded); });
    t.codecEncode = BestMilliseconds([&] {
        ImageStream stream(encoded.data(), static_cast<std::int64_t>(encoded.size()));
        photo.EncodeStream(&stream, ImageFormat::Jpeg);
    });
    // Each repeat overwrites the same scratch file.
    t.fileEncode = BestMilliseconds([&] { photo.SaveFile(scratch.c_str(), ImageFormat::Jpeg); });

    t.boxHalf = BestMilliseconds([&] {
        RasterImage image(photo, true, false, false);
        image.Rescale(image.Width() / 2, image.Height() / 2, RescaleMode::Smooth);
    });
    // The copy of the source that each box filter run starts from, to take out of its time.
    t.sourceCopy = BestMilliseconds([&] { RasterImage image(photo, true, false, false); });
    return true;
}

}  // namespace

// A missing or unreadable file gives an empty string, which MeasurePhoto rejects.
std::string ReadWholeFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// libjpeg alone: memory source, rows straight into a bottom-up blue-green-red block, as the
// codec does, but without its stream manager or image.
void LibjpegDecode(const std::string& jpeg, std::vector<std::uint8_t>& block, int denominator) {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
    jpeg_read_header(&info, TRUE);
    // Output settings go between jpeg_read_header and jpeg_start_decompress, which derives
    // output_width and output_height from them; the block can only be sized after that.
    info.out_color_space = JCS_EXT_BGR;
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(denominator);
    jpeg_start_decompress(&info);
    const auto height = static_cast<int>(info.output_height);
    // Rows are padded to a multiple of four bytes: a width of 1001 gives 3003 bytes, rounded up to
    // 3004.
    const std::size_t stride = (std::size_t{info.output_width} * 3 + 3) & ~std::size_t{3};
    block.resize(stride * info.output_height);
    JSAMPROW rows[kRowsPerCall];
    // The loop follows output_scanline rather than its own count, because jpeg_read_scanlines may
    // return fewer rows than asked.
    while (info.output_scanline < info.output_height) {
        const int first = static_cast<int>(info.output_scanline);
        const int count = std::min(kRowsPerCall, height - first);
        // The block is bottom-up, so output row first+i lands in block row height-1-first-i. With
        // height 100 the first call fills rows 99 down to 84, and the last call starts at row 96
        // with count 4.
        for (int i = 0; i < count; ++i) rows[i] = block.data() + std::size_t(height - 1 - first - i) * stride;
        jpeg_read_scanlines(&info, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
}

int RunPhotoBench(int count, char** paths) {
    // One scratch file per process, removed once every photo has been measured.
    const std::string scratch = "/tmp/kelvara-bench-" + std::to_string(::getpid()) + ".jpg";
    std::printf("milliseconds, best of %d; ratio = codec / libjpeg; box: Rescale to half size, copy included\n",
                kRepeats);
    std::printf("%-18s %7s %8s %8s %5s %8s %8s %8s %5s %8s %8s\n", "photo", "memcpy", "lj-dec", "dec", "ratio",
                "dec-file", "lj-enc", "enc", "ratio", "enc-file", "box-1/2");
    PhotoTimes total;
    int measured = 0;
    for (int i = 0; i < count; ++i) {
        PhotoTimes t;
        // An unreadable or non-colour photo is skipped and left out of the totals.
        if (!MeasurePhoto(paths[i], scratch, t)) continue;
        // Only the file name after the last slash is printed.
        const char* slash = std::strrchr(paths[i], '/');
        PrintRow(slash != nullptr ? slash + 1 : paths[i], t);
        total.copy += t.copy;
        total.libjpegDecode += t.libjpegDecode;
        total.codecDecode += t.codecDecode;
        total.fileDecode += t.fileDecode;
        total.libjpegEncode += t.libjpegEncode;
        total.codecEncode += t.codecEncode;
        total.fileEncode += t.fileEncode;
        total.boxHalf += t.boxHalf;
        total.sourceCopy += t.sourceCopy;
        ++measured;
    }
    std::remove(scratch.c_str());
    // With no measured photo there are no totals, and the run returns status 1.
    if (measured == 0) return 1;
    PrintRow("total", total);
    // The box time minus the source copy that each run makes, then that time as a multiple of the
    // memcpy total.
    std::printf("box filter to half size without the copy of its source: %.1f ms in total, %.2f x memcpy\n",
                total.boxHalf - total.sourceCopy, (total.boxHalf - total.sourceCopy) / total.copy);
    return 0;
}

// A folder that cannot be opened gives an empty list. Names starting with a dot, including . and
// .., are skipped, and sorting gives a fixed order whatever readdir returns.
std::vector<std::string> JpegFilesOf(const std::string& folder) {
    std::vector<std::string> files;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (directory == nullptr) return files;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name[0] != '.' && ThumbnailFormatForName(name) == ImageFormat::Jpeg) files.push_back(folder + "/" + name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// mkdir must create the folder, so an existing one gives an empty list. Link i points at photo i
// modulo the number of photos: three photos and a count of 5 give photos 0, 1, 2, 0, 1. Hard links
// need the folder on the same file system as the photos, and a failed link prints its reason and
// returns an empty list.
std::vector<std::string> MakeLinkFolder(const std::string& folder, const std::vector<std::string>& photos, int count) {
    std::vector<std::string> links;
    if (::mkdir(folder.c_str(), 0700) != 0) return links;
    for (int i = 0; i < count; ++i) {
        const std::string link = folder + Format("/photo%05d.jpg", i);
        if (::link(photos[static_cast<std::size_t>(i) % photos.size()].c_str(), link.c_str()) != 0) {
            std::perror(link.c_str());
            return {};
        }
        links.push_back(link);
    }
    return links;
}

}  // namespace kelvara::bench
