// One bar on the board: a sprite one to four cells wide with a hidden marker per covered cell,
// whose world positions tell the scene which cells the bar covers.
// Owned by the scene graph (a child of the scene or of the board node); GameScene::blocks and
// pressingBlock only refer to it. It removes itself from its parent when it has faded out.
#pragma once

#include <vector>

#include "engine/Sprite.h"

class Block : public engine::Sprite {
  public:
    static engine::Ptr<Block> create(int width, int color);
    Block(int width, int color);
    ~Block() override;

    void eliminate();                      // fade out and go, with the particle burst
    void eliminateWithDelay(float delay);  // the same later; only the first call counts
    void setAsBreakBlock();                // turns the bar into a bomb bar
    Block* getReady();                     // marks the bar as taken by a bomb clearing

    int width;                           // cells covered, 1..4; the value its cells hold
    int color;                           // 1..5, chooses the picture
    int row = 0;                         // the grid row it lies in
    std::vector<engine::Sprite*> cells;  // the hidden cell markers, left to right
    bool isMoving = false;               // a fall or a lift is running
    bool isBreakBlock = false;           // a bomb bar
    bool isReady = false;                // a bomb clearing has taken it
    bool isEliminateScheduled = false;   // a delayed removal is already scheduled

  private:
    void addParticleBurst();
};
