#include "forms/SettingsPersistence.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

#include "forms/FormGlobals.h"
#include "forms/PasswordCipher.h"
#include "tests/support/CountingRegistryBackend.h"
#include "tests/support/TestSupport.h"
#include "utilities/RegistryValues.h"

namespace kelvara {
namespace {

using ValueList = std::vector<std::pair<const char*, std::string>>;

LOGFONT MakeFont(const char* face, std::int32_t height, std::int32_t weight) {
    LOGFONT font;
    font.lfHeight = height;
    font.lfWeight = weight;
    font.lfItalic = 1;
    font.lfCharSet = 1;
    std::strncpy(font.lfFaceName, face, sizeof font.lfFaceName - 1);
    return font;
}

std::string FontBytes(const LOGFONT& font) { return std::string(reinterpret_cast<const char*>(&font), sizeof font); }

// Every value set away from its starting value, so a value that is not saved or not loaded
// shows.
WatermarkDialogSettings ChangedWatermark() {
    WatermarkDialogSettings watermark;
    watermark.imagePath = "/photos/mark.png";
    watermark.opacity = 60;
    watermark.kind = WatermarkKind::Image;
    watermark.text = "<c> anna <year>";
    watermark.horizontal = 2;
    watermark.vertical = 1;
    watermark.transColor = MakeColorRef(0, 255, 0);
    watermark.fontColor = MakeColorRef(255, 0, 0);
    watermark.logFont = MakeFont("Verdana", -24, FW_BOLD);
    watermark.faceName = "Verdana";
    return watermark;
}

void ChangeBatchSettings(BatchSettings& settings) {
    settings.inputDirectory = "/photos/in";
    settings.outputDirectory = "/photos/in/out";
    settings.thumbDirectory = "/photos/in/thumbs";
    settings.fx = EffectNumber::Sepia;
    settings.percent = 12.3456789;
    settings.thumbSize = 120;
    settings.quality = 85;
    settings.fast = true;
    settings.autoset = false;
    settings.action = ResizeAction::Height;
    settings.height = 480;
    settings.heightWidth = 320;
    settings.useWatermark = true;
}

LumoFormSettings ChangedFormSettings() {
    LumoFormSettings settings;
    ChangeBatchSettings(settings);
    settings.thumbType = "Bitmap";
    settings.hirezDirectory = "/photos/hires";
    settings.useHirez = true;
    settings.rename = "trip";
    settings.useRename = true;
    settings.ftp = {"anna", "s3cret pass!", "ftp.example.org", true, true, false, "web", "small", "big",
                    "photos", "/photos/site", true};
    return settings;
}

LumoDlgSettings ChangedDialogSettings() {
    LumoDlgSettings settings;
    ChangeBatchSettings(settings);
    settings.thumbType = "Bitmap (.bmp)";
    return settings;
}

// The texts both interfaces store for the values of ChangeBatchSettings and ChangedWatermark.
ValueList SharedStoredTexts() {
    return {
        {kRegInputDirectory, "/photos/in"},
        {kRegOutputDirectory, "/photos/in/out"},
        {kRegThumbDirectory, "/photos/in/thumbs"},
        {kRegFx, "4"},
        {kRegPercent, "12.3457"},
        {kRegThumbSize, "120"},
        {kRegQuality, "85"},
        {kRegFast, "true"},
        {kRegAutoset, "false"},
        {kRegAction, "1"},
        {kRegHeight, "480"},
        {kRegHeightWidth, "320"},
        {kRegUseWatermark, "true"},
        {kRegWatermarkText, "<c> anna <year>"},
        {kRegWatermarkImg, "/photos/mark.png"},
        {kRegWatermarkOpacity, "60"},
        {kRegWatermarkX, "2"},
        {kRegWatermarkY, "1"},
        {kRegWatermarkFontColor, "255"},
        {kRegWatermarkTransColor, "65280"},
        {kRegWatermarkAction, "0"},
    };
}

void ExpectStoredTexts(const RegistryKey& key, const ValueList& expected) {
    for (const auto& [name, text] : expected) {
        const auto value = key.QueryValue(name);
        ASSERT_TRUE(value.has_value()) << name;
        EXPECT_EQ(value->type, RegistryType::String) << name;
        EXPECT_EQ(value->data, text) << name;
    }
}

std::size_t ValueCount(RegistryStore& store, const char* keyPath) {
    // Every value name this program stores, counted when present.
    const char* names[] = {kRegInputDirectory, kRegOutputDirectory, kRegThumbDirectory, kRegHirezDirectory,
                           kRegThumbType, kRegFx, kRegPercent, kRegThumbSize, kRegQuality, kRegFast, kRegUseHirez,
                           kRegAutoset, kRegAction, kRegHeight, kRegHeightWidth, kRegMode, kRegUseWatermark,
                           kRegRename, kRegUseRename, kRegWatermarkText, kRegWatermarkImg, kRegWatermarkOpacity,
                           kRegWatermarkX, kRegWatermarkY, kRegWatermarkFontColor, kRegWatermarkTransColor,
                           kRegWatermarkFont, kRegWatermarkAction};
    const auto key = store.OpenKey(keyPath);
    std::size_t count = 0;
    for (const char* name : names) count += key && key->QueryValue(name).has_value();
    return count;
}

TEST(SettingsPersistence, FormStoresEveryValueAsItsTextAndLoadsItBack) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    test::TempDir folder;
    const std::string path = folder / "registry";
    const LumoFormSettings saved = ChangedFormSettings();
    const WatermarkDialogSettings watermark = ChangedWatermark();
    ASSERT_TRUE(SaveFormSettings(*RegistryStore::CreateAtFile(path), saved, watermark));

    auto store = RegistryStore::CreateAtFile(path);
    const auto key = store->OpenKey(kSettingsKeyPath);
    ASSERT_TRUE(key.has_value());
    ValueList mainTexts = SharedStoredTexts();
    mainTexts.insert(mainTexts.end(), {{kRegThumbType, "Bitmap"},
                                       {kRegHirezDirectory, "/photos/hires"},
                                       {kRegUseHirez, "true"},
                                       {kRegRename, "trip"},
                                       {kRegUseRename, "true"}});
    ExpectStoredTexts(*key, mainTexts);
    EXPECT_EQ(key->QueryValue(kRegWatermarkFont), (RegistryValue{RegistryType::Binary, FontBytes(watermark.logFont)}));
    EXPECT_FALSE(key->QueryValue(kRegMode).has_value());  // the Dialog-mode window's only

    const auto ftpKey = store->OpenKey(kFtpSettingsKeyPath);
    ASSERT_TRUE(ftpKey.has_value());
    ExpectStoredTexts(*ftpKey, {{kRegFtpUser, "anna"},
                                {kRegFtpSite, "ftp.example.org"},
                                {kRegUploadWebPhotos, "true"},
                                {kRegUploadThumbs, "true"},
                                {kRegUploadHires, "false"},
                                {kRegUploadWebPhotosFolder, "web"},
                                {kRegUploadThumbsFolder, "small"},
                                {kRegUploadHiresFolder, "big"},
                                {kRegUploadFolder, "photos"},
                                {kRegSiteFolder, "/photos/site"},
                                {kRegUploadWebsite, "true"}});
    // The password is stored enciphered only: nowhere in the file as plain text.
    EXPECT_EQ(ftpKey->QueryValue(kRegFtpPassword)->data, EncipherString(saved.ftp.password, kPasswordCipherKey));
    EXPECT_EQ(test::ReadFile(path).find(saved.ftp.password), std::string::npos);

    LumoFormSettings loaded;
    WatermarkDialogSettings loadedWatermark;
    LoadFormSettings(*store, loaded, loadedWatermark);
    LumoFormSettings expected = saved;
    expected.percent = 12.3457;  // six significant digits are stored
    EXPECT_EQ(loaded, expected);
    EXPECT_EQ(loaded.ftp.password, saved.ftp.password);
    EXPECT_EQ(loadedWatermark, watermark);
}

TEST(SettingsPersistence, DialogStoresItsValuesAndModeButNoFormValues) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    auto store = RegistryStore::CreateInMemory();
    const LumoDlgSettings saved = ChangedDialogSettings();
    WatermarkDialogSettings watermark = ChangedWatermark();
    ASSERT_TRUE(SaveDialogSettings(*store, saved, watermark));

    const auto key = store->OpenKey(kSettingsKeyPath);
    ASSERT_TRUE(key.has_value());
    ValueList texts = SharedStoredTexts();
    texts.insert(texts.end(), {{kRegThumbType, "Bitmap (.bmp)"}, {kRegMode, "0"}});
    ExpectStoredTexts(*key, texts);
    EXPECT_EQ(key->QueryValue(kRegWatermarkFont)->data, FontBytes(watermark.logFont));
    for (const char* formOnly : {kRegHirezDirectory, kRegUseHirez, kRegRename, kRegUseRename}) {
        EXPECT_FALSE(key->QueryValue(formOnly).has_value()) << formOnly;
    }
    EXPECT_FALSE(store->KeyExists(kFtpSettingsKeyPath));

    // The window does not take the font's face name; the form does.
    LumoDlgSettings loaded;
    WatermarkDialogSettings loadedWatermark;
    loadedWatermark.faceName = "Courier";
    LoadDialogSettings(*store, loaded, loadedWatermark);
    LumoDlgSettings expected = saved;
    expected.percent = 12.3457;
    EXPECT_EQ(loaded, expected);
    watermark.faceName = "Courier";
    EXPECT_EQ(loadedWatermark, watermark);
}

// One stored state, and what each interface loads from it.
struct RuleCase {
    const char* name;
    ValueList mainValues;
    ValueList ftpValues;  // the sub-key exists only when this is not empty
    std::function<void(const LumoFormSettings&, const WatermarkDialogSettings&)> form;
    std::function<void(const LumoDlgSettings&, const WatermarkDialogSettings&)> dialog;
};

TEST(SettingsPersistence, LoadingAppliesTheFallbacksOfEachInterface) {
    test::ScopedLocale locale(test::kCommaDecimalLocale);
    ASSERT_TRUE(locale.Active()) << "the test scripts generate " << test::kCommaDecimalLocale;
    const LOGFONT before = MakeFont("Before", 10, FW_NORMAL);
    const LOGFONT stored = MakeFont("Stored", 20, FW_BOLD);
    const auto both = [](auto check) {
        return std::pair{[check](const LumoFormSettings& s, const WatermarkDialogSettings& w) { check(s, w); },
                         [check](const LumoDlgSettings& s, const WatermarkDialogSettings& w) { check(s, w); }};
    };
    const auto percentIs = [&](double expected) {
        return both(
            [expected](const BatchSettings& s, const WatermarkDialogSettings&) { EXPECT_EQ(s.percent, expected); });
    };
    std::vector<RuleCase> cases;
    const auto add = [&](const char* name, ValueList main, ValueList ftp, auto checks) {
        cases.push_back({name, std::move(main), std::move(ftp), checks.first, checks.second});
    };
    add("percent 0 becomes 50", {{kRegPercent, "0"}}, {}, percentIs(50.0));
    add("percent -5 stays", {{kRegPercent, "-5"}}, {}, percentIs(-5.0));
    add("percent is read with a point in any locale", {{kRegPercent, "12.5"}}, {}, percentIs(12.5));
    // An older set's quality outside 1..100 is loaded as the quality a run writes, so the field
    // shows it instead of a number every run would change; 0 is a missing value.
    const auto qualityIs = [&](int expected) {
        return both([expected](const BatchSettings& s, const WatermarkDialogSettings&) {
            EXPECT_EQ(s.quality, expected);
        });
    };
    add("quality 150 becomes 100", {{kRegQuality, "150"}}, {}, qualityIs(100));
    add("quality -20 becomes 1", {{kRegQuality, "-20"}}, {}, qualityIs(1));
    add("quality 0 is missing: 100", {{kRegQuality, "0"}}, {}, qualityIs(100));
    add("quality 1 stays", {{kRegQuality, "1"}}, {}, qualityIs(1));
    add("missing numbers take their fallbacks", {}, {},
        both([](const BatchSettings& s, const WatermarkDialogSettings&) {
            EXPECT_EQ(s.percent, 50.0);
            EXPECT_EQ(s.thumbSize, 100);
            EXPECT_EQ(s.quality, 100);
            EXPECT_EQ(s.height, 250);
            EXPECT_EQ(s.action, ResizeAction::Percent);
            EXPECT_EQ(s.thumbType, "");
            EXPECT_FALSE(s.autoset);  // a stored set without it: no first run
        }));
    add("height and action below their range", {{kRegHeight, "-1"}, {kRegAction, "-2"}}, {},
        both([](const BatchSettings& s, const WatermarkDialogSettings&) {
            EXPECT_EQ(s.height, 250);
            EXPECT_EQ(s.action, ResizeAction::Percent);
        }));
    add("heightWidth 0: 250 in the form, 0 in the Dialog-mode window", {{kRegHeightWidth, "0"}}, {},
        std::pair{[](const LumoFormSettings& s, const WatermarkDialogSettings&) { EXPECT_EQ(s.heightWidth, 250); },
                  [](const LumoDlgSettings& s, const WatermarkDialogSettings&) { EXPECT_EQ(s.heightWidth, 0); }});
    add("empty image path makes a text watermark",
        {{kRegWatermarkAction, "0"}, {kRegWatermarkImg, ""}, {kRegWatermarkText, ""}}, {},
        both([](const BatchSettings&, const WatermarkDialogSettings& w) {
            EXPECT_EQ(w.kind, WatermarkKind::Text);
            EXPECT_EQ(w.text, kDefaultWatermarkText);
        }));
    add("an image path keeps the image watermark", {{kRegWatermarkAction, "0"}, {kRegWatermarkImg, "/m.png"}}, {},
        both([](const BatchSettings&, const WatermarkDialogSettings& w) { EXPECT_EQ(w.kind, WatermarkKind::Image); }));
    add("booleans: TRUE is true, 1 is not", {{kRegFast, "TRUE"}, {kRegUseWatermark, "1"}, {kRegAutoset, "yes"}}, {},
        both([](const BatchSettings& s, const WatermarkDialogSettings&) {
            EXPECT_TRUE(s.fast);
            EXPECT_FALSE(s.useWatermark);
            EXPECT_FALSE(s.autoset);
        }));
    add("a font of 59 bytes is ignored", {{kRegWatermarkFont, FontBytes(stored).substr(0, 59)}}, {},
        std::pair{[&](const LumoFormSettings&, const WatermarkDialogSettings& w) {
                      EXPECT_EQ(FontBytes(w.logFont), FontBytes(before));
                      EXPECT_EQ(w.faceName, "Before");
                  },
                  [&](const LumoDlgSettings&, const WatermarkDialogSettings& w) {
                      EXPECT_EQ(FontBytes(w.logFont), FontBytes(before));
                      EXPECT_EQ(w.faceName, "Arial");
                  }});
    add("a font of 60 bytes is taken", {{kRegWatermarkFont, FontBytes(stored)}}, {},
        both([&](const BatchSettings&, const WatermarkDialogSettings& w) {
            EXPECT_EQ(FontBytes(w.logFont), FontBytes(stored));
        }));
    const auto formFtp = [](auto check) {
        return std::pair{[check](const LumoFormSettings& s, const WatermarkDialogSettings&) { check(s.ftp); },
                         [](const LumoDlgSettings&, const WatermarkDialogSettings&) {}};
    };
    add("no FTP sub-key: empty values, default folders", {}, {}, formFtp([](const FtpUploadSettings& ftp) {
            EXPECT_EQ(ftp.user, "");
            EXPECT_EQ(ftp.password, "");
            EXPECT_FALSE(ftp.uploadWebsite);
            EXPECT_EQ(ftp.uploadFolder, "upload");
            EXPECT_EQ(ftp.uploadWebPhotosFolder, "images");
            EXPECT_EQ(ftp.uploadThumbsFolder, "thumbs");
            EXPECT_EQ(ftp.uploadHiresFolder, "hires");
        }));
    add("no site: a remote folder keeps its text, empty sub-folders take theirs", {},
        {{kRegUploadFolder, "mine"}, {kRegUploadThumbsFolder, ""}}, formFtp([](const FtpUploadSettings& ftp) {
            EXPECT_EQ(ftp.uploadFolder, "mine");
            EXPECT_EQ(ftp.uploadWebPhotosFolder, "images");
            EXPECT_EQ(ftp.uploadThumbsFolder, "thumbs");
            EXPECT_EQ(ftp.uploadHiresFolder, "hires");
        }));
    add("with a site, empty folder names stay empty", {}, {{kRegFtpSite, "ftp.example.org"}},
        formFtp([](const FtpUploadSettings& ftp) {
            EXPECT_EQ(ftp.uploadFolder, "");
            EXPECT_EQ(ftp.uploadWebPhotosFolder, "");
            EXPECT_EQ(ftp.uploadThumbsFolder, "");
            EXPECT_EQ(ftp.uploadHiresFolder, "");
        }));

    for (const RuleCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto store = RegistryStore::CreateInMemory();
        const auto key = store->CreateKey(kSettingsKeyPath);
        ASSERT_TRUE(key.has_value());
        for (const auto& [name, text] : entry.mainValues) {
            key->SetValue(name, name == std::string(kRegWatermarkFont) ? RegistryType::Binary : RegistryType::String,
                          text);
        }
        if (!entry.ftpValues.empty()) {
            const auto ftp = store->CreateKey(kFtpSettingsKeyPath);
            for (const auto& [name, text] : entry.ftpValues) ftp->SetValue(name, RegistryType::String, text);
        }

        LumoFormSettings form = ChangedFormSettings();
        WatermarkDialogSettings formWatermark;
        formWatermark.logFont = before;
        LoadFormSettings(*store, form, formWatermark);
        entry.form(form, formWatermark);

        LumoDlgSettings dialog = ChangedDialogSettings();
        WatermarkDialogSettings dialogWatermark;
        dialogWatermark.logFont = before;
        LoadDialogSettings(*store, dialog, dialogWatermark);
        entry.dialog(dialog, dialogWatermark);
    }
}

TEST(SettingsPersistence, CleanStoreTakesTheDialogWindowsDefaultsFirst) {
    auto [store, backend] = test::CreateCountedStore(std::make_unique<MemoryRegistryBackend>());

    // At start-up the Dialog-mode window loads first: it stores its starting values in one
    // write and reads them back.
    LumoDlgSettings dialog;
    WatermarkDialogSettings watermark;
    LoadDialogSettings(*store, dialog, watermark);
    EXPECT_EQ(backend->writes, 1);
    const auto key = store->OpenKey(kSettingsKeyPath);
    ASSERT_TRUE(key.has_value());
    ExpectStoredTexts(*key, {{kRegMode, "0"},
                             {kRegPercent, "50"},
                             {kRegAutoset, "true"},
                             {kRegThumbType, "JPEG"},
                             {kRegWatermarkTransColor, "16711935"},
                             {kRegWatermarkFontColor, "16777215"},
                             {kRegWatermarkOpacity, "100"}});
    EXPECT_EQ(ValueCount(*store, kSettingsKeyPath), 24u);  // the shared values and "mode"
    EXPECT_FALSE(store->KeyExists(kFtpSettingsKeyPath));
    EXPECT_EQ(dialog, LumoDlgSettings());
    EXPECT_EQ(watermark.kind, WatermarkKind::Text);
    EXPECT_EQ(watermark.text, kDefaultWatermarkText);

    // The form loads next: the key exists, so nothing is written and "uploadFtp" stays absent.
    LumoFormSettings form;
    WatermarkDialogSettings formWatermark;
    LoadFormSettings(*store, form, formWatermark);
    EXPECT_EQ(backend->writes, 1);
    EXPECT_FALSE(store->KeyExists(kFtpSettingsKeyPath));
    EXPECT_EQ(form.ftp.uploadFolder, "upload");
    EXPECT_EQ(form.percent, 50.0);

    ASSERT_TRUE(SaveFormSettings(*store, form, formWatermark));
    EXPECT_TRUE(store->KeyExists(kFtpSettingsKeyPath));
    EXPECT_EQ(ValueCount(*store, kSettingsKeyPath), 28u);
}

TEST(SettingsPersistence, FormFirstRunSetsKeyColourAndAutoset) {
    auto store = RegistryStore::CreateInMemory();
    LumoFormSettings form;
    form.autoset = false;
    WatermarkDialogSettings watermark;
    watermark.transColor = 0;
    LoadFormSettings(*store, form, watermark);
    EXPECT_TRUE(store->KeyExists(kFtpSettingsKeyPath));
    EXPECT_TRUE(form.autoset);
    EXPECT_EQ(watermark.transColor, MakeColorRef(255, 0, 255));
}

// A password typed into the FTP site is stored enciphered with the Password field's, never
// as plain text in the site: on saving, and on loading a file an older build wrote so.
TEST(SettingsPersistence, APasswordTypedIntoTheSiteIsStoredOnlyEnciphered) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    LumoFormSettings saved;
    saved.ftp.site = "ftp://anna:s%3Acret7@ftp.example.org:2121/www";
    ASSERT_TRUE(SaveFormSettings(*RegistryStore::CreateAtFile(path), saved, WatermarkDialogSettings()));

    const std::string bytes = test::ReadFile(path);
    EXPECT_EQ(bytes.find("cret7"), std::string::npos);
    auto store = RegistryStore::CreateAtFile(path);
    const auto ftpKey = store->OpenKey(kFtpSettingsKeyPath);
    ASSERT_TRUE(ftpKey.has_value());
    ExpectStoredTexts(*ftpKey, {{kRegFtpSite, "ftp://anna@ftp.example.org:2121/www"}});
    EXPECT_EQ(ftpKey->QueryValue(kRegFtpPassword)->data, EncipherString("s:cret7", kPasswordCipherKey));
    LumoFormSettings loaded;
    WatermarkDialogSettings watermark;
    LoadFormSettings(*store, loaded, watermark);
    EXPECT_EQ(loaded.ftp.site, "ftp://anna@ftp.example.org:2121/www");
    EXPECT_EQ(loaded.ftp.password, "s:cret7");

    // A site an older build stored with its password: read into the Password field.
    const auto writable = store->CreateKey(kFtpSettingsKeyPath);
    ASSERT_TRUE(writable.has_value());
    WriteRegString(*writable, kRegFtpSite, "bob:older9@host/dir");
    LoadFormSettings(*store, loaded, watermark);
    EXPECT_EQ(loaded.ftp.site, "bob@host/dir");
    EXPECT_EQ(loaded.ftp.password, "older9");
    ASSERT_TRUE(SaveFormSettings(*store, loaded, watermark));
    EXPECT_EQ(test::ReadFile(path).find("older9"), std::string::npos);
}

TEST(SettingsPersistence, LongPathsAreStoredWhole) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    LumoFormSettings saved;
    saved.inputDirectory = "/" + std::string(1999, 'p');
    saved.outputDirectory = saved.inputDirectory + "/out";
    WatermarkDialogSettings watermark;
    watermark.imagePath = saved.inputDirectory + "/mark.png";
    ASSERT_TRUE(SaveFormSettings(*RegistryStore::CreateAtFile(path), saved, watermark));

    LumoFormSettings loaded;
    WatermarkDialogSettings loadedWatermark;
    LoadFormSettings(*RegistryStore::CreateAtFile(path), loaded, loadedWatermark);
    EXPECT_EQ(loaded.inputDirectory.size(), 2000u);
    EXPECT_EQ(loaded.inputDirectory, saved.inputDirectory);
    EXPECT_EQ(loaded.outputDirectory, saved.outputDirectory);
    EXPECT_EQ(loadedWatermark.imagePath, watermark.imagePath);
}

TEST(SettingsPersistence, OneSaveIsOneWriteOfTheFile) {
    test::TempDir folder;
    const std::string path = folder / "registry";
    auto [store, backend] = test::CreateCountedFileStore(path);
    LumoFormSettings form = ChangedFormSettings();
    const WatermarkDialogSettings watermark = ChangedWatermark();

    ASSERT_TRUE(SaveFormSettings(*store, form, watermark));  // two keys and 40 values
    EXPECT_EQ(backend->writes, 1);
    ASSERT_TRUE(SaveFormSettings(*store, form, watermark));  // nothing changed
    EXPECT_EQ(backend->writes, 1);
    form.quality = 70;
    form.ftp.user = "bert";
    ASSERT_TRUE(SaveFormSettings(*store, form, watermark));
    EXPECT_EQ(backend->writes, 2);
    LumoDlgSettings dialog = ChangedDialogSettings();
    dialog.percent = 80.0;
    ASSERT_TRUE(SaveDialogSettings(*store, dialog, watermark));
    EXPECT_EQ(backend->writes, 3);

    // A save whose write fails leaves the whole earlier set in the file.
    const std::string before = test::ReadFile(path);
    backend->failWrites = true;
    form.quality = 10;
    form.inputDirectory = "/elsewhere";
    EXPECT_FALSE(SaveFormSettings(*store, form, watermark));
    EXPECT_EQ(test::ReadFile(path), before);
    EXPECT_EQ(ReadRegString(*store->OpenKey(kSettingsKeyPath), kRegInputDirectory), "/photos/in");
}

}  // namespace
}  // namespace kelvara
