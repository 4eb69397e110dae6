// One bar on the board as the player sees it: a sprite one to four cells wide, moved to where the
// game value puts the bar. Where the bar lies is the value's alone; the hidden marker per covered
// cell only anchors the effects drawn there, and no sprite position decides a cell.
// Owned by the scene graph (a child of the scene or of the board node); the scene's map from
// bar ids to sprites only refers to it. It removes itself from its parent when it has faded out.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Action.h"
#include "engine/ParticleSystem.h"
#include "engine/Sprite.h"

// The particle settings a cleared bar's burst draws, by file name: read and checked once by
// whoever makes the bars, so no file is read while the game runs. A file missing from it shows
// nothing.
using BurstSettings =
    std::unordered_map<std::string, std::shared_ptr<const engine::ParticleSettings>>;

class Block : public engine::Sprite {
  public:
    // `bursts` may be null: the bar then disappears without particles.
    static engine::Ptr<Block> create(int width, int color,
                                     std::shared_ptr<const BurstSettings> bursts);
    Block(int width, int color, std::shared_ptr<const BurstSettings> bursts);
    ~Block() override;

    void eliminate();                      // fade out and go, with the particle burst
    void eliminateWithDelay(float delay);  // the same later; only the first call counts
    void setAsBreakBlock();                // turns the bar into a bomb bar
    Block* getReady();                     // marks the bar as taken by a bomb clearing
    // A bar has one movement at a time: a new one (a lift, a fall) replaces the one running, so
    // the bar heads for the place it was last given and is at rest only when that one ends.
    void startMovement(engine::Ptr<engine::FiniteTimeAction> movement);
    void stopMovement();  // at rest where it stands; the caller puts it in its place

    int barId = 0;                       // the game value's bar it shows
    int width;                           // cells covered, 1..4; the value its cells hold
    int color;                           // 1..5, chooses the picture
    std::vector<engine::Sprite*> cells;  // the hidden markers at its cells' centres, left to right
    bool isMoving = false;               // its movement (a fall or a lift) is running
    bool isBreakBlock = false;           // a bomb bar
    bool isReady = false;                // a bomb clearing has taken it
    bool isEliminateScheduled = false;   // a delayed removal is already scheduled

  private:
    void addParticleBurst();
    std::shared_ptr<const BurstSettings> burstSettings;
};
