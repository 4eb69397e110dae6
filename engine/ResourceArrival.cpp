/*
 * Keeps two tables in step: bundles by name with their byte counts, and files still on the way
 * with the name of the bundle that claims them. Announcing fills both, and an arrival empties them
 * before the listeners are told. The progress sum reads the two together, so a file counts only
 * for the bundle that claims it now.
 */
#include "ResourceArrival.h"

#include <algorithm>

namespace engine {

ResourceArrival& ResourceArrival::instance() {
    static ResourceArrival arrival;
    return arrival;
}

void ResourceArrival::expect(const std::string& bundle, std::vector<std::string> files,
                             std::uint64_t bytes) {
    // Without this, a file left out of the new list would stay marked as arriving.
    if (auto old = bundles.find(bundle); old != bundles.end()) {
        for (const std::string& file : old->second.files)
            arriving.erase(file);
    }
    // Has to run before the list is moved into the bundle below.
    for (const std::string& file : files)
        arriving[file] = bundle;
    bundles[bundle] = Bundle{std::move(files), bytes, 0, false};
}

void ResourceArrival::setReceived(const std::string& bundle, std::uint64_t bytes) {
    // Capped at the announced size so that a share never passes 1: 1200 received of 1000 counts as
    // 1000. An unknown bundle is ignored.
    if (auto it = bundles.find(bundle); it != bundles.end())
        it->second.received = std::min(bytes, it->second.bytes);
}

void ResourceArrival::setStalled(const std::string& bundle, bool isStalled) {
    if (auto it = bundles.find(bundle); it != bundles.end()) it->second.isStalled = isStalled;
}

void ResourceArrival::arrived(const std::string& bundle) {
    auto it = bundles.find(bundle);
    if (it == bundles.end()) return;
    // Taken out before the erase destroys the bundle, because the listeners still need the list.
    const std::vector<std::string> files = std::move(it->second.files);
    bundles.erase(it);
    for (const std::string& file : files) {
        // A file announced again in a later bundle waits for that one.
        if (auto at = arriving.find(file); at != arriving.end() && at->second == bundle)
            arriving.erase(at);
    }
    // A listener may add or remove listeners as it hears.
    const auto hearing = listeners;
    for (const auto& [id, listener] : hearing)
        listener(files);
}

ResourceArrival::Progress ResourceArrival::progress(
    const std::function<bool(const std::string&)>& isNeeded) const {
    Progress progress;
    for (const auto& entry : bundles) {
        const std::string& name = entry.first;
        const Bundle& bundle = entry.second;
        // One needed file is enough to count the whole bundle's bytes. Bundles at 300 of 1000 and
        // 0 of 500 add up to 300 of 1500, a share of 0.2.
        if (std::none_of(bundle.files.begin(), bundle.files.end(), [&](const std::string& file) {
                const auto at = arriving.find(file);
                return at != arriving.end() && at->second == name && isNeeded(file);
            }))
            continue;
        progress.isWaiting = true;
        progress.isStalled = progress.isStalled || bundle.isStalled;
        progress.received += bundle.received;
        progress.bytes += bundle.bytes;
    }
    return progress;
}

int ResourceArrival::addListener(Listener listener) {
    listeners.emplace_back(++lastListener, std::move(listener));
    return lastListener;
}

void ResourceArrival::removeListener(int id) {
    std::erase_if(listeners, [id](const auto& entry) { return entry.first == id; });
}

void ResourceArrival::clear() {
    bundles.clear();
    arriving.clear();
}

}  // namespace engine
