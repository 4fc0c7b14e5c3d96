// The results window showing a folder page: a few photos, generated into the scratch folder,
// among them names with a blank and a '#'.
#include "tools/devtool/Screenshots.h"

#include "controls/ResultsDialog.h"
#include "controls/WebEngineHtmlView.h"
#include "utilities/ui/ShellHelpers.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace kelvara::devtool {
namespace {

struct Picture {
    const char* name;
    const char* format;
    QColor top;
    QColor bottom;
};

std::string WritePicture(const std::string& folder, const Picture& picture) {
    QImage image(240, 160, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, image.height());
    gradient.setColorAt(0, picture.top);
    gradient.setColorAt(1, picture.bottom);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QPen(Qt::white, 3));
    painter.drawEllipse(QPoint(170, 50), 24, 24);
    painter.end();
    const std::string path = folder + "/" + picture.name;
    image.save(QString::fromStdString(path), picture.format);
    return path;
}

}  // namespace

SceneWindow BuildResultsScene(SceneContext& context) {
    const std::string folder = context.Folder("holiday photos");
    const Picture pictures[] = {
        {"beach.jpg", "JPEG", QColor(70, 150, 220), QColor(230, 210, 150)},
        {"sunset #2.png", "PNG", QColor(250, 140, 60), QColor(90, 40, 110)},
        {"forest walk.jpg", "JPEG", QColor(120, 190, 110), QColor(30, 80, 40)},
        {"snow.png", "PNG", QColor(200, 220, 240), QColor(250, 250, 250)},
    };
    std::string page = "<html><body>\n";
    for (const Picture& picture : pictures) page += "<img src=\"" + LocalFileUrl(WritePicture(folder, picture)).toEncoded().toStdString() + "\">\n";

    auto dialog = std::make_unique<ResultsDialog>();
    dialog->ShowHtml(page);
    ResultsDialog* shown = dialog.get();
    SceneWindow scene;
    scene.window = std::move(dialog);
    scene.ready = [shown] {
        const auto* view = dynamic_cast<const WebEngineHtmlView*>(shown->Browser());
        return view != nullptr && view->LoadFinished();
    };
    return scene;
}

}  // namespace kelvara::devtool
