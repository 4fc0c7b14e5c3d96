// Plain constants the settings form, the Dialog-mode window, the watermark dialog and
// publishing share: the registry key and value names of the settings, the sub-folder names of
// a run and the product's address.
#pragma once

#include "platform/Text.h"

namespace kelvara {

// ---- Folders ----------------------------------------------------------------------------

// The sub-folders of the input folder that "autoset" points the output and thumbnail
// folders at, and the high-resolution folder the FTP upload sends.
inline constexpr char g_outFolderName[] = "out";
inline constexpr char g_thumbsFolderName[] = "thumbs";
inline constexpr char g_hiresFolderName[] = "hires";

// ---- Product ----------------------------------------------------------------------------

// The project's page, linked from the test-sample page and the About box. A reserved
// example address: the program names no real vendor's site.
inline constexpr char kProductSiteAddress[] = "https://kelvara.example/";
inline constexpr char kProductSiteText[] = "Kelvara by Norvale";

// ---- Registry -----------------------------------------------------------------------------

inline constexpr char kSettingsKeyPath[] = "Software\\Norvale\\Kelvara";
inline constexpr char kFtpSettingsKeyName[] = "uploadFtp";
inline constexpr char kFtpSettingsKeyPath[] = "Software\\Norvale\\Kelvara\\uploadFtp";

// Values of the settings key. Stored names never change: earlier runs' settings are read by
// them.
inline constexpr char kRegInputDirectory[] = "inputdirectory";
inline constexpr char kRegOutputDirectory[] = "outputdirectory";
inline constexpr char kRegThumbDirectory[] = "thumbdirectory";
inline constexpr char kRegHirezDirectory[] = "hirezdirectory";
inline constexpr char kRegThumbType[] = "thumbtype";
inline constexpr char kRegFx[] = "fx";
inline constexpr char kRegPercent[] = "percent";
inline constexpr char kRegThumbSize[] = "thumbsize";
inline constexpr char kRegQuality[] = "quality";
inline constexpr char kRegFast[] = "fast";
inline constexpr char kRegUseHirez[] = "useHirez";
inline constexpr char kRegAutoset[] = "autoset";
inline constexpr char kRegAction[] = "action";
inline constexpr char kRegHeight[] = "height";
inline constexpr char kRegHeightWidth[] = "heightWidth";
inline constexpr char kRegMode[] = "mode";
inline constexpr char kRegUseWatermark[] = "useWatermark";
inline constexpr char kRegRename[] = "rename";
inline constexpr char kRegUseRename[] = "useRename";
inline constexpr char kRegWatermarkText[] = "watermarkText";
inline constexpr char kRegWatermarkImg[] = "watermarkImg";
inline constexpr char kRegWatermarkOpacity[] = "watermarkOpacity";
inline constexpr char kRegWatermarkX[] = "watermarkX";
inline constexpr char kRegWatermarkY[] = "watermarkY";
inline constexpr char kRegWatermarkFontColor[] = "watermarkFontColor";
inline constexpr char kRegWatermarkTransColor[] = "watermarkTransColor";
inline constexpr char kRegWatermarkFont[] = "watermarkFont";
inline constexpr char kRegWatermarkAction[] = "watermarkAction";

// Values of the "uploadFtp" sub-key.
inline constexpr char kRegFtpUser[] = "u";
inline constexpr char kRegFtpPassword[] = "p";  // enciphered, never plain text
inline constexpr char kRegFtpSite[] = "s";
inline constexpr char kRegUploadWebPhotos[] = "uploadWebPhotos";
inline constexpr char kRegUploadThumbs[] = "uploadThumbs";
inline constexpr char kRegUploadHires[] = "uploadHires";
inline constexpr char kRegUploadWebPhotosFolder[] = "uploadWebPhotosFolder";
inline constexpr char kRegUploadThumbsFolder[] = "uploadThumbsFolder";
inline constexpr char kRegUploadHiresFolder[] = "uploadHiresFolder";
inline constexpr char kRegUploadFolder[] = "uploadFolder";
inline constexpr char kRegSiteFolder[] = "siteFolder";
inline constexpr char kRegUploadWebsite[] = "uploadWebsite";

}  // namespace kelvara
