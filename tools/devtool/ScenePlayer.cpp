// The player's refusal boxes, as a person who started a damaged package from the desktop reads
// them: the package's table damaged, and a slide show whose every photo fails its check. The
// player draws its boxes on X11 itself; here their content is laid out in Qt's box.
#include "tools/devtool/Screenshots.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

#include "player/PackageResources.h"
#include "player/PhotoSequence.h"
#include "player/PlayerMessages.h"
#include "player/PlayerPackage.h"
#include "player/PlayerRefusal.h"
#include "publishing/container/ResourceContainer.h"

namespace kelvara::devtool {

namespace {

constexpr int kPackagePhotos = 25;

// What the container asks of the program before its table: an ELF executable's header.
std::string ElfHeader() {
    std::string header(64, '\0');
    header.replace(0, 7, "\x7f" "ELF\x02\x01\x01", 7);
    header[16] = 2;  // an executable
    return header;
}

// A slide show's bytes: photo records that all name one block under a CRC it does not have.
std::string DamagedSlideShow() {
    const std::string photo(4096, '\x5a');
    ResourceDirectory directory;
    directory.containerStart = 64;
    for (int i = 0; i < kPackagePhotos; ++i) {
        ResourceEntry entry;
        entry.type = entry.name = ResourceId(PhotoResourceId(i));
        entry.offset = directory.containerStart;
        entry.size = static_cast<std::uint32_t>(photo.size());
        entry.crc = ResourceCrc(0, photo) ^ 1;
        directory.entries.push_back(entry);
    }
    return ElfHeader() + photo + EncodeResourceDirectory(directory, 64 + photo.size());
}

// The refusal's box with its details open.
SceneWindow RefusalScene(const PlayerRefusal& refusal) {
    const PlayerMessage& message = refusal.window;
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromStdString(message.caption),
                                             QString::fromStdString(message.text), QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    // The player wraps its text at 420 pixels; Qt's box would wrap it at half a small screen's
    // width, in a box taller than the screen. Here it takes the player's width as far as the
    // screen has room beside the icon.
    constexpr int kPlayerTextWidth = 420;
    constexpr int kBesideText = 120;
    if (auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label")); text != nullptr && box->screen() != nullptr) {
        text->setMinimumWidth(std::min(kPlayerTextWidth, box->screen()->availableGeometry().width() - kBesideText));
    }
    if (!message.details.empty()) box->setDetailedText(QString::fromStdString(message.details));
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::ActionRole) button->click();
    SceneWindow scene;
    scene.window = std::move(box);
    return scene;
}

}  // namespace

SceneWindow BuildPlayerDamagedTableScene(SceneContext& context) {
    std::string bytes = DamagedSlideShow();
    bytes.back() ^= 0x01;  // the directory's CRC
    std::string error;
    OpenPackageResources(std::make_unique<MemoryByteSource>(bytes), context.Home() + "/Desktop/slideShow_03-07-2026.exe",
                         error);
    return RefusalScene(UnreadablePackageRefusal(error));
}

SceneWindow BuildPlayerNoPhotoScene(SceneContext& context) {
    const std::string bytes = DamagedSlideShow();
    std::string error;
    const std::unique_ptr<PackageResources> resources = OpenPackageResources(
        std::make_unique<MemoryByteSource>(bytes), context.Home() + "/Desktop/slideShow_03-07-2026.exe", error);
    if (resources == nullptr) return RefusalScene(UnreadablePackageRefusal(error));
    PhotoSequence photos(*resources, kPackagePhotos);
    photos.First();
    return RefusalScene(NoPhotoShownRefusal(PlayerMode::SlideShow, photos));
}

}  // namespace kelvara::devtool
