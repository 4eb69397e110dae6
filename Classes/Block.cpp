/*
 * Shows one bar as a sprite and plays its movement and removal. Construction sizes the bar by its
 * cells and hangs one hidden marker in each, whose positions later place the particles. Removal
 * runs on two clocks started together by eliminate(): an action sequence that fades the bar and
 * takes it out, and a scheduled call that draws the burst. Movement runs under one tag, so that it
 * can be replaced or stopped without touching the fade.
 */
#include "Block.h"

#include <string>

#include "CellGeometry.h"
#include "ResourceNames.h"
#include "engine/Director.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/ParticleSystem.h"

namespace {
constexpr float kFadeWait = 0.1f;
constexpr float kFadeTime = 0.23333333f;
// Must stay below kFadeWait + kFadeTime, about 0.333 s, when the bar removes itself: the burst is
// scheduled on the bar and reads its world position.
constexpr float kBurstDelay = 0.23333333f;
constexpr int kMovementTag = 4242;
}  // namespace

engine::Ptr<Block> Block::create(int width, int color,
                                 std::shared_ptr<const BurstSettings> bursts) {
    return engine::Ptr<Block>(new Block(width, color, std::move(bursts)));
}

Block::Block(int barWidth, int barColor, std::shared_ptr<const BurstSettings> bursts)
    : width(barWidth), color(barColor), burstSettings(std::move(bursts)) {
    setAnchorPoint({0.5f, 0.5f});
    setSpriteFrame(ResourceNames::blockFrame(width, color));
    setContentSize({cellsToPoints(width), kCell});
    for (int i = 0; i < width; ++i) {
        auto marker = engine::Sprite::create(ResourceNames::whiteImage);
        marker->setVisible(false);
        // Measured from the bar's left edge: the third marker (i = 2) sits 2.5 cells along.
        marker->setPosition(cellsToPoints(i) + kHalfCell, kHalfCell);
        marker->setContentSize({2, 2});
        cells.push_back(marker.get());
        addChild(marker);
    }
}

// The markers belong to the scene graph as the bar's children; only the list goes here.
Block::~Block() = default;

void Block::eliminate() {
    setLocalZOrder(getLocalZOrder() + 1);
    runAction(engine::Sequence::create({engine::DelayTime::create(kFadeWait),
                                        engine::FadeOut::create(kFadeTime),
                                        engine::RemoveSelf::create()}));
    scheduleOnce([this](float) { addParticleBurst(); }, kBurstDelay, "addeffect");
}

void Block::eliminateWithDelay(float delay) {
    if (isEliminateScheduled) return;
    isEliminateScheduled = true;
    scheduleOnce([this](float) { eliminate(); }, delay, "eliminateWithDelay");
}

void Block::setAsBreakBlock() {
    isBreakBlock = true;
    // Read before the picture changes and set again after it, so the bar still spans its cells
    // whatever size the bomb picture has.
    const engine::Size size = getContentSize();
    setSpriteFrame(ResourceNames::bombFrame(width));
    setContentSize(size);
}

void Block::startMovement(engine::Ptr<engine::FiniteTimeAction> movement) {
    // The old sequence has to go first: its closing callback would otherwise clear isMoving while
    // the new movement is still running.
    stopActionByTag(kMovementTag);
    isMoving = true;
    auto sequence = engine::Sequence::create(
        {std::move(movement), engine::CallFunc::create([this] { isMoving = false; })});
    sequence->setTag(kMovementTag);
    runAction(sequence);
}

void Block::stopMovement() {
    stopActionByTag(kMovementTag);
    // Stopping the sequence skips its closing callback, so the flag is cleared here.
    isMoving = false;
}

Block* Block::getReady() {
    isReady = true;
    return this;
}

// Fog, pieces and stars of the bar's colour at every covered cell, from the settings the scene
// this bar was given.
void Block::addParticleBurst() {
    engine::Scene* running = engine::Director::instance().getRunningScene();
    if (!burstSettings || !running) return;
    const std::string files[3] = {ResourceNames::particleFog(color),
                                  ResourceNames::particlePiece(color),
                                  ResourceNames::particleStar(color)};
    const int zOrders[3] = {color + 110, color + 120, color + 130};
    for (engine::Sprite* marker : cells) {
        const engine::Vec2 at = convertToWorldSpace(marker->getPosition());
        for (int k = 0; k < 3; ++k) {
            auto found = burstSettings->find(files[k]);
            if (found == burstSettings->end()) continue;
            auto particles = engine::ParticleSystem::create(found->second);
            particles->setPosition(at);
            particles->setAutoRemoveOnFinish(true);
            // The particles hang on the running scene, so they outlive the bar. Colour 2 gives
            // orders 112, 122 and 132: fog lies under pieces, pieces under stars.
            running->addChild(particles, zOrders[k]);
        }
    }
}
