/*
 * Builds the three package kinds from the image files listed directly in an output folder. For a
 * player package, each file passes through PreparePackagePhoto, which applies the publishing
 * check, then a JPEG check or conversion, then FitForPlayer. NoteOutcome records skips and damage,
 * and the JPEGs become resources of the player written under a temporary name. A screen saver is
 * then copied byte for byte to its .exe twin, and both are renamed only after a last stop check.
 * The archive hands every listed name to CreateZipArchive. PackageOutcome gathers counts, lists
 * and errors, which the closing messages word for the user.
 */
#include "publishing/PhotoPackage.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "imaging/ImageStream.h"
#include "imaging/JpegCodec.h"
#include "imaging/RasterImage.h"
#include "publishing/PhotoPackageJpeg.h"
#include "publishing/ReplacementFile.h"
#include "publishing/ResourceUpdate.h"
#include "publishing/ZipArchive.h"
#include "publishing/container/ResourceContainer.h"
#include "utilities/FolderScanner.h"
#include "utilities/RegularFile.h"
#include "utilities/StringHelpers.h"

namespace kelvara {
namespace {

constexpr const char* kPackageExtensions = "jpg,bmp,png,gif,jpeg,dib";
constexpr std::uint16_t kLanguage = 1033;
// One megabyte per read and write in CopyInPieces, so the stop token is asked between megabytes.
constexpr std::size_t kCopyPieceBytes = 1 << 20;

// When the file cannot be opened, the reason comes from file.Error(); when it opens but reading
// fails, the reason comes from errno as left by the read.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    RegularFile file(path);
    if (file.IsOpen() && file.ReadAll(bytes)) return true;
    error = "cannot read " + path + ": " + std::strerror(file.IsOpen() ? errno : file.Error());
    return false;
}

// A JPEG file is checked at 1/8 scale: libjpeg still reads every coefficient, so a file cut
// short or corrupt is found as it would be at full size, at a fraction of the cost.
constexpr int kJpegCheckScale = 8;

// Keeps the default Skip action and carries only the reason.
PackagePhoto Skipped(std::string reason) {
    PackagePhoto photo;
    photo.reason = std::move(reason);
    return photo;
}

// A decode that stopped part-way still yields Embed, flagged as damaged.
PackagePhoto Decoded(const RasterImage& image) {
    PackagePhoto photo;
    photo.action = PhotoAction::Embed;
    photo.damaged = image.IsDamaged();
    return photo;
}

std::string CannotDecode(const RasterImage& image) {
    // An empty decoder message is reported as "cannot decode: no picture".
    return std::string("cannot decode: ") + (image.ErrorText()[0] != '\0' ? image.ErrorText() : "no picture");
}

// A JPEG file's bytes, checked: the bytes to embed, or why not.
PackagePhoto CheckedJpeg(const std::string& path) {
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, error)) return Skipped(error);
    ImageStream stream(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    RasterImage image(ImageFormat::Jpeg);
    if (!DecodeJpegScaled(&stream, kJpegCheckScale, image)) return Skipped(CannotDecode(image));
    PackagePhoto photo = Decoded(image);
    // The decode only validated: the bytes embedded are the file's own, not a re-encoding.
    photo.jpeg = std::move(bytes);
    return photo;
}

// Any other picture, decoded as the format its bytes name and encoded as JPEG in memory.
PackagePhoto ConvertedToJpeg(const std::string& path, ImageFormat format) {
    RasterImage image(ImageFormat::Bmp);
    if (!image.LoadFile(path.c_str(), format)) return Skipped(CannotDecode(image));
    // The JPEG encoder takes 24-bit or 8-bit grey pixels only.
    const bool encodable = image.BitsPerPixel() == 24 || (image.BitsPerPixel() == 8 && image.HasGrayPalette());
    // For example, an 8-bit colour-paletted image is widened to 24 bits, while an 8-bit grey one
    // is encoded as it is.
    if (!encodable && !image.IncreaseDepth(24)) {
        return Skipped(std::string("cannot convert to 24 bits: ") + image.ErrorText());
    }
    ImageStream output(StreamKind::Memory);
    output.Open(nullptr, "wb");
    if (!image.EncodeStream(&output, ImageFormat::Jpeg)) {
        return Skipped(std::string("cannot encode as JPEG: ") + image.ErrorText());
    }
    PackagePhoto photo = Decoded(image);
    // Only the stream's used size is copied into the photo's JPEG.
    photo.jpeg.assign(reinterpret_cast<const char*>(output.Data()), static_cast<std::size_t>(output.UsedSize()));
    return photo;
}

PackagePhoto TooLargeToShow(std::string reason) {
    PackagePhoto photo = Skipped(std::move(reason));
    photo.tooLargeToShow = true;
    return photo;
}

// The photo as the player will show it: its JPEG as it is when the player's rule allows it,
// rewritten in one scan when only its scans stand in the way, left out otherwise. The
// rewritten file is judged again, by the same rule.
PackagePhoto FitForPlayer(PackagePhoto photo, const PlayerPhotoLimits& limits) {
    // A photo already skipped passes through with its reason untouched.
    if (photo.action != PhotoAction::Embed) return photo;
    const PlayerPhotoCheck check = CheckPlayerPhoto(MemoryByteSource(photo.jpeg), limits);
    switch (check.verdict) {
    case PlayerPhotoVerdict::Shown: return photo;
    case PlayerPhotoVerdict::NotJpeg: return Skipped(check.error);
    // Only a refusal for buffered coefficients is worth a rewrite. NotJpeg keeps a plain skip
    // reason, and every other verdict marks the photo too large to show.
    case PlayerPhotoVerdict::TooManyBufferedCoefficients: break;
    default: return TooLargeToShow(check.error);
    }
    std::string singleScan, error;
    if (!RewriteAsSingleScanJpeg(photo.jpeg, singleScan, error)) {
        return TooLargeToShow(check.error + "; cannot rewrite it in one scan: " + error);
    }
    // If the player would still refuse the rewritten bytes, the photo is left out; the original is
    // not used instead.
    const PlayerPhotoCheck rewritten = CheckPlayerPhoto(MemoryByteSource(singleScan), limits);
    if (rewritten.verdict != PlayerPhotoVerdict::Shown) return TooLargeToShow("rewritten in one scan, " + rewritten.error);
    photo.jpeg = std::move(singleScan);
    return photo;
}

// Notes a file left out or damaged; true when it goes in.
bool NoteOutcome(const std::string& path, const PackagePhoto& photo, PackageOutcome& outcome) {
    // Skipped files go to leftOut in list order, with their reason and whether the player's rule
    // caused it; they are never counted as damaged.
    if (photo.action == PhotoAction::Skip) {
        outcome.leftOut.push_back({path, photo.reason, photo.tooLargeToShow});
        return false;
    }
    if (photo.damaged) outcome.damaged.push_back(path);
    return true;
}

// Copies a finished package into its twin a piece at a time: with hundreds of photos it is
// hundreds of megabytes. A stop leaves the copy unfinished, for its owner to remove.
bool CopyInPieces(const std::string& source, ReplacementFile& copy, const std::string& copyPath,
                  const std::stop_token& stop, PackageOutcome& outcome) {
    RegularFile input(source);
    if (!input.IsOpen()) {
        outcome.error = "cannot read " + source + ": " + std::strerror(input.Error());
        return false;
    }
    std::string piece(kCopyPieceBytes, '\0');
    for (;;) {
        // Asked before each piece, so a stop takes effect within one piece's read and write.
        if (stop.stop_requested()) {
            outcome.stopped = true;
            return false;
        }
        const ssize_t got = ::read(input.Descriptor(), piece.data(), piece.size());
        // A read interrupted by a signal is retried rather than reported.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            outcome.error = "cannot read " + source + ": " + std::strerror(errno);
            return false;
        }
        // A read of zero bytes is end of file: the whole source has been copied.
        if (got == 0) return true;
        if (!copy.Write(std::string_view(piece.data(), static_cast<std::size_t>(got)))) {
            outcome.error = "cannot write " + copyPath + ": " + std::strerror(errno);
            return false;
        }
    }
}

struct PlayerFile {
    ReplacementFile file;
    std::string path;
};

// The player with the photos (and the marker) added, complete under its temporary name.
bool BuildPlayer(const PackageRequest& request, const StringList& images, PlayerFile& player,
                 PackageOutcome& outcome) {
    std::optional<std::string> stub;
    // The stub is looked up with the same id for both arguments; with no lookup function or no
    // result, the build ends with an error before any file is made.
    if (request.program) stub = request.program(kPackagePlayerId, kPackagePlayerId);
    if (!stub) {
        outcome.error = "the player program is not part of this build";
        return false;
    }
    if (!player.file.Create(player.path, kNewProgramMode, outcome.error, WithExecuteBits)) return false;
    if (!player.file.Write(*stub)) {
        outcome.error = "cannot write " + player.path + ": " + std::strerror(errno);
        return false;
    }
    // The stub is complete and its descriptor closed before the resource update works on the
    // temporary path.
    player.file.CloseDescriptor();

    ResourceUpdate update;
    bool added = update.Begin(player.file.TemporaryPath(), player.path);
    if (added && request.kind == PackageKind::SlideShow) {
        added = update.Add(kSlideShowMarkerId, kSlideShowMarkerId, kLanguage, kSlideShowMarker);
    }
    // Ids run 500, 501, ... over photos that go in; skipped files take no id, so the ids stay
    // consecutive.
    std::uint16_t id = kFirstPackageImageId;
    for (std::size_t index = 0; added && index < images.size(); ++index) {
        if (request.stop.stop_requested()) {
            outcome.stopped = true;
            return false;
        }
        // Counts every file taken in hand, skipped or not, so a stop can report how far the list
        // got.
        ++outcome.examined;
        const PackagePhoto photo = PreparePackagePhoto(images[index]);
        if (!NoteOutcome(images[index], photo, outcome)) continue;
        // Refused before 65535 is used: ids 500 through 65534 hold at most 65035 photos.
        if (id == UINT16_MAX) {
            outcome.error = "too many photos for one package";
            return false;
        }
        added = update.Add(id, id, kLanguage, photo.jpeg);
        ++id;
        ++outcome.photos;
        // Only photos that went in report progress, with their list index, so the count done jumps
        // over skipped files.
        if (added && request.progress) request.progress(index, images.size());
    }
    // A stop after the last photo still prevents the commit.
    if (request.stop.stop_requested()) {
        outcome.stopped = true;
        return false;
    }
    // A failed Add ends the loop with added false; that case and a failed Commit both report the
    // update's own error text.
    if (!added || !update.Commit()) {
        outcome.error = update.Error();
        return false;
    }
    return true;
}

PackageOutcome BuildPlayerPackage(const PackageRequest& request, const std::string& base) {
    PackageOutcome outcome;
    const StringList images = PackageImageList(request.outputFolder);
    // Set before any work, so a stopped build can report examined of listed.
    outcome.listed = images.size();
    PlayerFile player;
    // A screen saver is built as .scr and a slide show as .exe, for example
    // "slideShow_03-07-2006.exe".
    player.path = JoinPath(request.outputFolder, base, request.kind == PackageKind::SlideShow ? "exe" : "scr");
    if (!BuildPlayer(request, images, player, outcome)) return outcome;

    // The self-installing copy is the finished screen saver byte for byte.
    ReplacementFile copy;
    const std::string copyPath = JoinPath(request.outputFolder, base, "exe");
    // The copy is read from the player's temporary file before either file is renamed, so a failed
    // copy leaves neither in place.
    if (request.kind == PackageKind::ScreenSaver &&
        (!copy.Create(copyPath, kNewProgramMode, outcome.error, WithExecuteBits) ||
         !CopyInPieces(player.file.TemporaryPath(), copy, copyPath, request.stop, outcome))) {
        return outcome;
    }
    // The last moment a stop leaves nothing behind; the renames are not stopped halfway.
    if (request.stop.stop_requested()) {
        outcome.stopped = true;
        return outcome;
    }
    if (!player.file.Replace(outcome.error)) return outcome;
    outcome.created.push_back(player.path);
    if (request.kind == PackageKind::ScreenSaver) {
        if (!copy.Replace(outcome.error)) return outcome;
        outcome.created.push_back(copyPath);
    }
    outcome.ok = true;
    return outcome;
}

PackageOutcome BuildZipPackage(const PackageRequest& request, const std::string& base) {
    PackageOutcome outcome;
    ZipRequest zip;
    zip.archive = JoinPath(request.outputFolder, base, "zip");
    zip.folder = request.outputFolder;
    // The archive writer shares the request's stop token, so a stop can land within one file's
    // copy.
    zip.stop = request.stop;
    const StringList files = PackageImageList(request.outputFolder);
    outcome.listed = files.size();
    for (const std::string& path : files) {
        // Stored whatever it holds; the rule only tells which files to name.
        const PublishedFileCheck check = CheckPublishedFile(path, PublishedUse::Package);
        // A file the check refuses is still named for the archive, and is recorded with its
        // reason.
        if (!check.taken) outcome.storedWithoutPicture.push_back({path, check.reason});
        zip.names.push_back(FileNameOf(path));
    }
    // Captures outcome and request by reference, which holds because CreateZipArchive runs before
    // this function returns.
    zip.progress = [&](std::size_t stored, std::size_t count) {
        outcome.examined = stored;
        // The count stored starts at 1, so stored - 1 is the file's index; the worker adds 1 back
        // and posts 3 of 10 after the third file.
        if (request.progress) request.progress(stored - 1, count);
    };
    const ZipOutcome written = CreateZipArchive(zip);
    if (!written.ok) {
        // A stopped or failed archive passes its flag and error through, and ok stays false.
        outcome.stopped = written.stopped;
        outcome.error = written.error;
        return outcome;
    }
    outcome.ok = true;
    // Every listed name was handed to the archive, so the file count is the number of names.
    outcome.photos = zip.names.size();
    outcome.created.push_back(written.archive);
    return outcome;
}

const char* PackageName(PackageKind kind) {
    switch (kind) {
    case PackageKind::ScreenSaver: return "screen saver";
    case PackageKind::SlideShow: return "slide show";
    // Zip leaves the switch, so Zip and any value outside the enum are named "ZIP file".
    case PackageKind::Zip: break;
    }
    return "ZIP file";
}

}  // namespace

StringList PackageImageList(const std::string& outputFolder) {
    FolderScanner scanner;
    std::string root = outputFolder;
    scanner.SetRoot(root, false);
    StringList files;
    scanner.CollectFiles(files, kPackageExtensions, false, true);
    return files;
}

std::string PackageDate(std::time_t now) {
    std::tm local{};
    // localtime_r uses no shared static buffer, which matters on a worker thread; "%m-%d-%Y" takes
    // 10 characters of the 32.
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%m-%d-%Y", &local);
    return text;
}

std::string PackageBaseName(PackageKind kind, const std::string& date) {
    switch (kind) {
    case PackageKind::ScreenSaver: return "saver_" + date;
    case PackageKind::SlideShow: return "slideShow_" + date;
    case PackageKind::Zip: break;
    }
    return "images_" + date;
}

PackagePhoto PreparePackagePhoto(const std::string& path, const PlayerPhotoLimits& limits) {
    // The publishing check reads the bytes and names the format; the file's extension plays no
    // part.
    const PublishedFileCheck check = CheckPublishedFile(path, PublishedUse::Package);
    if (!check.taken) return Skipped(check.reason);
    // Both branches pass through FitForPlayer, which returns skipped photos unchanged.
    if (check.format == ImageFormat::Jpeg) return FitForPlayer(CheckedJpeg(path), limits);
    return FitForPlayer(ConvertedToJpeg(path, check.format), limits);
}

// For example, with count 10: index 0 gives "Package Photos (10) ." and clears the dots; indexes 1
// to 7 grow them again to seven; index 8 shows eight dots and clears them.
std::string PackageCaption::Next(std::size_t index, std::size_t count) {
    dots_ += '.';
    std::string caption = std::string(kPackageDoneCaption) + " (" + std::to_string(count - index) + ") " + dots_;
    if (index % 8 == 0) dots_.clear();
    return caption;
}

PackageOutcome BuildPackage(const PackageRequest& request) {
    // Falls back on today's date only for callers that left the date empty; the worker fills it
    // beforehand.
    const std::string date = request.date.empty() ? PackageDate(std::time(nullptr)) : request.date;
    const std::string base = PackageBaseName(request.kind, date);
    if (request.kind == PackageKind::Zip) return BuildZipPackage(request, base);
    return BuildPlayerPackage(request, base);
}

std::string PackageCreatedMessage(PackageKind kind, const std::string& outputFolder, const std::string& date,
                                  const PackageOutcome& outcome) {
    const std::string base = PackageBaseName(kind, date);
    // The number of files created decides the verb: one file "has", two "have".
    const std::size_t created = outcome.created.size();
    const std::string createdSentence = CountText(static_cast<std::int64_t>(created), "file", "files") +
                                        (created == 1 ? " has" : " have") + " been created in the output directory (" +
                                        outputFolder + ")\n\n";
    const auto photos = static_cast<std::int64_t>(outcome.photos);
    std::string text;
    switch (kind) {
    case PackageKind::ScreenSaver:
        text = createdSentence + "  1) The screen-saver file \"" + base + ".scr\"\n"
               "  2) The self-installing screen-saver file \"" + base + ".exe\"\n\n"
               "Both are programs for this Linux system: start the second one to install the screen saver.\n\n"
               "The screen saver holds " + (photos == 0 ? "no photos" : CountText(photos, "photo", "photos")) + ".";
        break;
    case PackageKind::SlideShow:
        text = createdSentence + "  1) The slide-show file \"" + base + ".exe\"\n\n"
               "It is a program for this Linux system: start it to show the photos.\n\n"
               "The slide show holds " + (photos == 0 ? "no photos" : CountText(photos, "photo", "photos")) + ".";
        break;
    case PackageKind::Zip:
        text = "The file \"" + base + "\" is in the output directory " + outputFolder + "\n\nThe archive holds " +
               (photos == 0 ? "no files" : CountText(photos, "file", "files")) + ".";
        break;
    }
    // Left-out files are split by cause: those too large to show are listed by name only, and the
    // rest with the reason each was refused.
    std::vector<LeftOutPhoto> unreadable;
    StringList tooLarge;
    for (const LeftOutPhoto& photo : outcome.leftOut) {
        if (photo.tooLargeToShow) {
            tooLarge.push_back(photo.path);
        } else {
            unreadable.push_back(photo);
        }
    }
    // Each list names at most kPackageNamesShown files.
    if (!unreadable.empty()) text += "\n\nLeft out, no picture could be read:" + FileReasonLines(unreadable, kPackageNamesShown);
    if (!tooLarge.empty()) {
        text += "\n\nLeft out, too large for the player to show:" + FileNameLines(tooLarge, kPackageNamesShown);
    }
    if (!outcome.damaged.empty()) {
        text += "\n\nDamaged, shown as far as it could be read:" + FileNameLines(outcome.damaged, kPackageNamesShown);
    }
    if (!outcome.storedWithoutPicture.empty()) {
        text += "\n\nStored as they are, though no picture was found in them:" +
                FileReasonLines(outcome.storedWithoutPicture, kPackageNamesShown);
    }
    return text + "\n\nWould you like to open this directory?";
}

std::string PackageNotCreatedMessage(PackageKind kind, const PackageOutcome& outcome) {
    const std::string name = PackageName(kind);
    // A failure shows the stored error. A stop instead reports examined of listed, for example
    // stopped after 12 of its 40 listed files, and that nothing was written.
    if (!outcome.stopped) return "The " + name + " could not be created:\n" + outcome.error;
    return "The " + name + " was stopped after " + std::to_string(outcome.examined) + " of its " +
           CountText(static_cast<std::int64_t>(outcome.listed), "file", "files") +
           ".\n\nIt was not created: nothing was written to the output directory.";
}

}  // namespace kelvara
