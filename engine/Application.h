// The application object a game derives from; the shell makes exactly one and drives it
// through the app's life. Making a new one replaces the earlier instance.
#pragma once

namespace engine {

class Application {
  public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* getInstance();

    // Configures the surface before the view exists.
    virtual void initSurfaceAttributes() {}
    // Sets up the Director and runs the first scene; false stops the shell.
    virtual bool applicationDidFinishLaunching() = 0;
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
};

}  // namespace engine
