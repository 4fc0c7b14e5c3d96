#include "publishing/ZipArchive.h"

#include <minizip/zip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "publishing/ReplacementFile.h"
#include "utilities/RegularFile.h"

namespace kelvara {
namespace {

// General purpose flag bit 11: the entry's name is UTF-8.
constexpr uLong kUtf8NameFlag = 1u << 11;
// Entries this large or larger take zip64 fields: deflate may grow incompressible data by a
// little under 0.1 %, and the 32-bit fields must hold the compressed size too.
constexpr std::uint64_t kZip64Threshold = 0xFFFFFFFFull - (0xFFFFFFFFull >> 10);
constexpr std::size_t kReadBufferSize = 256 * 1024;
constexpr int kDeflateMemoryLevel = 8;
// "Made by" Unix, format version 2.0: readers then take the names as the bytes they are (not
// as an MS-DOS code page) and the high half of the external attributes as the file's mode.
constexpr uLong kMadeByUnix = (3u << 8) | 20u;

struct ZipCloser {
    void operator()(void* archive) const { zipClose(archive, nullptr); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

std::string WithReason(std::string message, int error) { return message + ": " + std::strerror(error); }

bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                           : lead >= 0xF0 && lead < 0xF5 ? 4 : 0;
        if (length == 0 || text.size() - i < length) return false;
        std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF) return false;
        i += length;
    }
    return true;
}

// A name is stored as written; one that would place a file outside the folder an archive is
// unpacked into is refused.
bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\0') != std::string::npos) return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// minizip writes the archive through these, onto the descriptor of the archive's temporary,
// so a write that fails keeps the system's reason: a full disk is then told as the archive's
// failure, not as the failure of the file being stored.
struct ArchiveSink {
    int descriptor = -1;
    int error = 0;  // the first write, seek or tell that failed
};

voidpf OpenSink(voidpf opaque, const void* /*name*/, int /*mode*/) { return opaque; }

// After the first failed write the rest are dropped but reported done: minizip does not free
// what it allocated for an entry whose header it could not write, so its steps are let
// succeed and the writer tells the failure from `error` after each of them.
uLong WriteSink(voidpf /*opaque*/, voidpf stream, const void* bytes, uLong size) {
    auto& sink = *static_cast<ArchiveSink*>(stream);
    uLong done = 0;
    while (done < size && sink.error == 0) {
        const ssize_t written = ::write(sink.descriptor, static_cast<const char*>(bytes) + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            sink.error = written == 0 ? EIO : errno;
            break;
        }
        done += static_cast<uLong>(written);
    }
    return size;
}

uLong ReadSink(voidpf, voidpf, void*, uLong) { return 0; }  // an archive is only written

ZPOS64_T TellSink(voidpf /*opaque*/, voidpf stream) {
    auto& sink = *static_cast<ArchiveSink*>(stream);
    const off_t position = ::lseek(sink.descriptor, 0, SEEK_CUR);
    if (position < 0 && sink.error == 0) sink.error = errno;
    return position < 0 ? static_cast<ZPOS64_T>(-1) : static_cast<ZPOS64_T>(position);
}

long SeekSink(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    auto& sink = *static_cast<ArchiveSink*>(stream);
    const int whence = origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR : origin == ZLIB_FILEFUNC_SEEK_END ? SEEK_END : SEEK_SET;
    if (::lseek(sink.descriptor, static_cast<off_t>(offset), whence) >= 0) return 0;
    if (sink.error == 0) sink.error = errno;
    return -1;
}

int CloseSink(voidpf, voidpf) { return 0; }  // the temporary's owner closes it

int TestSinkError(voidpf, voidpf) { return 0; }  // the writer reads ArchiveSink::error itself

zlib_filefunc64_def SinkFunctions(ArchiveSink& sink) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenSink;
    functions.zread_file = ReadSink;
    functions.zwrite_file = WriteSink;
    functions.ztell64_file = TellSink;
    functions.zseek64_file = SeekSink;
    functions.zclose_file = CloseSink;
    functions.zerror_file = TestSinkError;
    functions.opaque = &sink;
    return functions;
}

std::string InputPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

class ZipWriter {
public:
    ZipWriter(const ZipRequest& request, ZipOutcome& outcome) : request_(request), outcome_(outcome) {}

    bool Run() {
        if (request_.level < -1 || request_.level > 9) {
            return Fail("invalid compression level " + std::to_string(request_.level));
        }
        for (const std::string& name : request_.names) {
            if (!IsSafeEntryName(name)) return Fail("invalid name for an archive entry: \"" + name + "\"");
        }
        std::string error;
        if (!output_.Create(outcome_.archive, kNewFileMode, error)) return Fail("error opening " + outcome_.archive + ": " + error);
        sink_.descriptor = output_.Descriptor();
        zlib_filefunc64_def functions = SinkFunctions(sink_);
        archive_.reset(zipOpen2_64(output_.TemporaryPath().c_str(), APPEND_STATUS_CREATE, nullptr, &functions));
        if (archive_ == nullptr) return FailArchive("error opening " + outcome_.archive);
        buffer_.resize(kReadBufferSize);
        for (std::size_t index = 0; index < request_.names.size(); ++index) {
            if (!StoreFile(request_.names[index])) return false;
            if (request_.progress) request_.progress(index + 1, request_.names.size());
        }
        // The last moment a stop leaves nothing behind.
        if (Stopped()) return false;
        const int closed = zipClose(archive_.release(), nullptr);
        if (closed != ZIP_OK || sink_.error != 0) return FailArchive("error in closing " + outcome_.archive);
        if (!output_.Replace(error)) return Fail("error in closing " + outcome_.archive + ": " + error);
        return true;
    }

private:
    bool Fail(std::string message) {
        outcome_.error = std::move(message);
        return false;
    }

    // A step of minizip failed: when the archive could not be written, that is the failure,
    // named with the archive and the reason; otherwise `message`.
    bool FailArchive(std::string message) {
        if (sink_.error != 0) return Fail(WithReason("error in writing the archive " + outcome_.archive, sink_.error));
        return Fail(std::move(message));
    }

    bool Stopped() {
        if (!request_.stop.stop_requested()) return false;
        outcome_.stopped = true;
        Fail("stopped before the archive was complete");
        return true;
    }

    // The input is opened first, so a file that cannot be read leaves no entry behind.
    bool StoreFile(const std::string& name) {
        if (Stopped()) return false;
        RegularFile input(InputPath(request_.folder, name));
        if (!input.IsOpen()) return Fail(WithReason("error in opening " + name + " for reading", input.Error()));
        zip_fileinfo info{};
        info.dosDate = DosDateTime(input.Status().st_mtime);
        info.external_fa = static_cast<uLong>(input.Status().st_mode & 0xFFFF) << 16;
        const int method = request_.level == 0 ? 0 : Z_DEFLATED;
        const uLong flags = IsUtf8(name) ? kUtf8NameFlag : 0;
        const int zip64 = input.Size() >= kZip64Threshold ? 1 : 0;
        if (zipOpenNewFileInZip4_64(archive_.get(), name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                    request_.level, 0, -MAX_WBITS, kDeflateMemoryLevel, Z_DEFAULT_STRATEGY, nullptr,
                                    0, kMadeByUnix, flags, zip64) != ZIP_OK ||
            sink_.error != 0) {
            return FailArchive("error in opening " + name + " in zipfile");
        }
        std::uint64_t copied = 0;
        for (;;) {
            if (Stopped()) return false;
            const ssize_t got = ::read(input.Descriptor(), buffer_.data(), buffer_.size());
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) return Fail(WithReason("error in reading " + name, errno));
            if (got == 0) break;
            if (zipWriteInFileInZip(archive_.get(), buffer_.data(), static_cast<unsigned>(got)) < 0 || sink_.error != 0) {
                return FailArchive("error in writing " + name + " in the zipfile");
            }
            copied += static_cast<std::uint64_t>(got);
        }
        // A file cut or grown while it was read would be stored as neither its old nor its
        // new self.
        if (copied != input.Size()) return Fail("error in reading " + name + ": the file changed while it was read");
        if (zipCloseFileInZip(archive_.get()) != ZIP_OK || sink_.error != 0) return FailArchive("error in closing " + name + " in the zipfile");
        return true;
    }

    const ZipRequest& request_;
    ZipOutcome& outcome_;
    ReplacementFile output_;
    ArchiveSink sink_;
    ZipHandle archive_;
    std::vector<char> buffer_;
};

// Seconds are kept in steps of two; a leap second counts as 58.
std::uint32_t DosDateTimeOf(int year, int month, int day, int hour, int minute, int second) {
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    const auto clock = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (std::min(second, 59) / 2));
    return date << 16 | clock;
}

}  // namespace

std::string ZipArchivePath(const std::string& archive) {
    return archive.find('.') == std::string::npos ? archive + ".zip" : archive;
}

std::uint32_t DosDateTime(std::time_t time) {
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return 0;
    const int year = local.tm_year + 1900;
    if (year < 1980) return DosDateTimeOf(1980, 1, 1, 0, 0, 0);
    if (year > 2107) return DosDateTimeOf(2107, 12, 31, 23, 59, 58);
    return DosDateTimeOf(year, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

bool GetFileDosTime(const std::string& path, std::uint32_t& dosDateTime) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return false;
    dosDateTime = DosDateTime(status.st_mtime);
    return true;
}

ZipOutcome CreateZipArchive(const ZipRequest& request) {
    ZipOutcome outcome;
    outcome.archive = ZipArchivePath(request.archive);
    outcome.ok = ZipWriter(request, outcome).Run();
    return outcome;
}

}  // namespace kelvara
