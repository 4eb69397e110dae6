// Property lists from memory: any bytes give a map or an error text, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "engine/PropertyList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::setUpOnce();
    std::string error;
    const auto map = engine::readPropertyListFromString(
        std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.plist", &error);
    if (!map && error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
}
