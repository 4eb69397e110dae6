// The one installed instance of an engine service (store, audio, HTTP, static calls, URL
// opener, wall clock). It starts as a harmless default; installing nothing puts the default
// back. The slot owns the service for the whole process; callers reach it through the
// service's accessor function and keep no pointer across an install.
#pragma once

#include <memory>
#include <utility>

namespace engine {

template <class Service, class Default>
class ServiceSlot {
  public:
    static Service& get() { return *slot(); }
    static void set(std::unique_ptr<Service> service) {
        slot() = service ? std::move(service) : std::make_unique<Default>();
    }

  private:
    static std::unique_ptr<Service>& slot() {
        static std::unique_ptr<Service> installed = std::make_unique<Default>();
        return installed;
    }
};

}  // namespace engine
