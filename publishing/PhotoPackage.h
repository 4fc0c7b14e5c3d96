// Photo packages of an output folder: a screen saver (the player as "saver_<date>.scr" and the
// same file as "saver_<date>.exe", the copy that installs itself), a slide-show program
// ("slideShow_<date>.exe") and a ZIP archive ("images_<date>.zip").
//
// A player package is the player program this program carries (resource 2000) with the photos
// added as resources 500, 501, ... and, for the slide show, the marker 333 "slideshow". Photos
// that are not JPEG files are encoded to JPEG in memory; nothing is written anywhere but the
// package files. Each package is built beside its path and renamed there only when complete,
// so a failure or a stop leaves no package, or the earlier one of that name untouched, and no
// temporary file. No window code: the dialog runs it on a worker (PackageWorker.h).
//
// A file's bytes decide what it is, never its name (PublishedFile.h, the rule the website
// follows too): a PNG named ".jpg" is converted as any PNG, a JPEG named ".png" goes in as the
// JPEG it is. A player package leaves out, and names with the reason, what no decoder of the
// program reads (empty, no picture, cut before its picture, the decoder's own words); one
// decoded only in part goes in and is named as damaged. It holds only photos its player shows
// (PlayerPhotoRule.h): a JPEG stored in several scans that the player would refuse for the
// memory they take goes in rewritten in one scan, without loss; one the player would refuse
// anyway (too many pixels) is left out and named. The archive stores every listed file as it
// is, without decoding any: it is the user's copy of the output folder, and no player reads
// it; a file in which no picture is found is stored and named.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "publishing/PublishedFile.h"
#include "publishing/container/PlayerPhotoRule.h"
#include "publishing/ResourceFiles.h"

namespace kelvara {

enum class PackageKind { Zip, ScreenSaver, SlideShow };

// Resource ids of the player program and of what a package adds to it.
inline constexpr std::uint16_t kPackagePlayerId = 2000;
inline constexpr std::uint16_t kSlideShowMarkerId = 333;
inline constexpr std::uint16_t kFirstPackageImageId = 500;
inline constexpr const char* kSlideShowMarker = "slideshow";

// The files a package takes: those directly in the folder whose names match
// "jpg,bmp,png,gif,jpeg,dib", as full paths in the folder scanner's order.
StringList PackageImageList(const std::string& outputFolder);

// The local date of `now` as "03-07-2006" (month, day, year).
std::string PackageDate(std::time_t now);

// The base name of a package of that date: "saver_", "slideShow_" or "images_" + date.
std::string PackageBaseName(PackageKind kind, const std::string& date);

// How one listed file goes into a package.
enum class PhotoAction { Embed, Skip };
struct PackagePhoto {
    PhotoAction action = PhotoAction::Skip;
    std::string jpeg;      // the JPEG bytes to embed (player packages only)
    bool damaged = false;  // decoded only in part: the file is cut short or corrupt
    std::string reason;    // why the file was skipped
    bool tooLargeToShow = false;  // skipped though it decodes: the player would refuse it
};

// A listed file for a player package: skipped, with the reason, when the publishing rule
// refuses it or it does not decode as the format its bytes name. A JPEG file is embedded as
// it is (checked by a decode at 1/8 scale); any other picture is encoded as JPEG (a
// colour-paletted image first made 24-bit, a grey one stays grey). A damaged file goes in as
// it decoded, marked so. The JPEG then passes the player's rule under `limits`: one refused
// for its scans only is rewritten in one scan, one refused otherwise (or that cannot be
// rewritten) is skipped as too large to show.
PackagePhoto PreparePackagePhoto(const std::string& path, const PlayerPhotoLimits& limits = {});

struct PackageRequest {
    PackageKind kind = PackageKind::Zip;
    std::string outputFolder;
    std::string date;           // PackageDate of today when empty
    ProgramResources program;   // where the player is found (LoadResourceData in the program)
    // Called after each photo that went in (each file stored, for the archive), with its
    // index in the list and the list's size.
    std::function<void(std::size_t index, std::size_t count)> progress;
    // Asked between photos (and within a file's copy into the archive); a stopped build
    // writes nothing.
    std::stop_token stop;
};

struct PackageOutcome {
    bool ok = false;
    bool stopped = false;    // ended by a stop request: nothing was created
    StringList created;      // full paths of the package files, on success
    std::size_t listed = 0;  // files listed for the package
    std::size_t examined = 0;  // of those, the files taken in hand (all, unless stopped)
    std::size_t photos = 0;  // photos in the package (files in the archive)
    std::vector<LeftOutPhoto> leftOut;  // listed files that did not go in, in list order
    StringList damaged;      // listed files that went in though they decoded only in part
    // Archive only: files stored as they are, though no picture was found in them.
    std::vector<LeftOutPhoto> storedWithoutPicture;
    std::string error;       // why the package was not made
};

PackageOutcome BuildPackage(const PackageRequest& request);

// The progress caption while photos go in: "Package Photos (<files left>) " and a row of
// dots that grows by one a photo and starts again after the photos at index 0, 8, 16, ...
class PackageCaption {
public:
    std::string Next(std::size_t index, std::size_t count);

private:
    std::string dots_;
};
inline constexpr const char* kPackageDoneCaption = "Package Photos";

// Files named in the closing message before the rest are only counted ("and 3 more").
inline constexpr std::size_t kPackageNamesShown = 20;

// The closing message of a package that was made, as plain text: the files created, how many
// photos it holds, the files left out (with the reason) and the damaged ones by name, and the
// question whether to open the output folder.
std::string PackageCreatedMessage(PackageKind kind, const std::string& outputFolder, const std::string& date,
                                  const PackageOutcome& outcome);
// The closing message of a package that was not made: stopped (how far it had come, and that
// nothing was written) or failed (the reason).
std::string PackageNotCreatedMessage(PackageKind kind, const PackageOutcome& outcome);

}  // namespace kelvara
