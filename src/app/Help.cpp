#include "app/Help.h"

#include <QFile>
#include <QUrl>

#include <system_error>

#include "app/Texts.h"

namespace app {

std::filesystem::path helpPage(const std::filesystem::path& helpFolder, int context) {
    switch (context) {
        case kHelpMainWindow:
            return helpFolder / "main-window.html";
        case kHelpContactFields:
            return helpFolder / "contact-fields.html";
        default:
            return helpFolder / "index.html";
    }
}

bool openHelp(int context, const std::filesystem::path& helpFolder, const UrlOpener& open,
              win::MessageBoxes& boxes) {
    const std::filesystem::path page = helpPage(helpFolder, context);
    // A browser given a missing file shows its own error page and still counts as opened, so
    // the page is looked for first.
    std::error_code error;
    const bool present = std::filesystem::is_regular_file(page, error);
    if (!present || !open(QUrl::fromLocalFile(QFile::decodeName(page.native().c_str())))) {
        boxes.showMessage(kDialogCaption, "Cannot open Help file.", win::MessageIcon::Warning);
        return false;
    }
    return true;
}

}  // namespace app
