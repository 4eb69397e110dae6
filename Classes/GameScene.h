// The game scene: one whole game. It holds the game as the rules' value (the grid, the preview
// row, the row supply, scores, counters, the turn's flags and the state), the board's geometry,
// the sprite of each live bar and every layout node and pop-up, and runs the rules on a 0.1 s
// tick.
// Created once by the loading screen and kept until the process ends; a new game reuses it. The
// Director owns it as the running scene; the global pGameScene points at it for the application
// object and the platform callbacks.
//
// Its methods live in several source files grouped by what they do: GameSceneSetup (creation,
// grid, geometry), GameSceneDrag (touches, pick-up, drop, gravity), GameSceneTurn (the tick,
// states, tutorial), GameSceneClearing (rows, scoring), GameSceneRowSupply (preview rows),
// GameSceneLayout (screens), GameSceneControls (buttons, rating, feedback), GameSceneEffects
// (bomb animations, particles), GameSceneAids (hint, undo, alerts), GameSceneRevive,
// GameSceneEnd (game over, restart, saving) and GameSceneAds (advertisements and rewards).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "Block.h"
#include "CellGeometry.h"
#include "GameState.h"
#include "engine/BitmapLabel.h"
#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/ParticleSystem.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Timeline.h"
#include "engine/Touch.h"
#include "engine/Value.h"
#include "rules/Board.h"
#include "rules/Game.h"
#include "rules/RowTables.h"

constexpr int kBoardRows = rules::kRows;
constexpr int kBoardCols = rules::kCols;
constexpr int kPresetRowCount = rules::kPresetRowCount;
constexpr int kFixedSetRows = rules::kFixedSetRows;
constexpr int kTutorialRowCount = rules::kTutorialRowCount;
using Row = rules::Row;
using Grid = rules::Grid;

struct CellPosition {
    int col = -1;
    int row = -1;
    bool operator==(const CellPosition&) const = default;
};

// A tutorial step: the one bar it lets the player take is the bar centred on `home`, where its
// finger starts; the move counts once that bar's centre reaches `target`.
struct TutorialStep {
    GameState state;
    CellPosition home;
    CellPosition target;
};
// The step of a tutorial state, or nullptr outside the tutorial.
const TutorialStep* tutorialStepOf(GameState state);

// The world position of a node (its anchor point).
engine::Vec2 worldPosition(const engine::Node* node);
// Scales a layout's backdrop, centred on the visible area, until it covers all of it.
void coverVisibleArea(engine::Node* backdrop);

// The full-screen advertisement last asked for; its ad break and its close act on it.
enum class AdKind { None = 0, Opening = 1, GameOver = 2, Background = 3 };
// What the rewarded advertisement being watched pays for.
enum class RewardKind { None = 0, Undo = 1, Hint = 2, Revive = 3 };

// The game and the screen at one moment, as the runner's dump prints them: what the runner, the
// bot and the shells read, in one call.
struct GameSnapshot {
    // A bar as the player sees it: its cells as the rules have them, and the column its first
    // cell is shown in (a bar sliding or nudged by the hint is shown elsewhere).
    struct Bar {
        int width = 0;
        int color = 0;
        int row = 0;
        int col = 0;
        int shownCol = 0;
        bool isBomb = false;
        bool isMoving = false;
        bool isHeld = false;
    };
    rules::Game game;       // the board, preview, supply, score, counters, flags and state
    std::vector<Bar> bars;  // the live bars, in the scene's order
    int itemReturn = 0;
    int itemTip = 0;
    bool isPaused = false;
    bool isTipShown = false;
    bool isContinueOfferOpen = false;  // the continue offer is up and its watch button acts
    RewardKind pendingReward = RewardKind::None;
    std::uint64_t gamesBegun = 0;
    AdKind lastAd = AdKind::None;  // the full-screen advertisement last asked for
    bool isReviving = false;       // a revive's flash is playing
    bool isBombBlastPlaying = false;
    int scoreToCountUp = 0;  // points the score's label has still to count up to
    int rateStars = 0;       // the stars last chosen on the rating pop-up
    bool isMusicMuted = false;
    bool areEffectsMuted = false;
    bool mayPlayAlarm = true;  // the alarm sounds when the board next comes near the top
    // How far the held bar may slide, as its centre's x between the edges.
    float dragLeftEdge = 0;
    float dragRightEdge = 0;
    // Where the board's cells are on the screen, in design points.
    engine::Rect boardRect;
    std::array<std::array<engine::Vec2, kBoardCols>, kBoardRows> cellCenters{};
};

// What of the scene's own animations holds the turn and the touches, as they set it.
enum class SceneWait { BombBlast, Revive, PauseMenu };

// The screen's parts that the tests and the bot look at, read only.
struct ScreenParts {
    const engine::Sprite* hintArrow = nullptr;   // on the leading end of the hinted bar
    const engine::Sprite* hintTarget = nullptr;  // where the hinted bar goes
    const engine::Sprite* columnHighlight = nullptr;
    const engine::Sprite* dragGhost = nullptr;
    std::array<const engine::Sprite*, 3> tutorialMasks{};
    const engine::Node* undoVideoIcon = nullptr;
    const engine::BitmapLabel* undoCountLabel = nullptr;
    const engine::Button* soundButton = nullptr;
    const engine::Button* musicButton = nullptr;
    const engine::Timeline* gameOverTimeline = nullptr;
    const engine::Timeline* continueTimeline = nullptr;
    const engine::Timeline* rateTimeline = nullptr;
    std::vector<const engine::Sprite*> previewSprites;
};

class GameScene : public engine::Scene {
  public:
    GameSnapshot snapshot() const;
    // The game as the rules hold it.
    const rules::Game& value() const { return game; }
    ScreenParts screenParts() const;

    // --- A position set up by hand (tests, benchmarks, tools) --------------------------------
    // Each sets what it names, as the game or the store would have, and shows, stores and
    // checks nothing for it.
    // The game goes on from `value` in place of its own; the sprites stay as they are, so a
    // caller that changes bars shows the change itself (or sets up a screen that disagrees).
    void continueFrom(const rules::Game& value) { game = value; }
    // The bars are taken off and the grid's bars are made anew, the rest of the game kept.
    void startFromGrid(const Grid& grid);
    void setAidCounts(int undos, int hints);  // the counters only: their badges are not redrawn
    void setLastAd(AdKind kind) { adKind = kind; }
    void setPendingReward(RewardKind kind) { pendingRewardKind = kind; }
    void setWaiting(SceneWait wait, bool isOn);
    void setMuted(bool music, bool effects);  // the settings only: the switches are not redrawn
    void setScoreToCountUp(int points) { pendingScoreShow = points; }
    // The grid the hint search tries its moves on.
    const Grid& hintScratch() const { return copyedBoard; }
    // The burst effects' settings every bar the scene makes is given.
    std::shared_ptr<const BurstSettings> burstSettings() const { return emitterSettingMap; }
    // What the runner's and the browser tests' shortcuts do: the feedback form as a rating of
    // `stars` opens it; the rating pop-up as it stands once it has come in (false when there is
    // none yet); the game ended as on a full board, with no continue offer (false when it has
    // ended already).
    void openFeedback(int stars);
    bool showRatePrompt();
    bool endWithoutOffer();
    // Sees every alert shown from now on (for a runner's trace), in place of any earlier one.
    void watchAlerts(std::function<void(const std::string& text)> watcher);
    bool watchesAlerts() const { return static_cast<bool>(onAlertShown); }

    static engine::Ptr<GameScene> create();  // nullptr when the set-up fails
    // The pictures a new game screen makes sprites of as it opens: the bars' marker, and on a
    // first launch the tutorial's finger and masks. A shell may read them in beforehand.
    static std::vector<std::string> openingImages();
    GameScene();
    ~GameScene() override;

    void onEnter() override;

    // --- Set-up, grid and geometry -----------------------------------------------------------
    // The value's bars made anew from its grid, row by row from the bottom, each with a colour
    // drawn in turn and a sprite on its cells; the bars there were go, sprites and all.
    void initBlock();
    CellPosition getMapPosition(engine::Vec2 point) const;
    void restoreSavedBoard();
    // Why a grid could not have come from the game, or an empty text when it could.
    static std::string validateGrid(const Grid& grid);

    // --- Drag, drop and gravity --------------------------------------------------------------
    bool onTouchBegan(const engine::Touch& touch);
    void onTouchMoved(const engine::Touch& touch);
    void onTouchEnded(const engine::Touch& touch);
    void pickUpBlock(Block* block);
    void calEdge();
    void dropBlock(Block* block);
    void cancelHold();  // a held bar goes back where it was taken, and the touch does nothing more
    bool mayTakeInTutorial(const rules::Bar& bar) const;
    int getCanMoveDownCount(Block* block);
    int dropColumn() const;  // the first column the held bar lands on if dropped now
    void moveDown(Block* block, int rows);
    bool check();
    bool blocksIsRunningAction() const;
    void sortBlocksByRow();

    // --- Turn cycle, states and tutorial -----------------------------------------------------
    void tick(float dt);
    void changeGameState(GameState state);
    bool gameIsBusy() const;

    // --- Row clearing and scoring ------------------------------------------------------------
    int checkElimination();
    void addScore(int points);
    void countUpScore(float dt);
    int getMaxRow() const;
    int getEmptyRowCount() const;

    // --- Row supply --------------------------------------------------------------------------
    void choosePresetTable();
    void flushPreData();
    void enterFixedMode();
    void addPreDataToBoard();
    void addPreDataToBoardSoon(const std::string& key);  // the turn waits for it

    // --- Screens, controls and effects -------------------------------------------------------
    // The screen's layouts by the names scripts and tests give them ("root", "pause",
    // "gameover", "continue", "rate", "feedback"); null for another name or one not open.
    engine::Node* layoutNamed(const std::string& name) const;
    // A new frame size: the anchors are pinned again.
    void onVisibleAreaChanged() override;
    // The back key (Escape on the desktop) closes the open pop-up or menu, the one on top first,
    // and so resumes from the pause menu; with none open it presses pause. Returns the button
    // it pressed as a runner script names it ("LAYOUT PATH"), empty when it pressed none.
    std::string onBackKey();
    bool isRatePromptOpen() const;
    void onStarButton(int stars);
    void onRateButton();
    void rate();

    // --- Hint, undo and counters -------------------------------------------------------------
    bool tipUser();
    void showItemCounts();
    // The most uses a counter holds: as many digits as its badge shows.
    static constexpr int kMostItems = 999;
    void returnToLastStep();
    void showAlertText(const std::string& text, float seconds = 0.6f);

    // --- Revive, saving and game end ---------------------------------------------------------
    void reLife();
    void saveGame();
    void gameOver();
    void restart();
    void offerContinue();  // the continue offer comes up, with its countdown

    // --- Advertisements ----------------------------------------------------------------------
    void showLoadingAd();
    void showGameOverAd();
    void showBackgroundAd();
    void rewardedClosed(bool earned);
    void interstitialClosed();

    // --- Helpers -----------------------------------------------------------------------------
    engine::Vec2 cellCenter(int row, int col) const { return cellCenters[row][col]; }
    // Where a bar of `width` whose first cell is (row, col) rests: the middle of its cells.
    engine::Vec2 barCenter(int row, int col, int width) const;
    // The same for any row, also one past the board's edges (a bar pushed over the top).
    engine::Vec2 restingPlace(int row, int col, int width) const;
    // The cell a marker is shown in. The game goes by the value's bars; only the display
    // checks read this.
    CellPosition cellOf(const engine::Node* marker) const;
    // The bar leaves the value, its cells with it, and its sprite the screen.
    void removeBar(Block* block);
    // The sprite that shows the value's bar `id`, or nullptr.
    Block* spriteOf(int id) const;
    // The value's bar a sprite shows, or nullptr for a sprite that shows none (one fading out).
    const rules::Bar* barOf(const Block* block) const;
    // The sprites of the value's bars, in the value's order.
    std::vector<Block*> barSprites() const;
    // The sprite of the bar under the finger, or nullptr.
    Block* heldBlock() const { return spriteOf(game.held); }
    // How many sprites show bars: one for each of the value's bars.
    std::size_t barSpriteCount() const { return sprites.size(); }

  private:
    // The scene's own steps, called from its methods, its callbacks and its timelines only.

    // --- Creation and set-up -----------------------------------------------------------------
    bool init();
    void initData();
    void readStoredSettings();

    // --- Drag, turn and scoring --------------------------------------------------------------
    void onTouchCancelled();  // the system took the finger away: the held bar goes back
    void showTutorialStep(engine::Node* finger, engine::Sprite* maskToHide,
                          engine::Sprite* maskToShow, CellPosition cell, float dx, float delay,
                          const std::string& key);
    // The score's labels, pop-up and sounds for points the rules credited.
    void showPoints(int points, const rules::ScoreCredit& credit);
    void flushRoundCount();

    // --- Screens, controls and effects -------------------------------------------------------
    void initMap();
    void adapt();
    void click();  // the button click sound, when effects are on
    void onPauseButton();
    void onPauseCloseButton();
    void onSoundSwitch();
    void onMusicSwitch();
    void showSwitchImages();
    void showFeedBack();
    void closeFeedBack(engine::Node* form);
    void preloadAnimation();
    void initEmitterSettingMap();

    // --- Hint, undo and counters -------------------------------------------------------------
    void showTip(Block* block, engine::Vec2 home, int direction, int cells);
    void stopNudge(Block* block);  // the hint's wiggle ends and the bar is back on its cells
    void onReturnButton();
    void onTipButton();
    // Moves `counter` by `change` within 0..kMostItems and stores the change made under `key`.
    void changeItemCount(int& counter, const char* key, int change);
    void hideTip();  // the arrow and the highlight go, and the next hint press may search again

    // --- Revive, saving and game end ---------------------------------------------------------
    void realOver(bool isShowingAd);
    // Stops what a game that ended still has on its way: the result panel, its sounds and
    // advertisement, the continue offer and a revive it asked for, a revive's flash, a hint.
    void cancelEndedGame();
    void closeContinueOffer();  // plays the offer's closing; its watch button no longer acts
    void onContinueFrameEvent(const std::string& event);

    // --- Advertisements ----------------------------------------------------------------------
    void showRestartAd();
    void adBreakPlayOver();
    void onAdFrameEvent(const std::string& event);
    void onRewardedButton();

    // --- Helpers -----------------------------------------------------------------------------
    void playEffect(const std::string& file);  // once, pitch 1, pan 0, gain 1; no mute test

  private:
    // --- The game and the screen -------------------------------------------------------------
    // The game itself: the grid and the bars, the score, counters, the turn's flags, the state,
    // the row supply, the bar held and the cell it was taken from, and the grids the undo goes
    // back to. It alone says where a bar lies.
    rules::Game game;
    Grid copyedBoard{};
    engine::Vec2 cellCenters[kBoardRows][kBoardCols]{};
    engine::Rect cellRects[kBoardRows][kBoardCols]{};
    engine::Rect boardRect;
    engine::Sprite* columnHighlight = nullptr;
    std::vector<engine::Sprite*> preBlockSprites;
    engine::Sprite* dragGhost = nullptr;
    engine::Node* rootLayout = nullptr;
    engine::Node* pauseLayout = nullptr;
    engine::Node* continueLayout = nullptr;
    engine::Node* itemRewardLayout = nullptr;
    engine::Node* rateLayout = nullptr;
    engine::Ptr<engine::Timeline> gameOverTimeline, continueTimeline, rateTimeline;
    engine::Button* musicButton = nullptr;
    engine::Button* soundButton = nullptr;
    bool isMuteMusic = false;
    bool isMuteEffect = false;
    engine::Node* gameOverLayout = nullptr;
    bool isPaused = false;
    engine::Sprite* promptArrow = nullptr;
    engine::Sprite* promptArrow2 = nullptr;
    RewardKind pendingRewardKind = RewardKind::None;
    int itemReturn = 0;
    int itemTip = 0;
    engine::BitmapLabel* returnCountLabel = nullptr;
    engine::Node* returnVideoIcon = nullptr;
    engine::Node* comboLayout = nullptr;
    engine::Sprite* tutorialMask1 = nullptr;
    engine::Sprite* tutorialMask2 = nullptr;
    engine::Sprite* tutorialMask3 = nullptr;
    engine::Node* adLayout = nullptr;
    AdKind adKind = AdKind::None;
    bool isReliving = false;
    bool isBreakingActinRunning = false;
    bool isTipShown = false;
    // Each burst effect's settings, read and checked once when the scene is made and handed to
    // every bar it makes.
    std::shared_ptr<BurstSettings> emitterSettingMap = std::make_shared<BurstSettings>();
    float leftEdge = 0;
    float rightEdge = 0;
    bool canPlayAlarm = true;
    int pendingScoreShow = 0;
    // Games this scene has begun: the stored count stops at its largest value, this does not.
    std::uint64_t gamesBegun = 0;
    int rateStars = 0;
    bool isContinueOfferOpen = false;        // the continue offer is up and its watch button acts
    engine::Node* feedbackLayout = nullptr;  // the feedback form while it is open

    // The screen's nodes and timelines that only the scene's own methods use.
    engine::Ptr<engine::Timeline> rootTimeline, pauseTimeline, alarmLightTimeline,
        itemRewardTimeline, tipGuideTimeline, returnGuideTimeline, newRecordTimeline;
    engine::BitmapLabel* bestLabel = nullptr;
    engine::BitmapLabel* scoreLabel = nullptr;
    engine::Node* boardNode = nullptr;
    engine::Node* scoreEffectNode = nullptr;
    engine::Ptr<engine::Timeline> scoreEffectTimeline;
    engine::BitmapLabel* tipCountLabel = nullptr;
    bool isMoveUnsaved = false;  // a move was made; the board is saved once it has settled
    engine::Node* tipVideoIcon = nullptr;
    engine::Ptr<engine::Timeline> comboTimeline;
    engine::Button* returnButton = nullptr;
    engine::Button* tipButton = nullptr;
    engine::Label* adTipText = nullptr;
    engine::Ptr<engine::Timeline> adTimeline;
    // How far the finger has slid the held bar from where it was taken, kept between the edges.
    float dragOffset = 0;
    // The ad break playing announces an opening or background advertisement, which its end
    // requests; the restart's break requests its own and leaves this alone.
    bool adBreakRequestsAd = false;
    // Sees every alert shown (for a runner's trace); empty in the game.
    std::function<void(const std::string& text)> onAlertShown;

  private:
    // The sprite of each of the value's bars, by the bar's id.
    std::unordered_map<int, Block*> sprites;
    // One input played on the game value, and what happened played on the bars' sprites.
    rules::Events playTurn(const rules::Input& input);
    // A sprite for the value's bar, at `at` in the scene's (or with `onBoard`, the board's) space.
    Block* makeSprite(const rules::Bar& bar, engine::Vec2 at, bool onBoard);
    // The sprite of a bar the value no longer has, out of the map; nullptr when none.
    Block* takeSprite(int id);
    void showPass(const rules::Pass& pass);
    void showPush(const rules::Pushed& pushed);
    void showState(GameState state);  // what a state change shows
    void showPreview();
};

// The live game scene, set during its set-up and never cleared.
extern GameScene* pGameScene;
// The game screen has been on stage at least once.
extern bool gameSceneEntered;
// The opening interstitial of this run has been started.
extern bool loadingHasShowed;
