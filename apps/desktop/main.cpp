// zelvonic: the game in a desktop window. See `zelvonic --help` for the settings.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DesktopSettings.h"
#include "DesktopShell.h"
#include "ResourceNames.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    SettingsParse parse = parseDesktopSettings(
        args, [](const char* name) { return std::getenv(name); }, ZELVONIC_RESOURCE_DIR);
    if (parse.isHelp) {
        std::fputs(desktopUsage().c_str(), stdout);
        return 0;
    }
    if (!parse.error.empty()) {
        std::fprintf(stderr, "zelvonic: %s (zelvonic --help lists the settings)\n",
                     parse.error.c_str());
        return 2;
    }
    // Without its key files the game could only show a black window: stop before anything.
    if (const std::string problem =
            ResourceNames::resourceFolderProblem(parse.settings.resourceDir);
        !problem.empty()) {
        std::fprintf(stderr, "zelvonic: %s (see --resources or ZELVONIC_RESOURCES)\n",
                     problem.c_str());
        return 2;
    }
    DesktopShell shell(std::move(parse.settings));
    return shell.run();
}
