#include "shell/AboutDialog.h"

#include "controls/ImageButton.h"
#include "forms/FormGlobals.h"
#include "platform/qt/QtText.h"
#include "platform/Path.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Services.h"
#include "platform/ui/Window.h"
#include "utilities/ProgramLocation.h"
#include "utilities/ui/ShellHelpers.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <fstream>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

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

namespace {

constexpr char kHelpFileName[] = "README.md";
constexpr char kNoHelpText[] =
    "The help file README.md was not found beside the program, in its installed share/doc/kelvara "
    "folder or in its source folder.";

bool IsReadableFile(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The source folder a CMake build folder was configured from, read from its cache; "" when the
// folder holds no cache. Only the first lines are read: the entry comes early and a cache is
// never large.
std::string SourceFolderOfBuild(const std::string& buildFolder) {
    constexpr int kLinesRead = 4000;
    constexpr std::string_view kEntry = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    const std::string cache = buildFolder + "CMakeCache.txt";
    if (!IsReadableFile(cache)) return {};
    std::ifstream stream(cache);
    std::string line;
    for (int count = 0; count < kLinesRead && std::getline(stream, line); ++count) {
        if (line.starts_with(kEntry)) return line.substr(kEntry.size());
    }
    return {};
}

// "/a/b/" -> "/a/"; "" above the root.
std::string ParentFolder(const std::string& folder) {
    const std::size_t end = folder.find_last_not_of(kPathSeparator);
    if (end == std::string::npos) return {};
    const std::size_t cut = folder.rfind(kPathSeparator, end);
    return cut == std::string::npos ? std::string() : folder.substr(0, cut + 1);
}

}  // namespace

std::string AboutDialog::FindHelpFile(const std::string& programFolder) {
    if (programFolder.empty()) return {};
    for (const std::string& candidate :
         {programFolder + "../share/doc/kelvara/" + kHelpFileName, programFolder + kHelpFileName}) {
        if (IsReadableFile(candidate)) return candidate;
    }
    // A build tree keeps the program a folder or two below its top, where CMake's cache names
    // the source folder.
    constexpr int kLevelsUp = 3;
    std::string folder = programFolder;
    for (int level = 0; level <= kLevelsUp && !folder.empty(); ++level) {
        const std::string source = SourceFolderOfBuild(folder);
        if (!source.empty()) {
            const std::string candidate = source + kPathSeparator + kHelpFileName;
            return IsReadableFile(candidate) ? candidate : std::string();
        }
        folder = ParentFolder(folder);
    }
    return {};
}

std::string AboutDialog::HelpFilePath() { return FindHelpFile(GetModulePath(false)); }

void AboutDialog::OnHelp() { OpenHelp(this, HelpFilePath()); }

void AboutDialog::OpenHelp(QWidget* owner, const std::string& path) {
    if (path.empty()) {
        ShowMessageBox(owner, kNoHelpText, MB_OK | MB_ICONINFORMATION);
    } else if (!Services().launcher->Open(LocalFileUrl(path))) {
        ShowMessageBox(owner, "The help file " + path + " could not be opened: no program of the desktop shows it.",
                       MB_OK | MB_ICONEXCLAMATION);
    }
}

void AboutDialog::OnWebsite() { OpenUrl(kProductSiteAddress); }

}  // namespace kelvara
