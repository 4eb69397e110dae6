// The first screen: a progress bar that fills in five seconds while sprite sheets and sounds
// are preloaded in nine stages; it opens the game once the platform's advertisement service
// is ready. Run by GameApplication; the Director owns it until the game scene replaces it.
#pragma once

#include "engine/Label.h"
#include "engine/ProgressBar.h"
#include "engine/Scene.h"
#include "engine/Timeline.h"

class LoadingScene : public engine::Scene {
  public:
    static engine::Ptr<LoadingScene> create();  // nullptr when the set-up fails

    bool init();
    void onEnter() override;
    void onVisibleAreaChanged() override;
    void update(float dt) override;
    void loadRes(float percent);
    void enterGameScene();
    // The layout's edge anchors on the visible area's edges; its backdrop covers the area.
    void pinAnchors();

    engine::Node* layout = nullptr;
    engine::ProgressBar* loadingBar = nullptr;
    float loadTime = 0;
    int loadStage = 0;
    engine::Node* adLayout = nullptr;
    engine::Label* adTipText = nullptr;
    engine::Ptr<engine::Timeline> adTimeline;
};
