#include "forms/SettingsPersistence.h"

#include <cstring>
#include <optional>

#include "forms/FormGlobals.h"
#include "forms/PasswordCipher.h"
#include "utilities/FtpSiteAddress.h"
#include "utilities/RegistryValues.h"

namespace kelvara {
namespace {

enum class Interface { Form, Dialog };

// Writes each value in its stored form. With ValueReader it walks the same value lists below,
// so every value is read back under the name and in the form it was written.
class ValueWriter {
public:
    explicit ValueWriter(const RegistryKey& key) : key_(key) {}
    void Text(const char* name, const std::string& value) { WriteRegString(key_, name, value); }
    // Integers, enumerations and COLORREFs, as "%d".
    template <typename Number>
    void Integer(const char* name, const Number& value) {
        WriteRegInt(key_, name, static_cast<std::int32_t>(value));
    }
    void Decimal(const char* name, const double& value) { WriteRegDouble(key_, name, value); }
    void Flag(const char* name, const bool& value) { WriteRegBool(key_, name, value); }
    void Font(const char* name, const LOGFONT& font) { WriteRegFont(key_, name, font); }
    void Password(const char* name, const std::string& value) {
        WriteRegString(key_, name, EncipherString(value, kPasswordCipherKey));
    }

private:
    const RegistryKey& key_;
};

// A missing value reads as "", 0 or false; a font value of another size than 60 bytes keeps
// the font as it was.
class ValueReader {
public:
    explicit ValueReader(const RegistryKey& key) : key_(key) {}
    void Text(const char* name, std::string& value) { value = ReadRegString(key_, name); }
    template <typename Number>
    void Integer(const char* name, Number& value) {
        value = static_cast<Number>(ReadRegInt(key_, name));
    }
    void Decimal(const char* name, double& value) { value = ReadRegDouble(key_, name); }
    void Flag(const char* name, bool& value) { value = ReadRegBool(key_, name); }
    void Font(const char* name, LOGFONT& font) { ReadRegFont(key_, name, font); }
    void Password(const char* name, std::string& value) {
        value = DecipherString(ReadRegString(key_, name), kPasswordCipherKey);
    }

private:
    const RegistryKey& key_;
};

// The value lists. `Settings` is const when writing.
template <typename Transfer, typename Settings>
void TransferBatchSettings(Transfer& transfer, Settings& settings) {
    transfer.Text(kRegInputDirectory, settings.inputDirectory);
    transfer.Text(kRegOutputDirectory, settings.outputDirectory);
    transfer.Text(kRegThumbDirectory, settings.thumbDirectory);
    transfer.Text(kRegThumbType, settings.thumbType);
    transfer.Integer(kRegFx, settings.fx);
    transfer.Decimal(kRegPercent, settings.percent);
    transfer.Integer(kRegThumbSize, settings.thumbSize);
    transfer.Integer(kRegQuality, settings.quality);
    transfer.Flag(kRegFast, settings.fast);
    transfer.Flag(kRegAutoset, settings.autoset);
    transfer.Integer(kRegAction, settings.action);
    transfer.Integer(kRegHeight, settings.height);
    transfer.Integer(kRegHeightWidth, settings.heightWidth);
    transfer.Flag(kRegUseWatermark, settings.useWatermark);
}

template <typename Transfer, typename Watermark>
void TransferWatermarkSettings(Transfer& transfer, Watermark& watermark) {
    transfer.Text(kRegWatermarkText, watermark.text);
    transfer.Text(kRegWatermarkImg, watermark.imagePath);
    transfer.Integer(kRegWatermarkOpacity, watermark.opacity);
    transfer.Integer(kRegWatermarkX, watermark.horizontal);
    transfer.Integer(kRegWatermarkY, watermark.vertical);
    transfer.Integer(kRegWatermarkFontColor, watermark.fontColor);
    transfer.Integer(kRegWatermarkTransColor, watermark.transColor);
    transfer.Font(kRegWatermarkFont, watermark.logFont);
    transfer.Integer(kRegWatermarkAction, watermark.kind);
}

template <typename Transfer, typename Settings>
void TransferFormOnlySettings(Transfer& transfer, Settings& settings) {
    transfer.Text(kRegHirezDirectory, settings.hirezDirectory);
    transfer.Flag(kRegUseHirez, settings.useHirez);
    transfer.Text(kRegRename, settings.rename);
    transfer.Flag(kRegUseRename, settings.useRename);
}

template <typename Transfer, typename Ftp>
void TransferFtpSettings(Transfer& transfer, Ftp& ftp) {
    transfer.Text(kRegFtpUser, ftp.user);
    transfer.Password(kRegFtpPassword, ftp.password);
    transfer.Text(kRegFtpSite, ftp.site);
    transfer.Flag(kRegUploadWebPhotos, ftp.uploadWebPhotos);
    transfer.Flag(kRegUploadThumbs, ftp.uploadThumbs);
    transfer.Flag(kRegUploadHires, ftp.uploadHires);
    transfer.Text(kRegUploadWebPhotosFolder, ftp.uploadWebPhotosFolder);
    transfer.Text(kRegUploadThumbsFolder, ftp.uploadThumbsFolder);
    transfer.Text(kRegUploadHiresFolder, ftp.uploadHiresFolder);
    transfer.Text(kRegUploadFolder, ftp.uploadFolder);
    transfer.Text(kRegSiteFolder, ftp.siteFolder);
    transfer.Flag(kRegUploadWebsite, ftp.uploadWebsite);
}

void DefaultIfEmpty(std::string& text, const char* fallback) {
    if (text.empty()) text = fallback;
}

// Without a site nothing was set up yet, so the remote folders get their usual names.
void ApplyFtpFolderDefaults(FtpUploadSettings& ftp) {
    if (!ftp.site.empty()) return;
    DefaultIfEmpty(ftp.uploadFolder, "upload");
    DefaultIfEmpty(ftp.uploadWebPhotosFolder, "images");
    DefaultIfEmpty(ftp.uploadThumbsFolder, g_thumbsFolderName);
    DefaultIfEmpty(ftp.uploadHiresFolder, g_hiresFolderName);
}

// The fallbacks after loading, in their order; only the form replaces a shorter side of 0.
void ApplyLoadRules(BatchSettings& settings, WatermarkDialogSettings& watermark, Interface who) {
    DefaultIfEmpty(watermark.text, kDefaultWatermarkText);
    if (watermark.imagePath.empty()) watermark.kind = WatermarkKind::Text;
    if (static_cast<int>(settings.action) < 0) settings.action = ResizeAction::Percent;
    if (settings.height <= 0) settings.height = 250;
    if (settings.percent == 0.0) settings.percent = 50.0;  // exactly zero only: -5 stays
    if (settings.thumbSize == 0) settings.thumbSize = 100;
    if (settings.quality == 0) settings.quality = 100;  // missing
    // An older set may hold any number; the windows show the quality a run would write.
    settings.quality = UsedJpegQuality(settings.quality);
    if (who == Interface::Form && settings.heightWidth <= 0) settings.heightWidth = 250;
}

// Opens the settings key; on a first run saves first, so the key holds the starting values.
template <typename Save>
std::optional<RegistryKey> OpenSettingsKey(RegistryStore& store, Save save, bool& firstRun) {
    std::optional<RegistryKey> key = store.OpenKey(kSettingsKeyPath);
    firstRun = !key.has_value();
    if (firstRun) {
        save();
        key = store.OpenKey(kSettingsKeyPath);
    }
    return key;
}

}  // namespace

bool WatermarkDialogSettings::operator==(const WatermarkDialogSettings& other) const {
    return imagePath == other.imagePath && opacity == other.opacity && kind == other.kind && text == other.text &&
           horizontal == other.horizontal && vertical == other.vertical && transColor == other.transColor &&
           fontColor == other.fontColor && std::memcmp(&logFont, &other.logFont, sizeof logFont) == 0 &&
           faceName == other.faceName;
}

bool SaveFormSettings(RegistryStore& store, const LumoFormSettings& settings,
                      const WatermarkDialogSettings& watermark) {
    RegistryBatch batch(store);
    const std::optional<RegistryKey> key = store.CreateKey(kSettingsKeyPath);
    const std::optional<RegistryKey> ftpKey = store.CreateKey(kFtpSettingsKeyPath);
    if (!key || !ftpKey) return false;
    ValueWriter writer(*key);
    TransferBatchSettings(writer, settings);
    TransferFormOnlySettings(writer, settings);
    TransferWatermarkSettings(writer, watermark);
    // A password typed into the site goes with the enciphered one, never into the stored site.
    FtpUploadSettings ftp = settings.ftp;
    MoveSitePassword(ftp.site, ftp.password);
    ValueWriter ftpWriter(*ftpKey);
    TransferFtpSettings(ftpWriter, ftp);
    return batch.Commit();
}

bool SaveDialogSettings(RegistryStore& store, const LumoDlgSettings& settings,
                        const WatermarkDialogSettings& watermark) {
    RegistryBatch batch(store);
    const std::optional<RegistryKey> key = store.CreateKey(kSettingsKeyPath);
    if (!key) return false;
    ValueWriter writer(*key);
    TransferBatchSettings(writer, settings);
    writer.Integer(kRegMode, settings.mode);
    TransferWatermarkSettings(writer, watermark);
    return batch.Commit();
}

void LoadFormSettings(RegistryStore& store, LumoFormSettings& settings, WatermarkDialogSettings& watermark) {
    bool firstRun = false;
    const std::optional<RegistryKey> key =
        OpenSettingsKey(store, [&] { SaveFormSettings(store, settings, watermark); }, firstRun);
    if (!key) return;

    ValueReader reader(*key);
    TransferBatchSettings(reader, settings);
    TransferFormOnlySettings(reader, settings);
    TransferWatermarkSettings(reader, watermark);
    watermark.faceName.assign(watermark.logFont.lfFaceName,
                              strnlen(watermark.logFont.lfFaceName, sizeof watermark.logFont.lfFaceName));
    // A missing sub-key reads as empty texts and false switches.
    settings.ftp = FtpUploadSettings();
    if (const std::optional<RegistryKey> ftpKey = store.OpenKey(kFtpSettingsKeyPath)) {
        ValueReader ftpReader(*ftpKey);
        TransferFtpSettings(ftpReader, settings.ftp);
    }
    // An older file may hold a password in the site: it is used from the Password field, and
    // the next save stores it enciphered.
    MoveSitePassword(settings.ftp.site, settings.ftp.password);

    ApplyFtpFolderDefaults(settings.ftp);
    ApplyLoadRules(settings, watermark, Interface::Form);
    if (firstRun) {
        watermark.transColor = MakeColorRef(255, 0, 255);
        settings.autoset = true;
    }
}

void LoadDialogSettings(RegistryStore& store, LumoDlgSettings& settings, WatermarkDialogSettings& watermark) {
    bool firstRun = false;
    const std::optional<RegistryKey> key =
        OpenSettingsKey(store, [&] { SaveDialogSettings(store, settings, watermark); }, firstRun);
    if (!key) return;

    ValueReader reader(*key);
    TransferBatchSettings(reader, settings);
    TransferWatermarkSettings(reader, watermark);
    ApplyLoadRules(settings, watermark, Interface::Dialog);
    if (firstRun) settings.autoset = true;
}

}  // namespace kelvara
