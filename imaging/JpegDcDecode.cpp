#include "imaging/JpegDcDecode.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/StreamReader.h"

namespace kelvara {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kMaxFrameComponents = 3;
constexpr int kMaxScanComponents = 4;
constexpr int kMaxBlocksPerMcu = 10;
constexpr int kMaxSuccessiveBit = 13;
constexpr int kLookupBits = 9;

constexpr int kSof2 = 0xC2;
constexpr int kDht = 0xC4;
constexpr int kSoi = 0xD8;
constexpr int kEoi = 0xD9;
constexpr int kSos = 0xDA;
constexpr int kDqt = 0xDB;
constexpr int kDri = 0xDD;
constexpr int kApp0 = 0xE0;
constexpr int kApp14 = 0xEE;
constexpr int kTem = 0x01;
constexpr int kRst0 = 0xD0;

bool IsRestartMarker(int code) { return code >= kRst0 && code <= kRst0 + 7; }

// The stream read in large chunks, with JPEG's markers.
class ByteSource : public StreamReader {
public:
    explicit ByteSource(ImageStream* stream) : StreamReader(stream, kReadChunk) {}

    int Next16() {
        const int high = ReadByte();
        const int low = ReadByte();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }

    // The code of the next marker, passing over anything before it (entropy-coded bytes,
    // stuffed zeros, fill bytes) and over restart markers when asked; -1 at the end.
    int NextMarker(bool passRestarts) {
        for (;;) {
            if (!SkipPast(0xFF)) return -1;
            int code = ReadByte();
            while (code == 0xFF) code = ReadByte();
            if (code < 0) return -1;
            if (code != 0 && !(passRestarts && IsRestartMarker(code))) return code;
        }
    }
};

// Entropy-coded bits, most significant first, with stuffed zeros removed. Past the end of the
// data (a marker or the end of the stream) it yields zeros and counts them, so a segment that
// is too short is noticed instead of decoded from made-up bits.
class BitReader {
public:
    explicit BitReader(ByteSource& source) : source_(source) {}

    std::uint32_t Peek16() {
        if (count_ < 16) Refill();
        return static_cast<std::uint32_t>(bits_ >> 48);
    }

    void Drop(int count) {
        bits_ <<= count;
        count_ -= count;
    }

    // 0 to 16 bits.
    std::uint32_t Take(int count) {
        if (count == 0) return 0;
        if (count_ < count) Refill();
        const auto value = static_cast<std::uint32_t>(bits_ >> (64 - count));
        Drop(count);
        return value;
    }

    // False once a bit from beyond the data has been taken.
    bool Intact() const { return count_ >= padding_; }

    // Ends a segment of entropy-coded data (a restart interval or the scan): the rest of its
    // bits are dropped and the marker after it returned, -1 at the end of the stream.
    int EndSegment() {
        int code = marker_;
        if (code == 0) code = ended_ ? -1 : source_.NextMarker(false);
        bits_ = 0;
        count_ = 0;
        padding_ = 0;
        marker_ = 0;
        ended_ = false;
        return code;
    }

private:
    void Refill() {
        while (count_ <= 56) {
            int byte = NextDataByte();
            if (byte < 0) {
                byte = 0;
                padding_ += 8;
            }
            bits_ |= static_cast<std::uint64_t>(byte) << (56 - count_);
            count_ += 8;
        }
    }

    int NextDataByte() {
        if (marker_ != 0 || ended_) return -1;
        const int byte = source_.ReadByte();
        if (byte == 0xFF) {
            int code = source_.ReadByte();
            while (code == 0xFF) code = source_.ReadByte();
            if (code == 0) return 0xFF;
            if (code < 0) {
                ended_ = true;
            } else {
                marker_ = code;
            }
            return -1;
        }
        if (byte < 0) ended_ = true;
        return byte;
    }

    ByteSource& source_;
    std::uint64_t bits_ = 0;  // left-aligned
    int count_ = 0;
    int padding_ = 0;
    int marker_ = 0;
    bool ended_ = false;
};

// A DC Huffman table: codes of up to 9 bits by one lookup, longer ones by length.
class HuffmanTable {
public:
    bool Defined() const { return defined_; }

    bool Build(const std::uint8_t (&counts)[17], const std::uint8_t* symbols, int total) {
        defined_ = false;
        lookup_.fill(0);
        std::copy(symbols, symbols + total, symbols_.begin());
        total_ = total;
        int code = 0;
        int index = 0;
        for (int length = 1; length <= 16; ++length) {
            offset_[length] = index - code;
            for (int i = 0; i < counts[length]; ++i, ++code, ++index) {
                // More codes than the length can hold; a DC difference has at most 15 bits.
                if (code >= (1 << length) || symbols_[index] > 15) return false;
                if (length <= kLookupBits) {
                    const int shift = kLookupBits - length;
                    const auto entry = static_cast<std::uint16_t>(length << 8 | symbols_[index]);
                    std::fill_n(lookup_.begin() + (code << shift), 1 << shift, entry);
                }
            }
            maxCode_[length] = counts[length] != 0 ? code - 1 : -1;
            // The code of all ones is not allowed at any length.
            if (code >= (1 << length)) return false;
            code <<= 1;
        }
        defined_ = true;
        return true;
    }

    // The next symbol, or -1 for a code the table does not hold.
    int Decode(BitReader& bits) const {
        const std::uint32_t look = bits.Peek16();
        const int entry = lookup_[look >> (16 - kLookupBits)];
        if (entry != 0) {
            bits.Drop(entry >> 8);
            return entry & 0xFF;
        }
        for (int length = kLookupBits + 1; length <= 16; ++length) {
            const auto code = static_cast<int>(look >> (16 - length));
            if (code <= maxCode_[length]) {
                const int index = offset_[length] + code;
                if (index < 0 || index >= total_) return -1;
                bits.Drop(length);
                return symbols_[index];
            }
        }
        return -1;
    }

private:
    bool defined_ = false;
    std::array<std::uint16_t, 1 << kLookupBits> lookup_{};  // length << 8 | symbol; 0: longer
    std::array<int, 17> maxCode_{};
    std::array<int, 17> offset_{};
    std::array<std::uint8_t, 256> symbols_{};
    int total_ = 0;
};

struct Component {
    int id = 0;
    int h = 1;
    int v = 1;
    int quantTable = 0;
    int dcQuant = 0;  // taken from its table when the component's first scan starts
    int successiveBit = -1;  // the DC's lowest bit still missing; -1 before its first scan, 0 when whole
    int blocksWide = 0;  // padded to whole MCUs, as interleaved scans fill them
    int blocksHigh = 0;
    int usedWide = 0;  // the blocks a scan of this component alone codes
    int usedHigh = 0;
    std::vector<std::int16_t> dc;
};

struct ScanComponent {
    Component* component = nullptr;
    const HuffmanTable* table = nullptr;
    int prediction = 0;
};

// The DC of a block as the 1/8-scale inverse transform gives it: dequantized, divided by 8
// with rounding, moved to the unsigned range and clamped.
std::uint8_t Level(std::int16_t dc, int quant) {
    const std::int64_t value = ((std::int64_t{dc} * quant + 4) >> 3) + 128;
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(value, 0, 255));
}

// JFIF's YCbCr to RGB in 16-bit fixed point, rounded as libjpeg rounds it.
struct ColorTables {
    std::array<int, 256> crToR{};
    std::array<int, 256> cbToB{};
    std::array<std::int32_t, 256> crToG{};
    std::array<std::int32_t, 256> cbToG{};

    ColorTables() {
        constexpr int kBits = 16;
        constexpr std::int32_t kHalf = 1 << (kBits - 1);
        const auto fixed = [](double x) { return static_cast<std::int32_t>(x * (1 << kBits) + 0.5); };
        for (int i = 0; i < 256; ++i) {
            const int x = i - 128;
            crToR[i] = (fixed(1.40200) * x + kHalf) >> kBits;
            cbToB[i] = (fixed(1.77200) * x + kHalf) >> kBits;
            crToG[i] = -fixed(0.71414) * x;
            cbToG[i] = -fixed(0.34414) * x + kHalf;
        }
    }
};

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

class DcDecoder {
public:
    DcDecoder(ImageStream* stream, RasterImage& target) : source_(stream), bits_(source_), target_(target) {}

    bool Run() {
        if (source_.ReadByte() != 0xFF || source_.ReadByte() != kSoi) return false;
        int code = source_.NextMarker(false);
        for (;;) {
            if (code < 0 || code == kEoi || code == kSoi) return false;
            if (IsJpegFrameMarker(code)) {
                if (code != kSof2 || !ReadFrame()) return false;
            } else if (code == kSos) {
                if (CancelRequested(target_) || !ReadScan(code)) return false;
                if (DcComplete()) return Output();
                continue;  // ReadScan left the next marker in `code`
            } else if (code == kDht) {
                if (!ReadHuffmanTables()) return false;
            } else if (code == kDqt) {
                if (!ReadQuantTables()) return false;
            } else if (code == kDri) {
                if (!ReadRestartInterval()) return false;
            } else if (code == kApp0 || code == kApp14) {
                if (!ReadColorMarker(code)) return false;
            } else if (code != kTem && !IsRestartMarker(code)) {
                const int length = source_.Next16();
                if (length < 2 || !source_.Skip(static_cast<std::size_t>(length - 2))) return false;
            }
            code = source_.NextMarker(false);
        }
    }

private:
    // A marker segment's contents after its length field.
    bool ReadSegment(std::vector<std::uint8_t>& contents) {
        const int length = source_.Next16();
        if (length < 2) return false;
        contents.resize(static_cast<std::size_t>(length - 2));
        return source_.ReadBytes(contents.data(), contents.size());
    }

    bool ReadFrame() {
        std::vector<std::uint8_t> s;
        if (components_ != 0 || !ReadSegment(s) || s.size() < 6) return false;
        const int precision = s[0];
        height_ = s[1] << 8 | s[2];
        width_ = s[3] << 8 | s[4];
        components_ = s[5];
        // A height of 0 (given later in a DNL marker) and 12-bit samples are left to libjpeg.
        if (precision != 8 || height_ == 0 || width_ == 0) return false;
        if (components_ != 1 && components_ != kMaxFrameComponents) return false;
        if (s.size() != 6 + 3 * static_cast<std::size_t>(components_)) return false;
        if (std::int64_t{width_} * height_ * (components_ == 1 ? 1 : 3) > kMaxImageBytes) return false;
        for (int i = 0; i < components_; ++i) {
            Component& c = frame_[i];
            c.id = s[6 + 3 * i];
            c.h = s[7 + 3 * i] >> 4;
            c.v = s[7 + 3 * i] & 15;
            c.quantTable = s[8 + 3 * i];
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quantTable > 3) return false;
            for (int j = 0; j < i; ++j) {
                if (frame_[j].id == c.id) return false;
            }
            hMax_ = std::max(hMax_, c.h);
            vMax_ = std::max(vMax_, c.v);
        }
        const int mcusWide = (width_ + 8 * hMax_ - 1) / (8 * hMax_);
        const int mcusHigh = (height_ + 8 * vMax_ - 1) / (8 * vMax_);
        for (int i = 0; i < components_; ++i) {
            Component& c = frame_[i];
            // Sampling ratios that are not whole numbers are left to libjpeg.
            if (hMax_ % c.h != 0 || vMax_ % c.v != 0) return false;
            const std::int64_t samplesWide = (std::int64_t{width_} * c.h + hMax_ - 1) / hMax_;
            const std::int64_t samplesHigh = (std::int64_t{height_} * c.v + vMax_ - 1) / vMax_;
            c.usedWide = static_cast<int>((samplesWide + 7) / 8);
            c.usedHigh = static_cast<int>((samplesHigh + 7) / 8);
            c.blocksWide = components_ == 1 ? c.usedWide : mcusWide * c.h;
            c.blocksHigh = components_ == 1 ? c.usedHigh : mcusHigh * c.v;
            c.dc.assign(static_cast<std::size_t>(c.blocksWide) * static_cast<std::size_t>(c.blocksHigh), 0);
        }
        return true;
    }

    bool ReadHuffmanTables() {
        std::vector<std::uint8_t> s;
        if (!ReadSegment(s)) return false;
        std::size_t at = 0;
        while (at < s.size()) {
            if (s.size() - at < 17) return false;
            const int tableClass = s[at] >> 4;
            const int slot = s[at] & 15;
            if (tableClass > 1 || slot > 3) return false;
            std::uint8_t counts[17] = {};
            int total = 0;
            for (int length = 1; length <= 16; ++length) {
                counts[length] = s[at + static_cast<std::size_t>(length)];
                total += counts[length];
            }
            at += 17;
            if (total > 256 || s.size() - at < static_cast<std::size_t>(total)) return false;
            if (tableClass == 0 && !dcTables_[slot].Build(counts, s.data() + at, total)) return false;
            at += static_cast<std::size_t>(total);
        }
        return true;
    }

    bool ReadQuantTables() {
        std::vector<std::uint8_t> s;
        if (!ReadSegment(s)) return false;
        std::size_t at = 0;
        while (at < s.size()) {
            const int precision = s[at] >> 4;
            const int slot = s[at] & 15;
            const std::size_t size = precision == 0 ? 64 : 128;
            if (precision > 1 || slot > 3 || s.size() - at - 1 < size) return false;
            // Only the first entry, the DC's, matters here.
            quant_[slot] = precision == 0 ? s[at + 1] : s[at + 1] << 8 | s[at + 2];
            quantDefined_[slot] = true;
            at += 1 + size;
        }
        return true;
    }

    bool ReadRestartInterval() {
        std::vector<std::uint8_t> s;
        if (!ReadSegment(s) || s.size() != 2) return false;
        restartInterval_ = s[0] << 8 | s[1];
        return true;
    }

    // JFIF and Adobe markers say how three components are to be read.
    bool ReadColorMarker(int code) {
        std::vector<std::uint8_t> s;
        if (!ReadSegment(s)) return false;
        if (code == kApp0 && s.size() >= 5 && std::memcmp(s.data(), "JFIF\0", 5) == 0) sawJfif_ = true;
        if (code == kApp14 && s.size() >= 12 && std::memcmp(s.data(), "Adobe", 5) == 0) {
            sawAdobe_ = true;
            adobeTransform_ = s[11];
        }
        return true;
    }

    // Three components are YCbCr unless the markers or the component names say RGB, which
    // libjpeg decodes without a colour transform; those files go to it.
    bool IsYCbCr() const {
        if (sawJfif_) return true;
        if (sawAdobe_) return adobeTransform_ != 0;
        return !(frame_[0].id == 'R' && frame_[1].id == 'G' && frame_[2].id == 'B');
    }

    Component* FindComponent(int id) {
        for (int i = 0; i < components_; ++i) {
            if (frame_[i].id == id) return &frame_[i];
        }
        return nullptr;
    }

    // Reads a scan header and its data: a DC scan is decoded, any other skipped. On return
    // `code` holds the marker after the scan.
    bool ReadScan(int& code) {
        std::vector<std::uint8_t> s;
        if (components_ == 0 || !ReadSegment(s) || s.empty()) return false;
        const int count = s[0];
        if (count < 1 || count > kMaxScanComponents || s.size() != 4 + 2 * static_cast<std::size_t>(count)) return false;
        const int spectralStart = s[1 + 2 * count];
        const int spectralEnd = s[2 + 2 * count];
        const int high = s[3 + 2 * count] >> 4;
        const int low = s[3 + 2 * count] & 15;
        if (spectralStart != 0) {
            code = source_.NextMarker(true);
            return true;
        }
        if (spectralEnd != 0 || high > kMaxSuccessiveBit || low > kMaxSuccessiveBit) return false;
        if (high != 0 && low != high - 1) return false;

        std::array<ScanComponent, kMaxScanComponents> scan{};
        int blocksPerMcu = 0;
        for (int i = 0; i < count; ++i) {
            Component* c = FindComponent(s[1 + 2 * i]);
            if (c == nullptr) return false;
            for (int j = 0; j < i; ++j) {
                if (scan[j].component == c) return false;
            }
            // Each scan must continue the component's DC where the last one left it; libjpeg
            // copes with files that do not.
            if (c->successiveBit != (high == 0 ? -1 : high)) return false;
            const int slot = s[2 + 2 * i] >> 4;
            if (high == 0) {
                if (slot > 3 || !dcTables_[slot].Defined() || !quantDefined_[c->quantTable]) return false;
                c->dcQuant = quant_[c->quantTable];
                scan[i].table = &dcTables_[slot];
            }
            scan[i].component = c;
            blocksPerMcu += count == 1 ? 1 : c->h * c->v;
        }
        if (blocksPerMcu > kMaxBlocksPerMcu) return false;
        if (!DecodeDcScan(scan.data(), count, high == 0, low)) return false;
        for (int i = 0; i < count; ++i) scan[i].component->successiveBit = low;
        code = bits_.EndSegment();
        return true;
    }

    bool DecodeDcScan(ScanComponent* scan, int count, bool first, int low) {
        const bool alone = count == 1;
        const int mcusWide = alone ? scan[0].component->usedWide : frame_[0].blocksWide / frame_[0].h;
        const int mcusHigh = alone ? scan[0].component->usedHigh : frame_[0].blocksHigh / frame_[0].v;
        int untilRestart = restartInterval_;
        int nextRestart = 0;
        for (int mcuY = 0; mcuY < mcusHigh; ++mcuY) {
            for (int mcuX = 0; mcuX < mcusWide; ++mcuX) {
                if (restartInterval_ != 0 && untilRestart == 0) {
                    if (bits_.EndSegment() != kRst0 + nextRestart) return false;
                    nextRestart = (nextRestart + 1) & 7;
                    untilRestart = restartInterval_;
                    for (int i = 0; i < count; ++i) scan[i].prediction = 0;
                }
                for (int i = 0; i < count; ++i) {
                    Component& c = *scan[i].component;
                    const int h = alone ? 1 : c.h;
                    const int v = alone ? 1 : c.v;
                    for (int y = 0; y < v; ++y) {
                        std::int16_t* row = c.dc.data() + static_cast<std::size_t>(mcuY * v + y) * c.blocksWide;
                        for (int x = 0; x < h; ++x) {
                            std::int16_t& dc = row[mcuX * h + x];
                            if (first) {
                                if (!DecodeFirst(scan[i], dc, low)) return false;
                            } else if (bits_.Take(1) != 0) {
                                dc = static_cast<std::int16_t>(dc | (1 << low));
                            }
                        }
                    }
                }
                if (!bits_.Intact()) return false;
                --untilRestart;
            }
        }
        return true;
    }

    bool DecodeFirst(ScanComponent& scan, std::int16_t& dc, int low) {
        const int size = scan.table->Decode(bits_);
        if (size < 0) return false;
        int difference = 0;
        if (size != 0) {
            const auto raw = static_cast<int>(bits_.Take(size));
            difference = raw < (1 << (size - 1)) ? raw - (1 << size) + 1 : raw;
        }
        // Damaged data may run the prediction past any sensible value; it wraps instead of
        // overflowing, and the coefficient keeps 16 bits as libjpeg's does.
        scan.prediction = static_cast<int>(static_cast<std::uint32_t>(scan.prediction) + static_cast<std::uint32_t>(difference));
        dc = static_cast<std::int16_t>(static_cast<std::uint32_t>(scan.prediction) << low);
        return true;
    }

    bool DcComplete() const {
        for (int i = 0; i < components_; ++i) {
            if (frame_[i].successiveBit != 0) return false;
        }
        return true;
    }

    bool Output() {
        if (components_ == kMaxFrameComponents && !IsYCbCr()) return false;
        const int width = (width_ + 7) / 8;
        const int height = (height_ + 7) / 8;
        RasterImage picture(ImageFormat::Jpeg);
        if (picture.Allocate(width, height, components_ == 1 ? 8 : 24, ImageFormat::Jpeg) == nullptr) return false;
        if (components_ == 1) {
            picture.SetGrayRamp();
            const Component& grey = frame_[0];
            for (int y = 0; y < height; ++y) {
                std::uint8_t* out = picture.Row(height - 1 - y);
                std::memset(out, 0, static_cast<std::size_t>(picture.RowStride()));
                const std::int16_t* dc = grey.dc.data() + static_cast<std::size_t>(y) * grey.blocksWide;
                for (int x = 0; x < width; ++x) out[x] = Level(dc[x], grey.dcQuant);
            }
        } else {
            static const ColorTables tables;
            const Component& luma = frame_[0];
            const Component& blue = frame_[1];
            const Component& red = frame_[2];
            for (int y = 0; y < height; ++y) {
                std::uint8_t* out = picture.Row(height - 1 - y);
                std::memset(out, 0, static_cast<std::size_t>(picture.RowStride()));
                const std::int16_t* yRow = RowAt(luma, y);
                const std::int16_t* cbRow = RowAt(blue, y);
                const std::int16_t* crRow = RowAt(red, y);
                for (int x = 0; x < width; ++x, out += 3) {
                    const int l = Level(yRow[x * luma.h / hMax_], luma.dcQuant);
                    const int cb = Level(cbRow[x * blue.h / hMax_], blue.dcQuant);
                    const int cr = Level(crRow[x * red.h / hMax_], red.dcQuant);
                    out[0] = Clamp(l + tables.cbToB[cb]);
                    out[1] = Clamp(l + ((tables.cbToG[cb] + tables.crToG[cr]) >> 16));
                    out[2] = Clamp(l + tables.crToR[cr]);
                }
            }
        }
        if (CancelRequested(target_)) return false;
        target_.TakeOver(picture);
        return true;
    }

    // The blocks of the component that output row y (one pixel per luma block) falls in.
    const std::int16_t* RowAt(const Component& c, int y) const {
        return c.dc.data() + static_cast<std::size_t>(y * c.v / vMax_) * c.blocksWide;
    }

    ByteSource source_;
    BitReader bits_;
    RasterImage& target_;
    int width_ = 0;
    int height_ = 0;
    int components_ = 0;
    int hMax_ = 1;
    int vMax_ = 1;
    std::array<Component, kMaxFrameComponents> frame_{};
    std::array<HuffmanTable, 4> dcTables_{};
    std::array<int, 4> quant_{};
    std::array<bool, 4> quantDefined_{};
    int restartInterval_ = 0;
    bool sawJfif_ = false;
    bool sawAdobe_ = false;
    int adobeTransform_ = 0;
};

}  // namespace

bool DecodeProgressiveJpegDc(ImageStream* stream, RasterImage& target) {
    if (stream == nullptr) return false;
    try {
        return DcDecoder(stream, target).Run();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kelvara
