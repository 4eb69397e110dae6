// GameScene: the 0.1 s tick that drives whole turns, the game states and the tutorial.
#include "GameGenerator.h"
#include "GameScene.h"
#include "PlatformBridge.h"
#include "ResourceNames.h"
#include "engine/Director.h"
#include "engine/EaseActions.h"
#include "engine/InstantActions.h"
#include "engine/IntervalActions.h"
#include "engine/KeyValueStore.h"
#include "rules/Turn.h"

namespace {
constexpr int kFingerTag = 1000;
const std::string kSecondPushTimer = "addPreDataToBoard1620_3";
const std::string kLowBoardPushTimer = "addPreDataToBoard1888";

// Cells are (column, row). The finger slides from `home` to `target` in each step.
constexpr TutorialStep kTutorialSteps[] = {
    {GAME_TUTORIAL_01, {1, 1}, {3, 1}},
    {GAME_TUTORIAL_02, {6, 3}, {4, 3}},
    {GAME_TUTORIAL_03, {0, 0}, {2, 0}},
};

// The finger's slide of a step, in points.
float slideOf(const TutorialStep& step) {
    return cellsToPoints(step.target.col - step.home.col);
}

engine::Vec2 visibleCenter() {
    auto& director = engine::Director::instance();
    return director.getVisibleOrigin() +
           engine::Vec2{director.getVisibleSize().width / 2, director.getVisibleSize().height / 2};
}

// The finger's endless gesture: a slow move and a quick jump back.
engine::Ptr<engine::Action> fingerGesture(engine::Ptr<engine::FiniteTimeAction> slow,
                                          engine::Ptr<engine::FiniteTimeAction> back) {
    return engine::RepeatForever::create(engine::Sequence::create({slow, back}));
}
}  // namespace

void GameScene::tick(float) {
    const rules::Events events = playTurn(
        rules::Tick{blocksIsRunningAction(), isBreakingActinRunning, isReliving, isPaused});
    if (events.gameOver) gameOver();
    // A move has settled (its clears, falls and rows are in): the board is saved, so a game
    // killed in the foreground loses nothing but the move under way.
    if (isMoveUnsaved && events.settled) {
        isMoveUnsaved = false;
        saveGame();
    }
}

rules::Events GameScene::playTurn(const rules::Input& input) {
    const bool tutorialFinished = game.tutorialFinished;
    GameGenerator gen;
    const rules::Events events = rules::play(game, input, gen);
    // Falling bars head for the cells the value gives them.
    for (const rules::Fall& fall : events.falls)
        moveDown(spriteOf(fall.id), fall.rows);
    // A pushed bar starts one row below the board.
    for (const rules::Pushed& pushed : events.pushes) {
        for (const int id : pushed.added) {
            const rules::Bar& bar = *game.board.find(id);
            makeSprite(
                bar,
                boardNode->convertToNodeSpace(cellCenters[0][bar.col] +
                                              engine::Vec2{barCenterOffset(bar.width), -kCell}),
                true);
        }
    }
    // Bars gone outside a clearing: the undo's and the restart's go now, the revive's flash away
    // a second later.
    for (const int id : events.removed) {
        Block* block = takeSprite(id);
        if (!block) continue;
        if (std::holds_alternative<rules::Revive>(input)) {
            block->scheduleOnce([block](float) { block->eliminate(); }, 1.0f, "blinking");
        } else {
            block->isMoving = true;
            block->removeFromParent(true);
        }
    }
    // The undo's bars, coloured by their widths, stand on their cells at once.
    for (const int id : events.made) {
        const rules::Bar& bar = *game.board.find(id);
        makeSprite(bar, barCenter(bar.row, bar.col, bar.width), false);
    }
    if (events.pass) showPass(*events.pass);
    for (const rules::Pushed& pushed : events.pushes)
        showPush(pushed);
    for (const GameState state : events.states)
        showState(state);
    // The tutorial's last step played, it counts as played on this store.
    if (!tutorialFinished && game.tutorialFinished) {
        engine::keyValueStore().setBool("tutorialFinished", true);
        showBanner();
    }
    // The row that comes a moment later; a state change calls it off.
    if (events.rowSoon != rules::RowSoon::None) {
        scheduleOnce(
            [this](float) { playTurn(rules::PushRow{}); }, 0.01f,
            events.rowSoon == rules::RowSoon::SecondOfTwo ? kSecondPushTimer : kLowBoardPushTimer);
    }
    return events;
}

Block* GameScene::makeSprite(const rules::Bar& bar, engine::Vec2 at, bool onBoard) {
    auto block = Block::create(bar.width, bar.color, emitterSettingMap);
    block->barId = bar.id;
    block->setPosition(at);
    if (bar.bomb) block->setAsBreakBlock();
    if (onBoard) {
        boardNode->addChild(block, 10);
    } else {
        addChild(block, 10);
    }
    sprites[bar.id] = block.get();
    return block.get();
}

Block* GameScene::takeSprite(int id) {
    const auto found = sprites.find(id);
    if (found == sprites.end()) return nullptr;
    Block* block = found->second;
    sprites.erase(found);
    return block;
}

Block* GameScene::spriteOf(int id) const {
    const auto found = sprites.find(id);
    return found == sprites.end() ? nullptr : found->second;
}

const rules::Bar* GameScene::barOf(const Block* block) const {
    if (!block || spriteOf(block->barId) != block) return nullptr;
    return game.board.find(block->barId);
}

std::vector<Block*> GameScene::barSprites() const {
    std::vector<Block*> out;
    out.reserve(game.board.bars.size());
    for (const rules::Bar& bar : game.board.bars)
        out.push_back(spriteOf(bar.id));
    return out;
}

// A row pushed a moment after this tick, under `key` (a state change cancels it); the turn waits
// for it.
void GameScene::addPreDataToBoardSoon(const std::string& key) {
    game.rowOnItsWay = true;
    scheduleOnce([this](float) { playTurn(rules::PushRow{}); }, 0.01f, key);
}

// A row pushed now, outside the turn's timers: a row already on its way stays so, unless the
// push changed the state.
void GameScene::addPreDataToBoard() {
    const bool onItsWay = game.rowOnItsWay;
    game.rowOnItsWay = true;
    const rules::Events events = playTurn(rules::PushRow{});
    if (events.states.empty()) game.rowOnItsWay = onItsWay;
}

const TutorialStep* tutorialStepOf(GameState state) {
    for (const TutorialStep& step : kTutorialSteps) {
        if (step.state == state) return &step;
    }
    return nullptr;
}

// In a tutorial step only the bar the finger shows may be taken, and only once it shows it: the
// list order and the board change while the step's rows come in.
bool GameScene::mayTakeInTutorial(const rules::Bar& bar) const {
    const TutorialStep* step = tutorialStepOf(game.state);
    if (!step) return true;
    const engine::Node* finger = getChildByTag(kFingerTag);
    if (finger && !finger->isVisible()) return false;
    // The bar centred on the home cell: its middle cell, or the right one of its two middle cells.
    return bar.row == step->home.row && bar.col + bar.width / 2 == step->home.col;
}

void GameScene::changeGameState(GameState state) {
    rules::setState(game, state);
    showState(state);
}

void GameScene::showState(GameState state) {
    // Every state change drops the rows due and the hint arrow.
    unschedule(kSecondPushTimer);
    unschedule(kLowBoardPushTimer);
    if (promptArrow) {
        promptArrow->setVisible(false);
        promptArrow->stopAllActions();
    }
    engine::Node* finger = getChildByTag(kFingerTag);
    switch (state) {
        case GAME_TUTORIAL_01: {
            const TutorialStep& step = *tutorialStepOf(state);
            const engine::Vec2 from = cellCenters[step.home.row][step.home.col];
            const engine::Vec2 to = cellCenters[step.target.row][step.target.col];
            auto made = engine::Sprite::create(ResourceNames::fingerImage);
            made->setAnchorPoint({0, 1});
            made->setScale(0.4f);
            made->setPosition(from);
            made->runAction(fingerGesture(engine::MoveTo::create(1.0f, to),
                                          engine::MoveTo::create(0.01f, from)));
            addChild(made, 600, kFingerTag);
            made->setVisible(true);
            auto mask1 = engine::Sprite::create(ResourceNames::mask1Image);
            auto mask2 = engine::Sprite::create(ResourceNames::mask2Image);
            auto mask3 = engine::Sprite::create(ResourceNames::mask1Image);
            mask3->setScaleX(-1);
            for (auto* mask : {mask1.get(), mask2.get(), mask3.get()})
                mask->setPosition(visibleCenter());
            mask2->setVisible(false);
            mask3->setVisible(false);
            tutorialMask1 = mask1.get();
            tutorialMask2 = mask2.get();
            tutorialMask3 = mask3.get();
            addChild(mask1, 500);
            addChild(mask2, 500);
            addChild(mask3, 500);
            scheduleOnce([this](float) { tipUser(); }, 0.1f, "3591");
            break;
        }
        case GAME_TUTORIAL_02:
            if (finger) {
                const TutorialStep& step = *tutorialStepOf(state);
                showTutorialStep(finger, tutorialMask1, tutorialMask2, step.home, slideOf(step),
                                 2.7f, "GAME_TUTORIAL_02");
            }
            break;
        case GAME_TUTORIAL_03:
            if (finger) {
                const TutorialStep& step = *tutorialStepOf(state);
                showTutorialStep(finger, tutorialMask2, tutorialMask3, step.home, slideOf(step),
                                 2.5f, "GAME_TUTORIAL_03");
            }
            break;
        case GAME_TUTORIAL_END:
            if (!finger) break;
            finger->stopAllActions();
            finger->removeFromParent(true);
            for (auto* mask : {tutorialMask1, tutorialMask2, tutorialMask3}) {
                if (mask) mask->setVisible(false);
            }
            if (!game.tutorialFinished) {
                game.tutorialFinished = true;
                engine::keyValueStore().setBool("tutorialFinished", true);
                showBanner();
            }
            break;
        case GAME_PLAYING:
            showBanner();
            break;
        default:
            break;
    }
}

// A tutorial step: the finger and the last step's mask go at once; after `delay` (unless the
// finger is gone by then) the finger shows at `cell`, sliding by `dx` again and again, the
// step's mask shows, and so does a hint.
void GameScene::showTutorialStep(engine::Node* finger, engine::Sprite* maskToHide,
                                 engine::Sprite* maskToShow, CellPosition cell, float dx,
                                 float delay, const std::string& key) {
    finger->stopAllActions();
    finger->setVisible(false);
    if (maskToHide) maskToHide->setVisible(false);
    scheduleOnce(
        [this, maskToShow, cell, dx](float) {
            engine::Node* f = getChildByTag(kFingerTag);
            if (!f) return;
            f->setVisible(true);
            f->setPosition(cellCenters[cell.row][cell.col]);
            f->runAction(fingerGesture(engine::MoveBy::create(1.0f, {dx, 0}),
                                       engine::MoveBy::create(0.01f, {-dx, 0})));
            if (maskToShow) maskToShow->setVisible(true);
            tipUser();
        },
        delay, key);
}

bool GameScene::gameIsBusy() const {
    return blocksIsRunningAction() || game.rowDue || game.twoRowsDue || isBreakingActinRunning ||
           isReliving;
}
