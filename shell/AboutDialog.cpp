#include "shell/AboutDialog.h"

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "platform/qt/QtText.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Window.h"
#include "utilities/ui/HelpPage.h"
#include "utilities/ui/ShellHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kelvara {
namespace {

// A button of the row: a common width where there is room, down to its caption's on a narrow
// screen, so the caption is never cut or wrapped.
class RowButton : public ImageButton {
public:
    explicit RowButton(const QString& caption) : ImageButton(caption) {
        setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
    }

    QSize sizeHint() const override {
        constexpr int kCommonWidth = 90;
        return ImageButton::sizeHint().expandedTo(QSize(kCommonWidth, 0));
    }

    QSize minimumSizeHint() const override { return ImageButton::sizeHint(); }
};

}  // namespace

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Kelvara"));
    setWindowIcon(LoadIconResource(128));

    auto* mark = new QLabel;
    mark->setPixmap(QPixmap::fromImage(LoadIconImage(128, 48)));
    mark->setAlignment(Qt::AlignTop);
    auto* name = new QLabel(QStringLiteral("<b>Kelvara</b> %1").arg(QStringLiteral(KELVARA_VERSION)));
    QFont larger = name->font();
    larger.setPointSizeF(larger.pointSizeF() * 1.4);
    name->setFont(larger);
    auto* about = new QLabel(QStringLiteral(
        "A batch photo processor: for every image of a folder it applies an effect, resizes, "
        "renames, stamps a watermark, saves the result and writes a thumbnail."));
    about->setWordWrap(true);
    auto* maker = new QLabel(ToQString(std::string(kProductSiteText)));

    auto* text = new QVBoxLayout;
    text->addWidget(name);
    text->addWidget(about);
    text->addWidget(maker);
    text->addStretch();
    auto* top = new QHBoxLayout;
    top->addWidget(mark);
    top->addSpacing(12);
    top->addLayout(text, 1);

    auto* help = NewControl<RowButton>(kHelpButton, QStringLiteral("Help..."));
    auto* website = NewControl<RowButton>(kWebsiteButton, ToQString(std::string(kProductSiteAddress)));
    auto* ok = NewControl<RowButton>(1, QStringLiteral("OK"));
    for (ImageButton* button : {help, website, ok}) button->ShiftColorSlot(ImageButton::kBackgroundHot, 30, true);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(website);
    buttons->addStretch();
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    OnClicked(this, kHelpButton, [this] { OnHelp(); });
    OnClicked(this, kWebsiteButton, [this] { OnWebsite(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    SetDefaultButton(this, ok);
}

QSize AboutDialog::sizeHint() const {
    // Wide enough that the text wraps in a few long lines; a smaller screen may take it down
    // to what its layout needs, the text then wrapping in more lines.
    constexpr int kPreferredWidth = 440;
    return QDialog::sizeHint().expandedTo(QSize(kPreferredWidth, 0));
}

void AboutDialog::OnHelp() { OpenHelpPage(this); }

void AboutDialog::OnWebsite() { OpenUrl(kProductSiteAddress); }

}  // namespace kelvara
