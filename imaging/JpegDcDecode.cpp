#include "imaging/JpegDcDecode.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/JpegDcDecodeBits.h"
#include "imaging/JpegDcDecodeQuarters.h"

namespace kelvara {
namespace {

using jpeg_dc::BandMask;
using jpeg_dc::BitReader;
using jpeg_dc::BitWindow;
using jpeg_dc::ByteSource;
using jpeg_dc::CorrectCoefficient;
using jpeg_dc::Extend;
using jpeg_dc::HuffmanTable;
using jpeg_dc::IsRestartMarker;
using jpeg_dc::KeptPositions;
using jpeg_dc::kNotKept;
using jpeg_dc::kRst0;
using jpeg_dc::QuarterLevels;
using jpeg_dc::QuarterSums;
using jpeg_dc::QuarterTerms;
using jpeg_dc::SetCoefficient;
using jpeg_dc::SignedBit;
using jpeg_dc::Term;
using jpeg_dc::ValueEntry;

constexpr int kMaxFrameComponents = 3;
constexpr int kMaxScanComponents = 4;
constexpr int kMaxBlocksPerMcu = 10;
constexpr int kMaxSuccessiveBit = 13;
constexpr int kLargestDcSymbol = 15;
constexpr int kLargestAcSymbol = 255;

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
    // libjpeg decodes a component at 1/8 with 2 x 2 samples per block where it is sampled at
    // most half as densely as the densest component in both directions (4:2:0 chroma), else
    // with one (its DC). The rest is for the 2 x 2 blocks only.
    int reduced = 1;
    std::array<Term, 64> terms{};                // by zigzag position
    std::uint64_t keptPositions = 0;             // by zigzag position: terms that go to a sum
    std::array<std::int8_t, 64> acBit{};         // as successiveBit, per zigzag position
    std::vector<QuarterSums> quarters;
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

// JFIF's YCbCr to RGB in 16-bit fixed point, rounded as libjpeg rounds it, and the clamp of
// a level plus a colour term to 0..255 by one look (Limit).
struct ColorTables {
    // Beyond the largest colour term either way (227).
    static constexpr int kLimitOffset = 256;

    std::array<int, 256> crToR{};
    std::array<int, 256> cbToB{};
    std::array<std::int32_t, 256> crToG{};
    std::array<std::int32_t, 256> cbToG{};
    std::array<std::uint8_t, 256 + 2 * kLimitOffset> limit{};

    std::uint8_t Limit(int value) const { return limit[static_cast<std::size_t>(value + kLimitOffset)]; }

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
        for (std::size_t i = 0; i < limit.size(); ++i) {
            limit[i] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(i) - kLimitOffset, 0, 255));
        }
    }
};

// How an AC scan's data ended: complete, cut short (the file or the segment ends early; what
// was decoded stays, the rest counts as zero, as libjpeg takes it), or not decodable here.
enum class ScanEnd { Complete, Cut, Refused };

class DcDecoder {
public:
    DcDecoder(ImageStream* stream, RasterImage& target) : source_(stream), bits_(source_), target_(target) {}

    bool Run() {
        if (source_.ReadByte() != 0xFF || source_.ReadByte() != kSoi) return false;
        int code = source_.NextMarker(false);
        for (;;) {
            // A file that ends once the DC is complete gives what it holds, as libjpeg's does;
            // one cut short is marked damaged, as libjpeg's decode of it would be.
            if (code < 0 || code == kEoi) {
                if (code < 0 && !QuartersComplete()) cut_ = true;
                return DcComplete() && Output();
            }
            if (code == kSoi) return false;
            if (IsJpegFrameMarker(code)) {
                if (code != kSof2 || !ReadFrame()) return false;
            } else if (code == kSos) {
                if (CancelRequested(target_) || !ReadScan(code)) return false;
                if (DcComplete() && QuartersComplete()) return Output();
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

    // libjpeg's choice of samples per block side at 1/8 (Component::reduced): doubled for as
    // long as the component stays at most half as dense as the densest in both directions.
    int ReducedSize(const Component& c) const {
        int size = 1;
        while (size < 8 && hMax_ % (c.h * size * 2) == 0 && vMax_ % (c.v * size * 2) == 0) size *= 2;
        return size;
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
            const std::size_t blocks = static_cast<std::size_t>(c.blocksWide) * static_cast<std::size_t>(c.blocksHigh);
            c.dc.assign(blocks, 0);
            // 4 x 4 samples per block and more (rare samplings) are left to libjpeg.
            c.reduced = ReducedSize(c);
            if (c.reduced > 2) return false;
            if (c.reduced == 2) {
                c.acBit.fill(-1);
                c.quarters.assign(blocks, QuarterSums{});
            }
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
            HuffmanTable& table = tableClass == 0 ? dcTables_[slot] : acTables_[slot];
            if (!table.Build(counts, s.data() + at, total, tableClass == 0 ? kLargestDcSymbol : kLargestAcSymbol)) {
                return false;
            }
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
            std::array<int, 64>& table = quant_[static_cast<std::size_t>(slot)];
            for (std::size_t i = 0; i < 64; ++i) {
                table[i] = precision == 0 ? s[at + 1 + i] : s[at + 1 + 2 * i] << 8 | s[at + 2 + 2 * i];
            }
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

    // Reads a scan header and its data: a DC scan is decoded, so is an AC scan of a component
    // read at 2 x 2; any other scan is skipped. On return `code` holds the marker after it.
    bool ReadScan(int& code) {
        std::vector<std::uint8_t> s;
        if (components_ == 0 || !ReadSegment(s) || s.empty()) return false;
        const int count = s[0];
        if (count < 1 || count > kMaxScanComponents || s.size() != 4 + 2 * static_cast<std::size_t>(count)) return false;
        const int spectralStart = s[1 + 2 * count];
        const int spectralEnd = s[2 + 2 * count];
        const int high = s[3 + 2 * count] >> 4;
        const int low = s[3 + 2 * count] & 15;
        if (spectralStart != 0) return ReadAcScan(s, spectralStart, spectralEnd, high, low, code);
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
                // libjpeg takes a component's quantization table when its first scan starts.
                const std::array<int, 64>& quant = quant_[static_cast<std::size_t>(c->quantTable)];
                c->dcQuant = quant[0];
                if (c->reduced == 2) {
                    c->terms = QuarterTerms(quant);
                    c->keptPositions = KeptPositions(c->terms);
                }
                dcTables_[slot].BuildValues();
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

    // An AC scan (one component, a band of zigzag positions): decoded for a component read at
    // 2 x 2 once its DC has begun and when it continues each position where the last scan
    // left it; skipped otherwise, or left to libjpeg when it breaks the format's rules.
    bool ReadAcScan(const std::vector<std::uint8_t>& s, int start, int end, int high, int low, int& code) {
        Component* c = s[0] == 1 ? FindComponent(s[1]) : nullptr;
        if (c == nullptr || c->reduced != 2) {
            code = source_.NextMarker(true);
            return true;
        }
        if (end < start || end > 63 || high > kMaxSuccessiveBit || low > kMaxSuccessiveBit) return false;
        if (high != 0 && low != high - 1) return false;
        if (c->successiveBit < 0) return false;
        for (int k = start; k <= end; ++k) {
            if (c->acBit[static_cast<std::size_t>(k)] != (high == 0 ? -1 : high)) return false;
        }
        const int slot = s[2] & 15;
        if (slot > 3 || !acTables_[static_cast<std::size_t>(slot)].Defined()) return false;
        HuffmanTable& table = acTables_[static_cast<std::size_t>(slot)];
        table.BuildValues();
        const ScanEnd ending = DecodeAcScan(*c, table, start, end, high != 0, low);
        if (ending == ScanEnd::Refused) return false;
        if (ending == ScanEnd::Cut) cut_ = true;
        for (int k = start; k <= end; ++k) c->acBit[static_cast<std::size_t>(k)] = static_cast<std::int8_t>(low);
        code = bits_.EndSegment();
        return true;
    }

    bool DecodeDcScan(ScanComponent* scan, int count, bool first, int low) {
        const bool alone = count == 1;
        const int mcusWide = alone ? scan[0].component->usedWide : frame_[0].blocksWide / frame_[0].h;
        const int mcusHigh = alone ? scan[0].component->usedHigh : frame_[0].blocksHigh / frame_[0].v;
        // The blocks of an MCU in coding order: the scan component and the place of the block
        // from the MCU's first block of that component.
        struct McuBlock {
            int scanIndex;
            std::size_t offset;
        };
        std::array<McuBlock, kMaxBlocksPerMcu> layout{};
        std::array<int, kMaxScanComponents> mcuWidth{};  // blocks across per MCU, by scan component
        int blocks = 0;
        for (int i = 0; i < count; ++i) {
            const Component& c = *scan[i].component;
            const int h = alone ? 1 : c.h;
            const int v = alone ? 1 : c.v;
            mcuWidth[static_cast<std::size_t>(i)] = h;
            for (int y = 0; y < v; ++y) {
                for (int x = 0; x < h; ++x) {
                    layout[static_cast<std::size_t>(blocks++)] =
                        McuBlock{i, static_cast<std::size_t>(y) * static_cast<std::size_t>(c.blocksWide) + static_cast<std::size_t>(x)};
                }
            }
        }
        std::array<std::int16_t*, kMaxScanComponents> rowStart{};
        int untilRestart = restartInterval_;
        int nextRestart = 0;
        BitWindow window = bits_.Open();
        for (int mcuY = 0; mcuY < mcusHigh; ++mcuY) {
            for (int i = 0; i < count; ++i) {
                Component& c = *scan[i].component;
                const std::size_t rowsPerMcu = alone ? 1 : static_cast<std::size_t>(c.v);
                rowStart[static_cast<std::size_t>(i)] =
                    c.dc.data() + static_cast<std::size_t>(mcuY) * rowsPerMcu * static_cast<std::size_t>(c.blocksWide);
            }
            for (int mcuX = 0; mcuX < mcusWide; ++mcuX) {
                if (restartInterval_ != 0 && untilRestart == 0) {
                    if (!Restart(window, nextRestart)) return false;
                    untilRestart = restartInterval_;
                    for (int i = 0; i < count; ++i) scan[i].prediction = 0;
                }
                const auto blockAt = [&](const McuBlock& b) {
                    const std::size_t across = static_cast<std::size_t>(mcuX) * static_cast<std::size_t>(mcuWidth[static_cast<std::size_t>(b.scanIndex)]);
                    return rowStart[static_cast<std::size_t>(b.scanIndex)] + across + b.offset;
                };
                if (first) {
                    for (int b = 0; b < blocks; ++b) {
                        const McuBlock& block = layout[static_cast<std::size_t>(b)];
                        if (!DecodeFirst(window, scan[block.scanIndex], *blockAt(block), low)) return false;
                    }
                } else {
                    // A refinement sends one bit per block, in coding order.
                    if (window.count < kMaxBlocksPerMcu) bits_.Fill(window);
                    const std::uint32_t bits = window.Take(blocks);
                    for (int b = 0; b < blocks; ++b) {
                        std::int16_t* dc = blockAt(layout[static_cast<std::size_t>(b)]);
                        const std::uint32_t set = (bits >> (blocks - 1 - b) & 1) << low;
                        *dc = static_cast<std::int16_t>(static_cast<std::uint32_t>(*dc) | set);
                    }
                }
                if (!bits_.Intact(window)) return false;
                --untilRestart;
            }
        }
        bits_.Close(window);
        return true;
    }

    // Ends a restart interval: the marker must be the next in turn.
    bool Restart(BitWindow& window, int& nextRestart) {
        bits_.Close(window);
        if (bits_.EndSegment() != kRst0 + nextRestart) return false;
        nextRestart = (nextRestart + 1) & 7;
        window = bits_.Open();
        return true;
    }

    bool DecodeFirst(BitWindow& window, ScanComponent& scan, std::int16_t& dc, int low) {
        // A code and its value take at most 31 bits.
        if (window.count < 32) bits_.Fill(window);
        int difference = 0;
        const ValueEntry entry = scan.table->Values(window);
        if (entry.Length() != 0) [[likely]] {
            window.Drop(entry.Length());
            difference = entry.Value();
        } else {
            const int size = scan.table->Decode(window);
            if (size < 0) return false;
            difference = Extend(window.Take(size), size);
        }
        // Damaged data may run the prediction past any sensible value; it wraps instead of
        // overflowing, and the coefficient keeps 16 bits as libjpeg's does.
        scan.prediction = static_cast<int>(static_cast<std::uint32_t>(scan.prediction) + static_cast<std::uint32_t>(difference));
        dc = static_cast<std::int16_t>(static_cast<std::uint32_t>(scan.prediction) << low);
        return true;
    }

    // The blocks of a non-interleaved scan, one per MCU, with the band's run of empty blocks
    // (end-of-band run) carried from block to block and reset at each restart marker.
    ScanEnd DecodeAcScan(Component& c, const HuffmanTable& table, int start, int end, bool refine, int low) {
        int untilRestart = restartInterval_;
        int nextRestart = 0;
        int emptyRun = 0;
        BitWindow window = bits_.Open();
        for (int y = 0; y < c.usedHigh; ++y) {
            for (int x = 0; x < c.usedWide; ++x) {
                if (restartInterval_ != 0 && untilRestart == 0) {
                    if (!Restart(window, nextRestart)) return ScanEnd::Refused;
                    untilRestart = restartInterval_;
                    emptyRun = 0;
                }
                QuarterSums& block = c.quarters[static_cast<std::size_t>(y) * static_cast<std::size_t>(c.blocksWide) +
                                                static_cast<std::size_t>(x)];
                const bool decoded = refine ? RefineBlock(window, c, block, table, start, end, low, emptyRun)
                                            : FirstBlock(window, c, block, table, start, end, low, emptyRun);
                if (!bits_.Intact(window)) return ScanEnd::Cut;
                if (!decoded) return ScanEnd::Refused;
                --untilRestart;
            }
        }
        bits_.Close(window);
        return ScanEnd::Complete;
    }

    // A block's first pass over the band: run-length coded values at bit `low`.
    bool FirstBlock(BitWindow& window, const Component& c, QuarterSums& block, const HuffmanTable& table, int start, int end, int low,
                    int& emptyRun) {
        if (emptyRun > 0) {
            --emptyRun;
            return true;
        }
        for (int k = start; k <= end; ++k) {
            if (window.count < 32) bits_.Fill(window);
            int run = 0;
            int value = 0;
            const ValueEntry entry = table.Values(window);
            if (entry.Length() != 0) [[likely]] {
                window.Drop(entry.Length());
                if (entry.EndOfBand()) {
                    emptyRun = entry.Value() - 1;
                    return true;
                }
                run = entry.Run();
                value = entry.Value();
            } else {
                const int symbol = table.Decode(window);
                if (symbol < 0) return false;
                run = symbol >> 4;
                const int size = symbol & 15;
                if (size == 0) {
                    if (run == 15) {
                        k += 15;  // sixteen zeros, the last by the loop
                        continue;
                    }
                    // The band ends here, and stays empty in the next emptyRun blocks.
                    emptyRun = (1 << run) - 1 + static_cast<int>(window.Take(run));
                    return true;
                }
                value = Extend(window.Take(size), size);
            }
            k += run;
            if (k > end) return false;
            SetCoefficient(block, c.terms[static_cast<std::size_t>(k)], k, static_cast<int>(static_cast<std::uint32_t>(value) << low));
        }
        return true;
    }

    // A block's refinement of the band at bit `low`: a correction bit for every coefficient
    // already nonzero, and the coefficients that become nonzero (+1 or -1 at that bit) placed
    // by runs of the zero ones. What it reads is gathered as masks of positions first and
    // then applied once, to the kept frequencies only.
    bool RefineBlock(BitWindow& window, const Component& c, QuarterSums& block, const HuffmanTable& table, int start,
                     int end, int low, int& emptyRun) {
        const std::uint64_t band = BandMask(start, end);
        if (emptyRun > 0) {
            // A block of a run has only its correction bits.
            --emptyRun;
            ApplyRefinement(c, block, GatherCorrections(window, block.nonzero & band), Placed{}, low);
            return true;
        }
        // The positions not passed yet: the nonzero ones, each of which takes a correction bit
        // when passed, and the zero ones, which the runs count.
        std::uint64_t pending = block.nonzero & band;
        std::uint64_t zeros = ~block.nonzero & band;
        std::uint64_t corrected = 0;
        Placed placed;
        while ((pending | zeros) != 0) {
            if (window.count < 32) bits_.Fill(window);
            int run = 0;
            bool hasValue = true;
            bool positive = false;
            const ValueEntry entry = table.Values(window);
            if (entry.Refinement()) [[likely]] {
                window.Drop(entry.Length());
                if (entry.EndOfBand()) {
                    emptyRun = entry.Value() - 1;
                    corrected |= GatherCorrections(window, pending);
                    break;
                }
                run = entry.Run();
                positive = entry.Value() > 0;
            } else {
                const int symbol = table.Decode(window);
                if (symbol < 0) return false;
                run = symbol >> 4;
                hasValue = (symbol & 15) != 0;
                if (!hasValue && run != 15) {
                    // The band ends: its nonzero coefficients are refined as in the blocks of
                    // the run that follows.
                    emptyRun = (1 << run) - 1 + static_cast<int>(window.Take(run));
                    corrected |= GatherCorrections(window, pending);
                    break;
                }
                positive = hasValue && window.Take(1) != 0;
            }
            // Past `run` zero coefficients to the one the value goes to (or past the band).
            // Each step clears the lowest zero passed; most runs are 0 to 2, which take no
            // branch (x & (x - 1) clears the lowest set bit, x & (x - 0) leaves x).
            std::uint64_t ahead = zeros;
            ahead &= ahead - static_cast<std::uint64_t>(run > 0);
            ahead &= ahead - static_cast<std::uint64_t>(run > 1);
            for (int left = run - 2; left > 0 && ahead != 0; --left) ahead &= ahead - 1;
            const std::uint64_t target = ahead & (0 - ahead);
            // The nonzero coefficients before it take their correction bits first.
            const std::uint64_t passed = target - 1;  // all of them when there is no target
            corrected |= GatherCorrections(window, pending & passed);
            pending &= ~passed;
            zeros = ahead & ~target;
            if (hasValue) {
                placed.positions |= target;
                placed.negative |= positive ? 0 : target;
            }
        }
        ApplyRefinement(c, block, corrected, placed, low);
        return true;
    }

    // Coefficients a refinement made nonzero, as masks of zigzag positions.
    struct Placed {
        std::uint64_t positions = 0;
        std::uint64_t negative = 0;
    };

    // The correction bits of the nonzero coefficients at `positions`, in zigzag order (the
    // first position's bit comes first): the positions whose bit is set. Most calls pass 0 or
    // 1 position, at random, so those take no branch.
    std::uint64_t GatherCorrections(BitWindow& window, std::uint64_t positions) {
        if (window.count < 32) bits_.Fill(window);
        const std::uint64_t lowest = positions & (0 - positions);  // 0 when there is none
        std::uint64_t set = lowest & (0 - (window.bits >> 63));
        window.Drop(lowest != 0 ? 1 : 0);
        positions ^= lowest;
        while (positions != 0) {
            if (window.count < 32) bits_.Fill(window);
            std::uint64_t bits = window.bits;
            int used = 0;
            for (; positions != 0 && used < 32; ++used) {
                set |= (bits >> 63) << std::countr_zero(positions);
                bits <<= 1;
                positions &= positions - 1;
            }
            window.Drop(used);
        }
        return set;
    }

    // A refinement's outcome for a block: the corrected coefficients one `low` bit further
    // from 0, the placed ones nonzero with that bit; only kept frequencies change the sums.
    static void ApplyRefinement(const Component& c, QuarterSums& block, std::uint64_t corrected, const Placed& placed,
                                int low) {
        const int bit = 1 << low;
        for (std::uint64_t m = corrected & c.keptPositions; m != 0; m &= m - 1) {
            CorrectCoefficient(block, c.terms[static_cast<std::size_t>(std::countr_zero(m))], bit);
        }
        for (std::uint64_t m = placed.positions & c.keptPositions; m != 0; m &= m - 1) {
            const int position = std::countr_zero(m);
            const auto positive = static_cast<std::uint32_t>(~placed.negative >> position & 1);
            SetCoefficient(block, c.terms[static_cast<std::size_t>(position)], position, SignedBit(positive, bit));
        }
        block.nonzero |= placed.positions;
    }

    bool DcComplete() const {
        for (int i = 0; i < components_; ++i) {
            if (frame_[i].successiveBit != 0) return false;
        }
        return true;
    }

    // Every kept frequency of every 2 x 2 component has all its bits.
    bool QuartersComplete() const {
        for (int i = 0; i < components_; ++i) {
            const Component& c = frame_[i];
            if (c.reduced != 2) continue;
            for (std::size_t k = 1; k < 64; ++k) {
                if (c.terms[k].kept != kNotKept && c.acBit[k] != 0) return false;
            }
        }
        return true;
    }

    // The levels of output row y (top-down) in a component: one per block, or for a 2 x 2
    // component one per quarter in the block row's top or bottom half, each repeated where the
    // component is sampled more sparsely than the output. `levels` holds the row's width.
    void SampleRow(const Component& c, int y, std::vector<std::uint8_t>& levels) const {
        const int sampleY = y * c.v * c.reduced / vMax_;
        const std::size_t first = static_cast<std::size_t>(sampleY / c.reduced) * static_cast<std::size_t>(c.blocksWide);
        const std::int16_t* dc = c.dc.data() + first;
        const std::size_t repeat = static_cast<std::size_t>(hMax_ / (c.h * c.reduced));
        const std::size_t width = levels.size();
        std::uint8_t* out = levels.data();
        // Sparser sampling repeats each sample; the usual case takes one sample per pixel.
        const auto put = [&](std::size_t& x, std::uint8_t level) {
            if (repeat == 1) {
                out[x++] = level;
                return;
            }
            for (std::size_t i = 0; i < repeat && x < width; ++i) out[x++] = level;
        };
        if (c.reduced == 1) {
            // Every block has its sample, the padding of the last MCU included.
            if (repeat == 1) {
                for (std::size_t x = 0; x < width; ++x) out[x] = Level(dc[x], c.dcQuant);
                return;
            }
            for (std::size_t x = 0, block = 0; x < width; ++block) put(x, Level(dc[block], c.dcQuant));
            return;
        }
        const int vertical = sampleY % 2 == 0 ? 1 : -1;
        const QuarterSums* sums = c.quarters.data() + first;
        if (repeat == 1) {
            std::size_t x = 0;
            for (std::size_t block = 0; x + 1 < width; ++block, x += 2) {
                const std::array<std::uint8_t, 2> pair = QuarterLevels(dc[block], c.dcQuant, sums[block], vertical);
                out[x] = pair[0];
                out[x + 1] = pair[1];
            }
            if (x < width) out[x] = QuarterLevels(dc[x / 2], c.dcQuant, sums[x / 2], vertical)[0];
            return;
        }
        for (std::size_t x = 0, block = 0; x < width; ++block) {
            const std::array<std::uint8_t, 2> pair = QuarterLevels(dc[block], c.dcQuant, sums[block], vertical);
            put(x, pair[0]);
            if (x < width) put(x, pair[1]);
        }
    }

    bool Output() {
        if (components_ == kMaxFrameComponents && !IsYCbCr()) return false;
        const int width = (width_ + 7) / 8;
        const int height = (height_ + 7) / 8;
        RasterImage picture(ImageFormat::Jpeg);
        if (picture.Allocate(width, height, components_ == 1 ? 8 : 24, ImageFormat::Jpeg) == nullptr) return false;
        if (components_ == 1) picture.SetGrayRamp();
        static const ColorTables tables;
        std::array<std::vector<std::uint8_t>, kMaxFrameComponents> levels;
        for (int i = 0; i < components_; ++i) levels[static_cast<std::size_t>(i)].resize(static_cast<std::size_t>(width));
        for (int y = 0; y < height; ++y) {
            std::uint8_t* out = picture.Row(height - 1 - y);
            std::memset(out, 0, static_cast<std::size_t>(picture.RowStride()));
            for (int i = 0; i < components_; ++i) SampleRow(frame_[i], y, levels[static_cast<std::size_t>(i)]);
            if (components_ == 1) {
                std::memcpy(out, levels[0].data(), static_cast<std::size_t>(width));
                continue;
            }
            for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x, out += 3) {
                const int l = levels[0][x];
                const int cb = levels[1][x];
                const int cr = levels[2][x];
                out[0] = tables.Limit(l + tables.cbToB[cb]);
                out[1] = tables.Limit(l + ((tables.cbToG[cb] + tables.crToG[cr]) >> 16));
                out[2] = tables.Limit(l + tables.crToR[cr]);
            }
        }
        if (CancelRequested(target_)) return false;
        if (cut_) picture.MarkDamaged();
        target_.TakeOver(picture);
        return true;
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
    std::array<HuffmanTable, 4> acTables_{};
    std::array<std::array<int, 64>, 4> quant_{};
    std::array<bool, 4> quantDefined_{};
    int restartInterval_ = 0;
    bool sawJfif_ = false;
    bool sawAdobe_ = false;
    int adobeTransform_ = 0;
    bool cut_ = false;  // data the picture needs was missing: what arrived was used
};

}  // namespace

bool DecodeProgressiveJpegDc(ImageStream* stream, RasterImage& target) {
    if (stream == nullptr) return false;
    try {
        // On the heap: its Huffman tables' lookups take some 50 KB.
        return std::make_unique<DcDecoder>(stream, target)->Run();
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace kelvara
