// The batch settings of both user interfaces and how they move between plain structs and the
// registry. The Explorer-mode form and the Dialog-mode window each keep their own copy
// (LumoFormSettings, LumoDlgSettings); the watermark settings are one shared copy, held by the
// watermark dialog (WatermarkDialogSettings). The registry is the hand-over between the two
// interfaces: the side that is left saves, the side that is shown loads.
//
// Stored forms are those of utilities/RegistryValues.h (integers "%d", decimals "%g" in the C
// locale, booleans "true"/"false", the font as its 60-byte layout); earlier runs' settings are
// read by them. The FTP password is stored enciphered (forms/PasswordCipher.h), never as
// plain text: one typed into the FTP site moves into it on saving and on loading
// (MoveSitePassword), so the stored site never holds it.
#pragma once

#include <string>

#include "engine/EffectNumber.h"
#include "engine/JobRecord.h"
#include "platform/RegistryStore.h"
#include "platform/WinTypes.h"

namespace kelvara {

// The watermark text a run gets when none is stored.
inline constexpr char kDefaultWatermarkText[] = "<c> norvale llc <year>";

// The watermark settings of both interfaces, as the watermark dialog holds them.
struct WatermarkDialogSettings {
    std::string imagePath;
    int opacity = 100;  // percent
    WatermarkKind kind = WatermarkKind::Image;
    std::string text;     // with the watermark tags
    int horizontal = 0;   // 0 left, 1 centre, 2 right
    int vertical = 0;     // 0 top, 1 centre, 2 bottom
    COLORREF transColor = MakeColorRef(255, 0, 255);  // the image's transparent key colour
    COLORREF fontColor = MakeColorRef(255, 255, 255);
    LOGFONT logFont{};  // the font in use; all zero until one is chosen or loaded
    std::string faceName = "Arial";

    bool operator==(const WatermarkDialogSettings& other) const;
};

// The FTP upload's values, kept by the form in the "uploadFtp" sub-key.
struct FtpUploadSettings {
    std::string user;
    std::string password;  // plain here; enciphered in the registry
    std::string site;      // stored without a password (utilities/FtpSiteAddress.h)
    bool uploadWebPhotos = false;
    bool uploadThumbs = false;
    bool uploadHires = false;
    std::string uploadWebPhotosFolder;
    std::string uploadThumbsFolder;
    std::string uploadHiresFolder;
    std::string uploadFolder;
    std::string siteFolder;  // the local website folder last chosen
    bool uploadWebsite = false;

    bool operator==(const FtpUploadSettings&) const = default;
};

// The values both interfaces keep, with their starting values.
struct BatchSettings {
    std::string inputDirectory;
    std::string outputDirectory;
    std::string thumbDirectory;
    // The text of the interface's type list; one containing "Bitmap" means .bmp thumbnails.
    std::string thumbType = "JPEG";
    EffectNumber fx = EffectNumber::None;
    double percent = 50.0;
    int thumbSize = 100;
    int quality = 100;
    bool fast = false;
    bool autoset = true;  // the output and thumbnail folders follow the input folder
    ResizeAction action = ResizeAction::Percent;
    int height = 250;
    int heightWidth = 250;  // the shorter side's length
    bool useWatermark = false;

    bool operator==(const BatchSettings&) const = default;
};

// The Explorer-mode form's settings.
struct LumoFormSettings : BatchSettings {
    std::string hirezDirectory;  // kept only
    bool useHirez = false;       // kept only
    std::string rename;          // base of renamed outputs
    bool useRename = false;
    FtpUploadSettings ftp;

    bool operator==(const LumoFormSettings&) const = default;
};

// The Dialog-mode window's settings.
struct LumoDlgSettings : BatchSettings {
    int mode = 0;  // always stored as 0; nothing reads it

    bool operator==(const LumoDlgSettings&) const = default;
};

// Saving writes the interface's values (the form: the main key and "uploadFtp"; the window:
// the main key with "mode") as one write of the store, so a failure leaves the stored set as
// it was. False when nothing could be stored; the interfaces report no registry failure.
bool SaveFormSettings(RegistryStore& store, const LumoFormSettings& settings,
                      const WatermarkDialogSettings& watermark);
bool SaveDialogSettings(RegistryStore& store, const LumoDlgSettings& settings,
                        const WatermarkDialogSettings& watermark);

// Loading reads the interface's values and applies the fallbacks for missing or unusable
// ones. When the settings key does not exist (a first run) the given settings are saved first
// and read back; when it still cannot be opened nothing changes. A missing value reads as "",
// 0 or false before the fallbacks; a font value that is not exactly 60 bytes is ignored.
// A quality of 0 (missing) becomes 100, any other is taken as a run writes it (1..100).
// The form also takes the face name of the loaded font into the watermark's faceName.
void LoadFormSettings(RegistryStore& store, LumoFormSettings& settings, WatermarkDialogSettings& watermark);
// As the form's, without the FTP values, the shorter-side fallback and the face name.
void LoadDialogSettings(RegistryStore& store, LumoDlgSettings& settings, WatermarkDialogSettings& watermark);

}  // namespace kelvara
