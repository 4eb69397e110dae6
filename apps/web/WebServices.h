// The web shell's own service: new tabs for web pages, through a few lines of JavaScript (EM_JS
// in WebServices.cpp; which URLs open is the engine's rule), beside the browser's store and
// HTTP back ends, which the shell installs with it.
#pragma once

#include "engine/UrlOpener.h"
#include "engine/backends/http/WebHttpClient.h"
#include "engine/backends/store/LocalStorageSlot.h"

// A new tab with no opener, for http and https URLs only.
class WebUrlOpener final : public engine::UrlOpener {
  public:
    bool openUrl(const std::string& url) override;
};
