// GameScene: creation, the set-up in its fixed order, the grid, its geometry and the bars.
#include <algorithm>
#include <climits>
#include <cmath>
#include <ctime>

#include "Counting.h"
#include "GameGenerator.h"
#include "GameScene.h"
#include "GameSettings.h"
#include "NetLogTool.h"
#include "PlatformBridge.h"
#include "ResourceNames.h"
#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/KeyValueStore.h"
#include "engine/LayoutLoader.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TouchListener.h"
#include "engine/WallClock.h"
#include "rules/Board.h"
#include "rules/RowSupply.h"
#include "rules/RowTables.h"

GameScene* pGameScene = nullptr;
bool gameSceneEntered = false;

namespace {
// Day number of a moment in local time: (year - 1900) * 365 + day of the year from 0.
int dayNumber(std::int64_t seconds) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    return local.tm_year * 365 + local.tm_yday;
}
}  // namespace

engine::Vec2 worldPosition(const engine::Node* node) {
    const engine::Node* parent = node->getParent();
    return parent ? parent->convertToWorldSpace(node->getPosition()) : node->getPosition();
}

std::vector<std::string> GameScene::openingImages() {
    std::vector<std::string> images = {ResourceNames::whiteImage};
    if (!engine::keyValueStore().getBool("tutorialFinished", false)) {
        images.insert(images.end(), {ResourceNames::fingerImage, ResourceNames::mask1Image,
                                     ResourceNames::mask2Image});
    }
    return images;
}

engine::Ptr<GameScene> GameScene::create() {
    engine::Ptr<GameScene> scene(new GameScene());
    if (!scene->init()) return nullptr;
    return scene;
}

GameScene::GameScene() = default;

// The bars, sprites and pop-ups belong to the scene graph; only the lists and the map go here.
GameScene::~GameScene() = default;

bool GameScene::init() {
    // Sprite sheets first: the layouts and bars below take their frames from them.
    auto& frames = engine::SpriteFrameCache::instance();
    frames.addSpriteFramesWithFile(ResourceNames::effectSheet);
    frames.addSpriteFramesWithFile(ResourceNames::blockSheet);
    frames.addSpriteFramesWithFile(ResourceNames::photoSheet);
    isTipShown = false;
    pGameScene = this;
    game.rules = GameSettings::current().rules;
    game.supply.fixedModeChance = game.rules->fixedChance;
    preloadAnimation();
    // Stored settings.
    readStoredSettings();
    // The day of the first start.
    engine::KeyValueStore& store = engine::keyValueStore();
    if (store.getInt("firstOpenDay", 0) == 0) {
        store.setInt("firstOpenDay", dayNumber(engine::wallClock().nowSeconds()));
    }
    if (!isMuteMusic)
        engine::audioEngine().playBackgroundMusic(ResourceNames::backgroundMusic, true);
    // Score pop-up, resting invisible at the centre of the visible area.
    auto& director = engine::Director::instance();
    const engine::Vec2 visibleCenter =
        director.getVisibleOrigin() +
        engine::Vec2{director.getVisibleSize().width / 2, director.getVisibleSize().height / 2};
    auto scorePopUp = engine::LayoutLoader::createNode(ResourceNames::scoreLayout);
    scoreEffectNode = scorePopUp.get();
    scoreEffectNode->setPosition(visibleCenter);
    scoreEffectNode->setOpacity(0);
    addChild(scorePopUp, 300);
    scoreEffectTimeline = engine::LayoutLoader::createTimeline(ResourceNames::scoreLayout);
    scoreEffectNode->runAction(scoreEffectTimeline);
    scoreEffectTimeline->gotoFrameAndPause(0);
    // Touches.
    auto listener = engine::TouchListener::create();
    listener->onTouchBegan = [this](const engine::Touch& t) { return onTouchBegan(t); };
    listener->onTouchMoved = [this](const engine::Touch& t) { onTouchMoved(t); };
    listener->onTouchEnded = [this](const engine::Touch& t) { onTouchEnded(t); };
    listener->onTouchCancelled = [this](const engine::Touch&) { onTouchCancelled(); };
    director.getTouchDispatcher().addListener(listener, this);
    // Effects, layouts, then the board, which needs the layout's geometry.
    initEmitterSettingMap();
    initMap();
    initData();
    // A first launch starts in the tutorial; a finished one plays with the banner.
    if (game.tutorialFinished) {
        changeGameState(GAME_PLAYING);
        showBanner();
    } else {
        changeGameState(GAME_TUTORIAL_01);
    }
    // The preset table for this game and the first preview row.
    flushRoundCount();
    flushPreData();
    // Drag visuals: the band under the held bar and the ghost where it was taken from.
    auto band = engine::Sprite::create(ResourceNames::whiteImage);
    columnHighlight = band.get();
    columnHighlight->setOpacity(30);
    columnHighlight->setContentSize({100, kBoardHeight});
    columnHighlight->setPosition(
        boardNode->convertToNodeSpace(cellCenters[4][0] + engine::Vec2{kHalfCell, kHalfCell}));
    columnHighlight->setVisible(false);
    boardNode->addChild(band, 1);
    auto ghost = engine::Sprite::create();
    dragGhost = ghost.get();
    boardNode->addChild(ghost, 10);
    // Hint pointers.
    auto arrow = engine::Sprite::createWithSpriteFrameName("PromptArrow.png");
    auto arrow2 = engine::Sprite::createWithSpriteFrameName("PromptArrow.png");
    promptArrow = arrow.get();
    promptArrow2 = arrow2.get();
    promptArrow->setVisible(false);
    promptArrow2->setVisible(false);
    addChild(arrow, 20);
    addChild(arrow2, 10);
    // The bars of the starting board, settled.
    initBlock();
    check();
    // The turn cycle and the score count-up.
    schedule([this](float dt) { tick(dt); }, 0.1f, "tick");
    schedule([this](float dt) { countUpScore(dt); }, 0.05f, "score_count_up");
    return true;
}

void GameScene::onEnter() {
    engine::Scene::onEnter();
    // A store that keeps nothing is told to the player once, when the game first shows.
    if (!gameSceneEntered) {
        if (const std::string notice = engine::keyValueStore().notice(); !notice.empty()) {
            engine::log("GameScene: %s", notice.c_str());
            showAlertText(notice, 4.0f);
        }
    }
    gameSceneEntered = true;
    // Minutes of play; entering the stage again keeps the minute already under way.
    if (!isScheduled("onEventPlayTime")) {
        schedule([](float) { NetLogTool::getInstance()->onEventPlayTime(); }, 60.0f,
                 "onEventPlayTime");
    }
}

// Stored settings at creation; a fresh install gets its defaults first.
void GameScene::readStoredSettings() {
    engine::KeyValueStore& store = engine::keyValueStore();
    if (!store.getBool("hasOpen", false)) {
        store.setMany({{"item_return", game.rules->startUndos},
                       {"item_tip", game.rules->startHints},
                       {"hasOpen", true},
                       {"isMute_music", true}});
    }
    // A score below zero is none the game could have stored.
    game.highScore = withinRange(store.getInt("highScore", 0), 0, INT_MAX, "highScore");
    game.score = withinRange(store.getInt("savedScore", 0), 0, INT_MAX, "savedScore");
    isMuteMusic = store.getBool("isMute_music", false);
    isMuteEffect = store.getBool("isMute_effect", false);
    game.tutorialFinished = store.getBool("tutorialFinished", false);
    if (!game.tutorialFinished) {
        game.score = 0;
        game.highScore = 0;
    }
}

void GameScene::initData() {
    // The start pattern: the tutorial board on a first launch, else empty.
    Grid start{};
    if (!game.tutorialFinished) {
        for (int r = 0; r < kBoardRows; ++r)
            start[r] = rules::tutorialStartTable[kBoardRows - 1 - r];
    }
    game.board.grid = start;
    // A finished tutorial means a saved game may be waiting.
    if (game.tutorialFinished) restoreSavedBoard();
    // The tutorial's scripted rows, in the order they come in.
    copyedBoard = start;
    // Geometry around "board_center".
    engine::Node* center = rootLayout->getChildByPath("board_center");
    const engine::Vec2 c = center ? worldPosition(center) : engine::Vec2{360, 640};
    if (!center)
        engine::log("Error: layout %s has no node \"board_center\"",
                    ResourceNames::mainLayout.c_str());
    for (int r = 0; r < kBoardRows; ++r) {
        for (int col = 0; col < kBoardCols; ++col) {
            cellCenters[r][col] = cellCenterAround(c, r, col);
            cellRects[r][col] = cellRectAround(cellCenters[r][col]);
        }
    }
    boardRect = {cellRects[0][0].origin, {kBoardWidth, kBoardHeight}};
    // The preview sprites, one per column at the height of "pre_block_position".
    engine::Node* pre = rootLayout->getChildByPath("pre_block_position");
    const float previewY = pre ? worldPosition(pre).y : cellCenters[0][0].y - kCell;
    if (!pre)
        engine::log("Error: layout %s has no node \"pre_block_position\"",
                    ResourceNames::mainLayout.c_str());
    for (int col = 0; col < kBoardCols; ++col) {
        auto sprite = engine::Sprite::create();
        sprite->setVisible(false);
        sprite->setPosition(boardNode->convertToNodeSpace({cellCenters[0][col].x, previewY}));
        preBlockSprites.push_back(sprite.get());
        boardNode->addChild(sprite, 60);
    }
}

void GameScene::initBlock() {
    game.held = 0;
    for (const rules::Bar& bar : game.board.bars) {
        if (Block* block = takeSprite(bar.id)) block->removeFromParent(true);
    }
    game.board.bars.clear();
    // Row by row from the bottom, each bar with a colour drawn in turn.
    GameGenerator gen;
    for (int r = 0; r < kBoardRows; ++r) {
        for (const rules::BarStart& start : rules::decodeRow(game.board.grid[r])) {
            const rules::Bar bar{game.board.nextId++,
                                 r,
                                 start.col,
                                 start.width,
                                 rules::drawColour(*game.rules, gen),
                                 false};
            game.board.bars.push_back(bar);
            makeSprite(bar, barCenter(r, start.col, start.width), false);
        }
    }
}

// The saved board, read into a staging grid and installed only when it is one the game could
// have written: a broken store must not give overlapping bars.
void GameScene::restoreSavedBoard() {
    engine::KeyValueStore& store = engine::keyValueStore();
    Grid saved{};
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c) {
            saved[r][c] = store.getInt("savedata" + std::to_string(r) + std::to_string(c), 0);
        }
    }
    const rules::Decoded decoded = rules::fromGrid(saved, {});
    if (!decoded.board) {
        engine::log("Error: the saved game in the store is broken (%s); starting a new game",
                    decoded.error.c_str());
        game.score = 0;
        return;
    }
    game.board.grid = saved;
}

std::string GameScene::validateGrid(const Grid& grid) {
    return rules::validateGrid(grid);
}

// Every cell rectangle that contains the point is a match and a later match wins, so the
// result is the highest such column and row. The rectangles share their column ranges across
// rows and their row ranges across columns, and only the range the point falls in by
// arithmetic or a neighbour can hold it, so three exact tests per axis give the same answer as
// testing all 80 rectangles (the hint search maps thousands of points in one frame).
CellPosition GameScene::getMapPosition(engine::Vec2 point) const {
    const engine::Vec2 origin = cellRects[0][0].origin;
    // The range the point falls in by arithmetic, give or take one for rounding.
    const float colSpan = (point.x - origin.x) * (1.0f / kCell);
    const float rowSpan = (point.y - origin.y) * (1.0f / kCell);
    if (!(colSpan > -2 && colSpan < kBoardCols + 2 && rowSpan > -2 && rowSpan < kBoardRows + 2))
        return {};
    const int colGuess = static_cast<int>(colSpan);
    const int rowGuess = static_cast<int>(rowSpan);
    int col = -1;
    for (int c = std::max(0, colGuess - 1); c <= std::min(kBoardCols - 1, colGuess + 1); ++c) {
        if (point.x >= cellRects[0][c].minX() && point.x <= cellRects[0][c].maxX()) col = c;
    }
    int row = -1;
    for (int r = std::max(0, rowGuess - 1); r <= std::min(kBoardRows - 1, rowGuess + 1); ++r) {
        if (point.y >= cellRects[r][0].minY() && point.y <= cellRects[r][0].maxY()) row = r;
    }
    if (col < 0 || row < 0) return {};
    return {col, row};
}

engine::Vec2 GameScene::barCenter(int row, int col, int width) const {
    return cellCenters[row][col] + engine::Vec2{barCenterOffset(width), 0};
}

engine::Vec2 GameScene::restingPlace(int row, int col, int width) const {
    if (isOnBoard(row, col)) return barCenter(row, col, width);
    const int onRow = std::clamp(row, 0, kBoardRows - 1);
    const int onCol = std::clamp(col, 0, kBoardCols - 1);
    return barCenter(onRow, onCol, width) +
           engine::Vec2{cellsToPoints(col - onCol), cellsToPoints(row - onRow)};
}

CellPosition GameScene::cellOf(const engine::Node* marker) const {
    return getMapPosition(worldPosition(marker));
}

void GameScene::removeBar(Block* block) {
    const rules::Bar* bar = barOf(block);
    if (!bar) return;
    const int id = bar->id;
    rules::liftBar(game.board.grid, *bar);
    std::erase_if(game.board.bars, [id](const rules::Bar& b) { return b.id == id; });
    if (game.held == id) game.held = 0;
    takeSprite(id)->removeFromParent(true);
}

void GameScene::playEffect(const std::string& file) {
    engine::audioEngine().playEffect(file, false, 1.0f, 0.0f, 1.0f);
}
