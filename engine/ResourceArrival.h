// Resource files still on their way. A shell whose resources come in after the game has
// started (the web page downloads most of them while the loading screen shows) announces them
// here in bundles, counts each bundle's bytes as they come and says when its files can be read;
// everywhere else nothing is announced and every file is present. Files are named as the game
// asks for them ("res/sound/drop.mp3").
//
// One for the process (instance()), living as long as it; use it on the main thread only.
// Whoever adds a listener owns it and removes it before it goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace engine {

class ResourceArrival {
  public:
    static ResourceArrival& instance();

    // A bundle of files on its way, `bytes` long as it travels; announced again, replaced.
    void expect(const std::string& bundle, std::vector<std::string> files, std::uint64_t bytes);
    void setReceived(const std::string& bundle, std::uint64_t bytes);  // the bytes so far
    void setStalled(const std::string& bundle, bool isStalled);        // nothing comes for now
    // The bundle's files are in place and may be read from now on; the listeners hear of them.
    void arrived(const std::string& bundle);

    bool isPresent(const std::string& file) const { return !arriving.count(file); }
    bool isAnyArriving() const { return !arriving.empty(); }

    // What is still on the way of the files `isNeeded` picks: the bytes of the bundles that
    // hold them, and whether one of those has stalled.
    struct Progress {
        bool isWaiting = false;  // a picked file has not arrived
        bool isStalled = false;
        std::uint64_t received = 0;
        std::uint64_t bytes = 0;
        float share() const {  // 0..1 of the bytes; 1 when nothing is waited for
            return !isWaiting || bytes == 0 ? 1.0f
                                            : static_cast<float>(static_cast<double>(received) /
                                                                 static_cast<double>(bytes));
        }
    };
    Progress progress(const std::function<bool(const std::string&)>& isNeeded) const;

    // Called with a bundle's files once they have arrived; returns an id for removeListener.
    using Listener = std::function<void(const std::vector<std::string>& files)>;
    int addListener(Listener listener);
    void removeListener(int id);

    void clear();  // forgets every bundle on the way (tests)

  private:
    struct Bundle {
        std::vector<std::string> files;
        std::uint64_t bytes = 0;
        std::uint64_t received = 0;
        bool isStalled = false;
    };
    std::unordered_map<std::string, Bundle> bundles;        // by name, until they arrive
    std::unordered_map<std::string, std::string> arriving;  // file -> its bundle's name
    std::vector<std::pair<int, Listener>> listeners;
    int lastListener = 0;
};

}  // namespace engine
