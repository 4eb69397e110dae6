// GameScene: the game screen's controls (pause menu, sound and music switches, result panel,
// rating pop-up), the rating decision, the store page and the feedback form.
#include <cctype>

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
#include "engine/ScrollView.h"
#include "engine/TextField.h"
#include "engine/UrlOpener.h"

namespace {
const char* const kStorePath = "/store/apps/details?id=com.game.zelvonic";
const char* const kCannotSendText = "No server: feedback cannot be sent";
}  // namespace

void GameScene::click() {
    if (!isMuteEffect) playEffect(ResourceNames::pauseSound);
}

void GameScene::onPauseButton() {
    engine::log("btn_pause");
    // The comparison relies on the order of the state constants: every state that sorts before
    // GAME_TUTORIAL_END refuses the menu. With the menu already open, a second press neither
    // clicks nor restarts the animation.
    if (game.state < GAME_TUTORIAL_END || isPaused) return;
    click();
    pauseTimeline->gotoFrameAndPlay(0, 16, false);
    isPaused = true;
}

void GameScene::onPauseCloseButton() {
    click();
    pauseTimeline->gotoFrameAndPlay(0, 0, false);
    isPaused = false;
}

// Presses the close button of the topmost open layer, or the pause button when none is open, so
// the back key runs the same handler as a finger would. Returns the layout name and button path
// pressed, such as "pause nod_middle/btn_close", or an empty string when nothing was pressed.
std::string GameScene::onBackKey() {
    // Top first: the form over the rating pop-up over the continue offer and the pause menu.
    struct Target {
        // Worked out while the table is built, before any button fires, so a press that closes one
        // layer cannot make the next one count as well.
        bool isOpen;
        const char* layout;
        const char* path;
    };
    const Target targets[] = {
        {feedbackLayout != nullptr, "feedback", "ScrollView_1/Node_bg/Node_head/Button_1"},
        {isRatePromptOpen(), "rate", "Node_1/Node_2/btn_close_fivestar"},
        {isContinueOfferOpen, "continue", "Node_1/Node_2/btn_close"},
        {isPaused, "pause", "nod_middle/btn_close"},
        // The result panel covers the pause menu: a game that is over is not paused by it.
        {game.state != GAME_OVER, "root", "ZZ/top_right/btn_pause"},
    };
    for (const Target& target : targets) {
        if (!target.isOpen) continue;
        engine::Node* layout = layoutNamed(target.layout);
        auto* button = layout ? layout->getChildByPath<engine::Button>(target.path) : nullptr;
        // Only the first open layer is considered: if its button can't be found the search ends
        // here, rather than pressing something that lies beneath it.
        if (!button) return {};
        button->fireTouchEnded();
        // The press may already have removed the layout, as closing the feedback form does; layout
        // and path point to string literals, so they can still be read.
        return std::string(target.layout) + " " + target.path;
    }
    return {};
}

// The rating pop-up rests hidden at frame 0 and leaves with its "pop" animation.
bool GameScene::isRatePromptOpen() const {
    if (!rateTimeline) return false;
    const int start = rateTimeline->getStartFrame();
    const int end = rateTimeline->getEndFrame();
    if (start == 0 && end == 0) return false;
    const auto pop = rateTimeline->getAnimationInfo(ResourceNames::ratePopAnimation);
    // Judged by the frame range last set, not by the frame on show: 300 to 300 from showRatePrompt
    // counts as open, 0 to 0 from onRateButton as closed, and the "pop" range as closed from the
    // moment it starts. If the layout has no such animation, every range but 0 to 0 is open.
    return !(pop && start == pop->startFrame && end == pop->endFrame);
}

void GameScene::showSwitchImages() {
    if (soundButton) {
        soundButton->loadTextureNormal(isMuteEffect ? "volume_no.png" : "volume_off.png",
                                       engine::LayoutLoader::imageSourceFor(
                                           isMuteEffect ? "volume_no.png" : "volume_off.png"));
    }
    if (musicButton) {
        musicButton->loadTextureNormal(
            isMuteMusic ? "music_no.png" : "music_off.png",
            engine::LayoutLoader::imageSourceFor(isMuteMusic ? "music_no.png" : "music_off.png"));
    }
}

void GameScene::onSoundSwitch() {
    isMuteEffect = !isMuteEffect;
    engine::keyValueStore().setBool("isMute_effect", isMuteEffect);
    showSwitchImages();
}

void GameScene::onMusicSwitch() {
    isMuteMusic = !isMuteMusic;
    // Effects look at their flag each time one is about to play, but music is already running, so
    // this switch has to stop or start it as well as store the choice.
    engine::keyValueStore().setBool("isMute_music", isMuteMusic);
    if (isMuteMusic) {
        engine::audioEngine().stopBackgroundMusic();
    } else {
        engine::audioEngine().playBackgroundMusic(ResourceNames::backgroundMusic, true);
    }
    showSwitchImages();
}

void GameScene::onStarButton(int stars) {
    if (stars == 5) {
        rateTimeline->gotoFrameAndPlay(305, 305, false);
    } else {
        rateTimeline->play(ResourceNames::starAnimation(stars), false);
    }
    // Kept for later: onRateButton chooses the store page or the form by it, and the form shows it
    // and sends it along with the comment.
    rateStars = stars;
}

// Three stars or more go to the store page, one or two to the feedback form, none does nothing.
void GameScene::onRateButton() {
    // Returns before the timeline is touched, so the pop-up stays open until a star is chosen.
    if (rateStars <= 0) return;
    if (rateStars >= 3) {
        rate();
    } else {
        engine::log("打开新页面。。。。");
        showFeedBack();
    }
    // Frame 0 is the hidden rest position that isRatePromptOpen tests for. The pop-up closes on
    // either path, even when rate() refuses the host. The stars are not reset.
    rateTimeline->gotoFrameAndPlay(0, 0, false);
}

void GameScene::rate() {
    const std::string& host = GameSettings::current().storeHost;
    // Checked before it is joined into the address, so a setting that is more than a bare host
    // name can't change where the link leads.
    if (!GameSettings::isPlainHost(host)) {
        engine::log(
            "Error: the store host setting \"%s\" is not a host name; the store page is not opened",
            host.c_str());
        return;
    }
    engine::urlOpener().openUrl("https://" + host + kStorePath);
}

void GameScene::showFeedBack() {
    const std::string& file = ResourceNames::feedbackLayout;
    // The form opens showing the stars given, at the centre of the visible area.
    auto form = engine::LayoutLoader::createNode(file);
    auto timeline = engine::LayoutLoader::createTimeline(file);
    // The timeline is itself an action: it has to run on the form before it can move any of the
    // form's frames.
    form->runAction(timeline);
    // Equal start and end hold one still frame: 1 star gives frame 0, 2 stars frame 1. The max
    // keeps 0 stars at frame 0 instead of -1.
    timeline->gotoFrameAndPlay(std::max(0, rateStars - 1), std::max(0, rateStars - 1), false);
    auto& director = engine::Director::instance();
    const engine::Vec2 center =
        director.getVisibleOrigin() +
        engine::Vec2{director.getVisibleSize().width / 2, director.getVisibleSize().height / 2};
    form->setPosition(center);
    addChild(form, 1500);
    // A plain pointer: the scene's child list keeps the form alive after the local one goes, and
    // closeFeedBack clears this before the form is removed. While it is set, the back key treats
    // the form as the top layer.
    feedbackLayout = form.get();
    // The form goes once its "sent" animation has played.
    engine::Node* formNode = form.get();
    // Ranges other than the "sent" animation, such as the still star frame, can end here too, so
    // the range is compared before closing. The timeline is captured as a plain pointer, since an
    // owning one stored in its own callback would keep it alive forever.
    timeline->setLastFrameCallback([this, formNode, timeline = timeline.get()] {
        const auto suc = timeline->getAnimationInfo(ResourceNames::feedbackSentAnimation);
        if (suc && timeline->getEndFrame() == suc->endFrame &&
            timeline->getStartFrame() == suc->startFrame) {
            closeFeedBack(formNode);
        }
    });
    // Its body at the visible centre too; without any of its parts the form cannot work.
    if (engine::Node* body = form->getChildByName("ScrollView_1")) {
        // The centre is in scene coordinates while a node's position is relative to its parent, so
        // it is converted first.
        body->setPosition(body->getParent()->convertToNodeSpace(center));
    }
    auto* closeButton =
        form->getChildByPath<engine::Button>("ScrollView_1/Node_bg/Node_head/Button_1");
    auto* sendButton = form->getChildByPath<engine::Button>("ScrollView_1/Node_bg/Button_send");
    auto* comment =
        form->getChildByPath<engine::TextField>("ScrollView_1/Node_bg/Node_sug/TextField_1");
    auto* email =
        form->getChildByPath<engine::TextField>("ScrollView_1/Node_bg/Node_add/TextField_1_0");
    // Tested before any handler is attached, as the handlers use these pointers unchecked. The
    // form is already on the scene by now, so it is taken down through closeFeedBack, which also
    // clears feedbackLayout.
    if (!closeButton || !sendButton || !comment || !email) {
        engine::log("Error: layout %s lacks a part of the feedback form", file.c_str());
        closeFeedBack(formNode);
        return;
    }
    closeButton->setTouchEndedHandler([this, formNode](engine::Button*) {
        engine::log("btn_close_feedBack");
        closeFeedBack(formNode);
    });
    // Send only with a comment.
    sendButton->setEnabled(false);
    comment->setString("");
    comment->setEventHandler([sendButton](engine::TextField* field, engine::TextFieldEvent) {
        // Runs on every field event, whatever its kind, so emptying the comment disables sending
        // again. The address plays no part and may stay empty.
        sendButton->setEnabled(!field->getString().empty());
    });
    email->setString("");
    email->setInputKind(engine::TextFieldInput::Email);
    // Without a server nothing can go anywhere: the form says so where it asks for a comment,
    // and sending keeps what was typed on screen rather than thanking for nothing.
    const bool canSend = !NetLogTool::getBaseUrl().empty();
    if (!canSend) {
        if (auto* title = form->getChildByPath<engine::Label>("ScrollView_1/Node_bg/text_title"))
            title->setString(kCannotSendText);
    }
    // Sending reports the comment and the address, then plays the "sent" animation. Neither
    // is ever logged: they are the player's own words and address.
    sendButton->setTouchEndedHandler([this, comment, email, canSend,
                                      timeline = timeline.get()](engine::Button* button) {
        if (!button->isEnabled()) return;
        engine::log("btn_send");
        if (!canSend) {
            engine::log("feedback: not sent, no statistics server is set");
            showAlertText("Feedback cannot be sent");
            return;
        }
        NetLogTool::getInstance()->logComment(rateStars, comment->getString(), email->getString());
        // The form is not closed here: the last-frame callback above does that when this animation
        // ends.
        timeline->play(ResourceNames::feedbackSentAnimation, false);
    });
}

// Forgets the form before removing it, since removal may destroy it. The comparison leaves
// feedbackLayout alone if it points to another form.
void GameScene::closeFeedBack(engine::Node* form) {
    if (feedbackLayout == form) feedbackLayout = nullptr;
    form->removeFromParent(true);
}

// Copies the game's value and the scene's own flags, so later moves don't alter a snapshot already
// taken.
GameSnapshot GameScene::snapshot() const {
    GameSnapshot s;
    s.game = game;
    s.bars.reserve(game.board.bars.size());
    for (const rules::Bar& bar : game.board.bars) {
        const Block* b = spriteOf(bar.id);
        // A bar without a sprite is skipped, so the list can be shorter than game.board.bars and
        // the two must not be matched by index.
        if (!b) continue;
        // Gives two columns: the one the board's value holds, then the one read from the sprite's
        // first cell. The sprite needs at least one cell for this.
        s.bars.push_back({bar.width, bar.color, bar.row, bar.col, cellOf(b->cells.front()).col,
                          bar.bomb, b->isMoving, bar.id == game.held});
    }
    s.itemReturn = itemReturn;
    s.itemTip = itemTip;
    s.isPaused = isPaused;
    s.isTipShown = isTipShown;
    s.isContinueOfferOpen = isContinueOfferOpen;
    s.pendingReward = pendingRewardKind;
    s.gamesBegun = gamesBegun;
    s.lastAd = adKind;
    s.isReviving = isReliving;
    s.isBombBlastPlaying = isBreakingActinRunning;
    s.scoreToCountUp = pendingScoreShow;
    s.rateStars = rateStars;
    s.isMusicMuted = isMuteMusic;
    s.areEffectsMuted = isMuteEffect;
    s.mayPlayAlarm = canPlayAlarm;
    s.dragLeftEdge = leftEdge;
    s.dragRightEdge = rightEdge;
    s.boardRect = boardRect;
    for (int r = 0; r < kBoardRows; ++r) {
        for (int c = 0; c < kBoardCols; ++c)
            s.cellCenters[r][c] = cellCenters[r][c];
    }
    return s;
}

// Hands out the scene's own nodes and timelines, not copies. The pointers carry no ownership, so
// they must not be used after the scene lets go of the parts.
ScreenParts GameScene::screenParts() const {
    ScreenParts p;
    p.hintArrow = promptArrow;
    p.hintTarget = promptArrow2;
    p.columnHighlight = columnHighlight;
    p.dragGhost = dragGhost;
    p.tutorialMasks = {tutorialMask1, tutorialMask2, tutorialMask3};
    p.undoVideoIcon = returnVideoIcon;
    p.undoCountLabel = returnCountLabel;
    p.soundButton = soundButton;
    p.musicButton = musicButton;
    p.gameOverTimeline = gameOverTimeline.get();
    p.continueTimeline = continueTimeline.get();
    p.rateTimeline = rateTimeline.get();
    p.previewSprites.assign(preBlockSprites.begin(), preBlockSprites.end());
    return p;
}

void GameScene::startFromGrid(const Grid& grid) {
    game.board.grid = grid;
    initBlock();
}

// Unlike changeItemCount, this neither limits the counts nor writes them to the store, and the
// labels keep their old text until showItemCounts runs.
void GameScene::setAidCounts(int undos, int hints) {
    itemReturn = undos;
    itemTip = hints;
}

// Sets the flag alone: no animation plays and no timer is started to clear it, so a wait turned on
// here lasts until something else turns it off.
void GameScene::setWaiting(SceneWait wait, bool isOn) {
    switch (wait) {
        case SceneWait::BombBlast:
            isBreakingActinRunning = isOn;
            break;
        case SceneWait::Revive:
            isReliving = isOn;
            break;
        case SceneWait::PauseMenu:
            isPaused = isOn;
            break;
    }
}

// Changes the flags only. Nothing is stored, the button images stay as they are, and music already
// playing goes on.
void GameScene::setMuted(bool music, bool effects) {
    isMuteMusic = music;
    isMuteEffect = effects;
}

void GameScene::openFeedback(int stars) {
    // Set first, because showFeedBack takes its opening frame from rateStars.
    rateStars = stars;
    showFeedBack();
}

bool GameScene::showRatePrompt() {
    if (!rateTimeline) return false;
    rateTimeline->gotoFrameAndPlay(300, 300, false);
    return true;
}

// Returns false and changes nothing when the game is already over.
bool GameScene::endWithoutOffer() {
    if (game.state == GAME_OVER) return false;
    // Marked before gameOver() runs; with it set, rewardedClosed pays no revive either.
    game.reviveUsed = true;
    gameOver();
    return true;
}

// Replaces the earlier watcher. An empty function turns watching off, as showAlertText tests it
// before calling.
void GameScene::watchAlerts(std::function<void(const std::string& text)> watcher) {
    onAlertShown = std::move(watcher);
}
