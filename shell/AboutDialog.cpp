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

    auto* help = NewControl<ImageButton>(kHelpButton, QStringLiteral("Help..."));
    auto* website = NewControl<ImageButton>(kWebsiteButton, ToQString(std::string(kProductSiteAddress)));
    auto* ok = NewControl<ImageButton>(1, QStringLiteral("OK"));
    for (ImageButton* button : {help, website, ok}) {
        button->ShiftColorSlot(ImageButton::kBackgroundHot, 30, true);
        button->setMinimumWidth(90);
    }
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(help);
    buttons->addWidget(website);
    buttons->addStretch();
    buttons->addWidget(ok);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(440);

    OnClicked(this, kHelpButton, [this] { OnHelp(); });
    OnClicked(this, kWebsiteButton, [this] { OnWebsite(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    SetDefaultButton(this, ok);
}

void AboutDialog::OnHelp() { OpenHelpPage(this); }

void AboutDialog::OnWebsite() { OpenUrl(kProductSiteAddress); }

}  // namespace kelvara
