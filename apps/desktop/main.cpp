// zelvonic: the game in a desktop window. See `zelvonic --help` for the settings.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "DesktopSettings.h"
#include "DesktopShell.h"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    SettingsParse parse = parseDesktopSettings(
        args, [](const char* name) { return std::getenv(name); }, ZELVONIC_RESOURCE_DIR);
    if (parse.isHelp) {
        std::fputs(desktopUsage().c_str(), stdout);
        return 0;
    }
    if (!parse.error.empty()) {
        std::fprintf(stderr, "zelvonic: %s\n%s", parse.error.c_str(), desktopUsage().c_str());
        return 2;
    }
    DesktopShell shell(std::move(parse.settings));
    return shell.run();
}
