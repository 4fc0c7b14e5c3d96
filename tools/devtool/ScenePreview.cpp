// The image preview: a generated landscape fitted to the view's width, beside an empty view.
#include "tools/devtool/ScenePhotos.h"
#include "tools/devtool/Screenshots.h"

#include "controls/ImageView.h"
#include "engine/PhotoRecord.h"
#include "imaging/draw/ImageBridge.h"

#include <QHBoxLayout>

namespace kelvara::devtool {

SceneWindow BuildPreviewScene(SceneContext&) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("Preview"));
    auto* layout = new QHBoxLayout(window.get());
    auto* photo = new ImageView;
    auto* empty = new ImageView;
    // Room to shrink on a small screen; the window asks for more below.
    photo->setMinimumSize(160, 120);
    empty->setMinimumSize(80, 120);
    layout->addWidget(photo, 2);
    layout->addWidget(empty, 1);
    window->resize(520, 260);
    PhotoRecord record;
    if (FromQImage(GeneratedPhoto(1200, 800, 0), record.photo)) {
        record.SplitChannels();
        photo->SetImage(record);
    }
    SceneWindow scene;
    scene.window = std::move(window);
    return scene;
}

}  // namespace kelvara::devtool
