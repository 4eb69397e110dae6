// Runs the game loop: one scene at a time, the clock, the design resolution, input, timers,
// actions and drawing. One Director for the process (Director::instance(), never destroyed).
//
// One frame is `step(dt)`: a pending scene change, queued input, HTTP answers, timers, actions,
// then drawing. Shells feed real frame times; headless runs feed a fixed 1/60 s, so the same
// inputs give the same run frame for frame. Every step runs the timers and actions, but a frame
// whose quads are those of the last one drawn (same textures and pixels, same view) is not
// handed to the renderer: a board at rest costs no drawing and no buffer swap. The Director owns
// the running scene, the view, the Scheduler, ActionManager and TouchDispatcher; it holds the
// Renderer without owning it.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <vector>

#include "ActionManager.h"
#include "Geometry.h"
#include "Renderer.h"
#include "Scene.h"
#include "Scheduler.h"
#include "TouchDispatcher.h"
#include "View.h"

namespace engine {

enum class ResolutionPolicy {
    FixedWidth,   // keep the design width; the visible height follows the screen's proportion
    FixedHeight,  // keep the design height; the visible width follows the screen's proportion
    // The whole design stays visible: FixedWidth on frames taller than the design's proportion,
    // FixedHeight on the others, chosen again for every new frame size.
    ShowAll,
};

class Director {
  public:
    static Director& instance();

    // --- Loop ------------------------------------------------------------------------------
    void setAnimationInterval(double seconds) { animationInterval = seconds; }
    double getAnimationInterval() const { return animationInterval; }
    void startAnimation() { isLoopRunning = true; }
    // While stopped, step() does nothing; queued input waits for the restart.
    void stopAnimation() { isLoopRunning = false; }
    bool isAnimating() const { return isLoopRunning; }
    void step(float dt);
    std::uint64_t getFrameCount() const { return frameCount; }  // frames stepped
    // Frames handed to the renderer; a step that would show the same pixels draws nothing.
    std::uint64_t getFramesDrawn() const { return framesDrawn; }
    // The last step drew: the shell has a new frame to show (swap the buffers).
    bool didDrawLastStep() const { return hasDrawnLastStep; }
    // The next step draws even if nothing changed: the shown pixels were lost or are stale
    // (an exposed window, a page made visible, a restored GL context).
    void requestRedraw() { isRedrawRequested = true; }
    // Draws the running scene now, as the last step left it (for a screenshot of a frame the
    // step did not need to draw).
    void redraw();
    double getTotalTime() const { return totalTime; }  // seconds of stepped time

    // --- Scenes (the change happens at the start of the next step) -------------------------
    void runWithScene(Ptr<Scene> scene);
    void replaceScene(Ptr<Scene> scene);
    Scene* getRunningScene() const { return runningScene.get(); }

    // --- View and resolution ---------------------------------------------------------------
    View* getView() const { return view.get(); }
    void setView(Ptr<View> newView);
    Size getFrameSize() const;
    // The view's frame changed (a resized window): the design is fitted again by its policy
    // around the world point at the centre of the screen, so nothing drawn moves in the world,
    // and the running scene is told (Scene::onVisibleAreaChanged). Sizes under a pixel (a
    // window minimised to nothing) are ignored.
    void setFrameSize(Size pixels);
    // Fits the design to the frame as at start: the visible area begins at the world origin.
    void setDesignResolutionSize(Size design, ResolutionPolicy policy);
    Size getDesignResolutionSize() const { return designSize; }
    Size getWinSize() const { return winSize; }
    Size getVisibleSize() const { return winSize; }
    Vec2 getVisibleOrigin() const { return visibleOrigin; }
    float getFrameScale() const { return frameScale; }  // pixels per point
    void setContentScaleFactor(float factor) { contentScaleFactor = factor; }
    float getContentScaleFactor() const { return contentScaleFactor; }
    // A point of the frame in pixels (top-left origin, y down) in world coordinates.
    Vec2 convertFrameToWorld(Vec2 pixel) const;

    // --- Input (applied at the start of the next step, in order) ---------------------------
    enum class TouchPhase { Began, Moved, Ended, Cancelled };
    void queueTouch(TouchPhase phase, Vec2 worldLocation);

    // --- Owned services --------------------------------------------------------------------
    Scheduler& getScheduler() { return scheduler; }
    ActionManager& getActionManager() { return actionManager; }
    TouchDispatcher& getTouchDispatcher() { return touchDispatcher; }
    // A new renderer has drawn nothing yet: the next step draws.
    void setRenderer(Renderer* renderer) {
        activeRenderer = renderer;
        isRedrawRequested = true;
    }
    Renderer* getRenderer() const { return activeRenderer; }

    // Ends the running scene and drops every timer, action, listener and queued touch; the
    // resolution and view stay. Shells call it at exit; tests call it between cases.
    void reset();

  private:
    Director() = default;
    void applyPendingScene();
    void dispatchQueuedInput();
    void updateResolution(bool keepsCentre);
    void tellSceneOfVisibleArea(Scene& scene);
    void draw(bool isForced);

    // Collects a frame's quads, with what makes the texture's pixels, to compare with the last
    // frame drawn before anything reaches the real renderer.
    class FrameCapture final : public Renderer {
      public:
        void beginFrame(const FrameInfo&) override { quads.clear(); }
        void drawQuad(const Quad& quad) override { quads.push_back(quad); }
        void endFrame() override {}
        std::vector<Quad> quads;
    };
    struct DrawnQuad {
        std::uint32_t textureId = 0;  // 0: no texture
        std::uint64_t textureVersion = 0;
        std::array<Vec2, 4> vertices;
        std::array<Vec2, 4> texCoords;
        Color4B color;

        bool operator==(const DrawnQuad&) const = default;
    };
    static DrawnQuad drawnQuad(const Quad& quad);

    double animationInterval = 1.0 / 60.0;
    bool isLoopRunning = true;
    std::uint64_t frameCount = 0;
    std::uint64_t framesDrawn = 0;
    bool hasDrawnLastStep = false;
    bool isRedrawRequested = true;
    FrameCapture capture;
    std::vector<DrawnQuad> lastDrawn;
    FrameInfo lastFrameInfo;
    double totalTime = 0;

    Ptr<Scene> runningScene;
    Ptr<Scene> nextScene;
    Ptr<View> view;

    Size designSize{720, 1280};
    ResolutionPolicy resolutionPolicy = ResolutionPolicy::FixedWidth;
    Size winSize{720, 1280};
    Vec2 visibleOrigin;
    float frameScale = 1;
    float contentScaleFactor = 1;

    struct QueuedTouch {
        TouchPhase phase;
        Vec2 location;
    };
    std::deque<QueuedTouch> queuedInput;

    Scheduler scheduler;
    ActionManager actionManager;
    TouchDispatcher touchDispatcher;
    Renderer* activeRenderer = nullptr;
};

}  // namespace engine
