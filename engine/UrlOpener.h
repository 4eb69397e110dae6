// Opens a web page in the player's browser (the game's "rate us" and "more games" links).
// SystemUrlOpener starts `xdg-open URL` directly, never through a shell, and only for http
// and https URLs; RecordingUrlOpener only notes the URLs. The engine owns the opener in use
// (see urlOpener()); callers hold a reference only for the length of a call.
#pragma once

#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    // True when the URL was handed on; a refused URL is logged and gives false.
    virtual bool openUrl(const std::string& url) = 0;
};

class SystemUrlOpener final : public UrlOpener {
  public:
    ~SystemUrlOpener() override;
    bool openUrl(const std::string& url) override;

    // http:// or https:// (any case) followed by a host, with no spaces or control characters.
    static bool isOpenable(const std::string& url);

  private:
    void reapFinished();

    std::vector<pid_t> children;  // xdg-open processes not yet reaped
};

class RecordingUrlOpener final : public UrlOpener {
  public:
    bool openUrl(const std::string& url) override {
        urls.push_back(url);
        return true;
    }
    const std::vector<std::string>& getUrls() const { return urls; }
    void clear() { urls.clear(); }

  private:
    std::vector<std::string> urls;
};

// The opener in use (a RecordingUrlOpener until one is installed). The engine owns it.
UrlOpener& urlOpener();
void setUrlOpener(std::unique_ptr<UrlOpener> opener);

}  // namespace engine
