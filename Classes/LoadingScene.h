// The first screen: a progress bar that fills in five seconds while sprite sheets and sounds
// are preloaded in nine stages; it opens the game once the platform's advertisement service
// is ready. Where the resources are still on their way (ResourceArrival), the stages and the
// game wait for every file the game screen needs, the bar goes no further than the share of
// them that has come, and a line under it says so. Run by GameApplication; the Director owns
// it until the game scene replaces it.
#pragma once

#include "engine/Label.h"
#include "engine/ProgressBar.h"
#include "engine/ResourceArrival.h"
#include "engine/Scene.h"
#include "engine/Timeline.h"

class LoadingScene : public engine::Scene {
  public:
    static engine::Ptr<LoadingScene> create();  // nullptr when the set-up fails

    bool init();
    void onEnter() override;
    void onVisibleAreaChanged() override;
    void update(float dt) override;
    // The stages whose marks the bar has passed, in order (with `isOneStage`, only the first).
    void loadRes(float percent, bool isOneStage = false);
    void enterGameScene();
    // The layout's edge anchors on the visible area's edges; its backdrop covers the area.
    void pinAnchors();
    // What the game screen still waits for (nothing where every file is here).
    static engine::ResourceArrival::Progress gameFilesArriving();

    engine::Node* layout = nullptr;
    engine::ProgressBar* loadingBar = nullptr;
    float loadTime = 0;
    int loadStage = 0;
    engine::Node* adLayout = nullptr;
    engine::Label* adTipText = nullptr;
    engine::Ptr<engine::Timeline> adTimeline;
    // The line under the bar while it waits for files; made the first time it is needed.
    engine::Label* arrivalText = nullptr;

  private:
    void makeAdNotice();
    // The bar at `percent` of its time, held back to the share of the files that has come.
    void showProgress(float percent, const engine::ResourceArrival::Progress& arriving);
};
