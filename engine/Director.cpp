/*
 * Drives the program one step at a time and owns what a step needs: the scenes, queued touches,
 * timers, actions and the last drawn frame. Scene changes and touches are only stored when
 * requested and take effect inside step, at fixed points. Drawing first records the scene's quads,
 * then compares them with the previous frame to skip the renderer or narrow the changed area. The
 * resolution code derives the visible world size, scale and origin that drawing and touch
 * conversion share.
 */
#include "Director.h"

#include <algorithm>

#include "HttpClient.h"

namespace engine {

Director& Director::instance() {
    // Never destroyed: nodes released during static destruction still reach it safely.
    static Director* director = new Director();
    return *director;
}

void Director::step(float dt) {
    if (!isLoopRunning) return;
    ++frameCount;
    totalTime += dt;
    // The order matters: the new scene is in place before input arrives, and drawing comes last,
    // so what input, timers and actions change shows in the same step.
    applyPendingScene();
    dispatchQueuedInput();
    httpClient().deliverCompleted();
    scheduler.update(dt);
    actionManager.update(dt);
    draw(false);
}

void Director::runWithScene(Ptr<Scene> scene) {
    // Only stored until the next step. A second request before then replaces this one, whose scene
    // is never entered.
    nextScene = std::move(scene);
}

void Director::replaceScene(Ptr<Scene> scene) {
    nextScene = std::move(scene);
}

void Director::applyPendingScene() {
    if (!nextScene) return;
    // The new scene is already the running one while the old one exits; the local Ptr keeps the
    // old scene alive through onExit and cleanup.
    Ptr<Scene> old = std::exchange(runningScene, std::move(nextScene));
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    // A finger held over the old scene must not reach the new one.
    touchDispatcher.touchCancelled();
    // Made before the last change of frame size, it lays itself out again before it shows.
    if (runningScene->getContentSize() != winSize) tellSceneOfVisibleArea(*runningScene);
    // Entered last, once the old scene is out and the content size matches winSize, so onEnter can
    // rely on both.
    runningScene->onEnter();
}

void Director::dispatchQueuedInput() {
    while (!queuedInput.empty()) {
        // Copied and popped before dispatch, since a handler may queue more touches or clear the
        // queue through reset. Touches added meanwhile are handled in this same loop.
        const QueuedTouch t = queuedInput.front();
        queuedInput.pop_front();
        switch (t.phase) {
            case TouchPhase::Began:
                touchDispatcher.touchBegan(t.location);
                break;
            case TouchPhase::Moved:
                touchDispatcher.touchMoved(t.location);
                break;
            case TouchPhase::Ended:
                touchDispatcher.touchEnded(t.location);
                break;
            case TouchPhase::Cancelled:
                touchDispatcher.touchCancelled();
                break;
        }
    }
}

void Director::queueTouch(TouchPhase phase, Vec2 worldLocation) {
    queuedInput.push_back({phase, worldLocation});
}

void Director::redraw() {
    draw(true);
}

// Keeps the texture's id and version rather than a pointer, so the record stays comparable after
// the texture is gone, and a new version counts as a change even when the corners are the same.
Director::DrawnQuad Director::drawnQuad(const Quad& quad) {
    DrawnQuad d;
    if (quad.texture) {
        d.textureId = quad.texture->getId();
        d.textureVersion = quad.texture->getVersion();
    }
    d.vertices = quad.vertices;
    d.texCoords = quad.texCoords;
    d.color = quad.color;
    return d;
}

void Director::draw(bool isForced) {
    hasDrawnLastStep = false;
    // Leaves a requested redraw pending until there is a renderer.
    if (!activeRenderer) return;
    FrameInfo info{winSize, getVisibleOrigin(), getFrameSize()};
    capture.beginFrame(info);
    if (runningScene) runningScene->visit(capture, DrawState{});
    const std::vector<Quad>& quads = capture.quads;
    // The same view and as many quads as the last frame: only the quads that differ, where
    // they were and where they are now, change pixels.
    const bool isComparable = !isForced && !isRedrawRequested && quads.size() == lastDrawn.size() &&
                              info.visibleSize == lastFrameInfo.visibleSize &&
                              info.visibleOrigin == lastFrameInfo.visibleOrigin &&
                              info.frameSize == lastFrameInfo.frameSize;
    if (isComparable) {
        bool hasChange = false;
        Vec2 low, high;
        auto cover = [&](const std::array<Vec2, 4>& corners) {
            for (const Vec2& corner : corners) {
                // The first corner seeds the box; starting from zero would stretch it to the
                // origin.
                if (!hasChange) {
                    low = high = corner;
                    hasChange = true;
                }
                low = {std::min(low.x, corner.x), std::min(low.y, corner.y)};
                high = {std::max(high.x, corner.x), std::max(high.y, corner.y)};
            }
        };
        for (std::size_t i = 0; i < quads.size(); ++i) {
            const DrawnQuad now = drawnQuad(quads[i]);
            if (now == lastDrawn[i]) continue;
            // A quad that moves from x 10-20 to x 15-25 yields 10-25, so the place it left is
            // repainted too. Quads are matched by position in the list, so a changed drawing order
            // also counts.
            cover(lastDrawn[i].vertices);
            cover(now.vertices);
        }
        // An unchanged frame never reaches the renderer and is not counted in framesDrawn; the
        // stored quads stay valid for the next comparison.
        if (!hasChange) return;
        info.changedArea = Rect(low, Size{high.x - low.x, high.y - low.y});
    }

    activeRenderer->beginFrame(info);
    lastDrawn.clear();
    // The whole list is sent even when changedArea is set; the area only tells the renderer where
    // pixels differ.
    for (const Quad& quad : quads) {
        activeRenderer->drawQuad(quad);
        lastDrawn.push_back(drawnQuad(quad));
    }
    activeRenderer->endFrame();
    lastFrameInfo = info;
    isRedrawRequested = false;
    hasDrawnLastStep = true;
    ++framesDrawn;
}

void Director::setView(Ptr<View> newView) {
    view = std::move(newView);
    updateResolution(false);
}

Size Director::getFrameSize() const {
    // Without a view the frame equals the design size, which gives a scale of 1 for any positive
    // size.
    return view ? view->getFrameSize() : designSize;
}

void Director::setFrameSize(Size pixels) {
    // Written as negated comparisons so that NaN is refused along with sizes below 1.
    if (!view || !(pixels.width >= 1) || !(pixels.height >= 1)) return;
    if (pixels == view->getFrameSize()) return;
    view->setFrameSize(pixels);
    updateResolution(true);
    if (runningScene) tellSceneOfVisibleArea(*runningScene);
}

void Director::tellSceneOfVisibleArea(Scene& scene) {
    Ptr<Scene> keep(&scene);
    // Set before the notification, so the scene's handler already reads the new size.
    scene.setContentSize(winSize);
    scene.onVisibleAreaChanged();
}

void Director::setDesignResolutionSize(Size design, ResolutionPolicy policy) {
    designSize = design;
    resolutionPolicy = policy;
    updateResolution(false);
}

void Director::updateResolution(bool keepsCentre) {
    // Taken from the old origin and size, so it must come before either is overwritten.
    const Vec2 centre = visibleOrigin + Vec2{winSize.width / 2, winSize.height / 2};
    const Size frame = getFrameSize();
    // Guards the divisions below: an empty frame or design falls back to scale 1 and origin zero.
    if (frame.width <= 0 || frame.height <= 0 || designSize.width <= 0 || designSize.height <= 0) {
        winSize = designSize;
        frameScale = 1;
        visibleOrigin = {};
        return;
    }
    ResolutionPolicy policy = resolutionPolicy;
    if (policy == ResolutionPolicy::ShowAll) {
        // Picks the axis that keeps the whole design area visible and extends the other. A 480x320
        // design in a 960x720 frame (0.75 against 0.67) fixes the width: scale 2, winSize 480x360.
        // In a 1280x640 frame it fixes the height: 640x320.
        const bool isTaller = frame.height / frame.width > designSize.height / designSize.width;
        policy = isTaller ? ResolutionPolicy::FixedWidth : ResolutionPolicy::FixedHeight;
    }
    if (policy == ResolutionPolicy::FixedWidth) {
        frameScale = frame.width / designSize.width;
        winSize = {designSize.width, frame.height / frameScale};
    } else {
        frameScale = frame.height / designSize.height;
        winSize = {frame.width / frameScale, designSize.height};
    }
    // Growing from 480x320 at origin zero to 480x360 keeps the centre at (240, 160) by moving the
    // origin to (0, -20).
    visibleOrigin = keepsCentre ? centre - Vec2{winSize.width / 2, winSize.height / 2} : Vec2{};
}

Vec2 Director::convertFrameToWorld(Vec2 pixel) const {
    const Size frame = getFrameSize();
    // Pixel rows count down and world y counts up. In a 960x720 frame at scale 2 with origin zero,
    // pixel (100, 20) becomes (50, 350).
    return visibleOrigin + Vec2{pixel.x / frameScale, (frame.height - pixel.y) / frameScale};
}

void Director::reset() {
    // The scene is taken down before the listeners, actions and timers are cleared, so its exit
    // code can still unregister itself and anything left behind is swept up afterwards. The view,
    // renderer and design size stay.
    Ptr<Scene> old = std::exchange(runningScene, nullptr);
    nextScene.reset();
    if (old) {
        if (old->isRunning()) old->onExit();
        old->cleanup();
    }
    old.reset();
    queuedInput.clear();
    touchDispatcher.removeAllListeners();
    actionManager.removeAllActions();
    scheduler.unscheduleAll();
    frameCount = 0;
    framesDrawn = 0;
    hasDrawnLastStep = false;
    // Needed besides clearing lastDrawn: a scene with no quads would otherwise match the empty
    // list and not be drawn.
    isRedrawRequested = true;
    lastDrawn.clear();
    capture.quads.clear();
    totalTime = 0;
    isLoopRunning = true;
}

}  // namespace engine
