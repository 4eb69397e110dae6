/*
 * Keeps the fixed lists of resource files and checks names and folders against them. Each list is
 * built once, on its first use, and handed out by reference for the rest of the run.
 */
#include "ResourceNames.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace ResourceNames {

const std::vector<std::string>& keyFiles() {
    static const std::vector<std::string> files = {loadingLayout, mainLayout, systemFont};
    return files;
}

const std::vector<std::string>& gameScreenLayouts() {
    // The order counts: the first gameScreenShownLayouts (2) entries are the layouts shown at
    // once.
    static const std::vector<std::string> layouts = {
        mainLayout,  scoreLayout,     tipGuideLayout, returnGuideLayout, alarmLightLayout,
        pauseLayout, gameOverLayout,  continueLayout, itemRewardLayout,  comboLayout,
        adLayout,    newRecordLayout, rateLayout};
    return layouts;
}

bool isLateFile(const std::string& file) {
    return std::find(lateFiles().begin(), lateFiles().end(), file) != lateFiles().end();
}

std::string resourceFolderProblem(const std::string& folder) {
    namespace fs = std::filesystem;
    // With an error code passed in, the file checks answer false instead of throwing, so an
    // unreadable path counts as missing.
    std::error_code error;
    if (folder.empty() || !fs::is_directory(folder, error)) {
        return "the resources folder '" + folder + "' does not exist";
    }
    for (const std::string& name : keyFiles()) {
        if (!fs::is_regular_file(fs::path(folder) / name, error)) {
            return "the resources folder '" + folder + "' has no " + name;
        }
    }
    return {};
}

}  // namespace ResourceNames
