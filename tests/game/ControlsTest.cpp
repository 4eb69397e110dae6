// The game screen's controls: the pause menu and its switches, the result panel, the rating
// pop-up and its decision, the feedback form's send rule.
#include "GameSettings.h"
#include "NetLogTool.h"
#include "engine/TextField.h"
#include "engine/UrlOpener.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

// Drives the game screen's controls with scripted presses and typed text, then checks the outcome
// in the game's snapshot and in the JSON from dump(). SetUp swaps in a URL opener that only
// records, opens a game and empties the start-up's records, so a test sees just what its own steps
// caused. A dump also forgets what it reports, so a test that checks several lists keeps one dump
// in a variable. TearDown takes the opener out again before the base fixture closes down.
class ControlsTest : public GameFixture {
  protected:
    void SetUp() override {
        GameFixture::SetUp();
        // The raw pointer is taken before the move, because the unique_ptr is null afterwards and
        // the tests still have to read the recorded addresses.
        auto opener = std::make_unique<engine::RecordingUrlOpener>();
        urls = opener.get();
        engine::setUrlOpener(std::move(opener));
        openGame();
        runner->advance(0.05);
        dump();
    }
    void TearDown() override {
        engine::setUrlOpener(nullptr);
        GameFixture::TearDown();
    }

    // Matches a whole entry, not a part of it: a timeline is found only with its file and its
    // exact frame range, as in "res/csb/pause.csb 0..16".
    static bool has(const nlohmann::json& list, const std::string& item) {
        return std::find(list.begin(), list.end(), item) != list.end();
    }

    // Not owned: SetUp hands the opener to the engine, so this must not be read once TearDown has
    // replaced it.
    engine::RecordingUrlOpener* urls = nullptr;
};

TEST_F(ControlsTest, ThePauseMenuOpensOutsideTheTutorialStepsAndCloses) {
    for (GameState state : {GAME_TUTORIAL_01, GAME_TUTORIAL_02, GAME_TUTORIAL_03}) {
        changeGame([&](rules::Game& v) { v.state = state; });
        run("press root ZZ/top_right/btn_pause");
        EXPECT_FALSE(game().snapshot().isPaused) << state;
    }
    changeGame([&](rules::Game& v) {
        v.state = GAME_OVER;  // on the result screen it opens
    });
    run("press root ZZ/top_right/btn_pause");
    auto state = dump();
    EXPECT_TRUE(game().snapshot().isPaused);
    EXPECT_TRUE(has(state["timelines"], "res/csb/pause.csb 0..16"));
    EXPECT_TRUE(has(state["sounds"], "res/sound/btn_pause.mp3"));
    EXPECT_TRUE(has(state["log"], "btn_pause"));
    run("press pause nod_middle/btn_close");
    state = dump();
    EXPECT_FALSE(game().snapshot().isPaused);
    // Closing shows up as a jump to the still range 0..0, while opening played 0..16.
    EXPECT_TRUE(has(state["timelines"], "res/csb/pause.csb 0..0"));
}

// onBackKey() returns the button it pressed, written as the layout's name and the node's path, the
// same form the "press" command takes. One key press closes one layer.
TEST_F(ControlsTest, TheBackKeyClosesThePopUpOnTopAndResumesFromThePauseMenu) {
    EXPECT_EQ(game().onBackKey(), "root ZZ/top_right/btn_pause");
    EXPECT_TRUE(game().snapshot().isPaused);
    EXPECT_EQ(game().onBackKey(), "pause nod_middle/btn_close");
    EXPECT_FALSE(game().snapshot().isPaused);
    // A game that ends on a record with the rating pop-up, the form over it, over the pause menu.
    run("press root ZZ/top_right/btn_pause");
    // An assertion that stops the test, since the key presses below count on the pop-up lying
    // between the form and the pause menu.
    ASSERT_TRUE(game().showRatePrompt());
    game().openFeedback(1);
    EXPECT_EQ(game().onBackKey(), "feedback ScrollView_1/Node_bg/Node_head/Button_1");
    EXPECT_EQ(game().layoutNamed("feedback"), nullptr);
    EXPECT_TRUE(game().isRatePromptOpen());
    EXPECT_EQ(game().onBackKey(), "rate Node_1/Node_2/btn_close_fivestar");
    EXPECT_FALSE(game().isRatePromptOpen());
    // The pause menu stayed open under both pop-ups, so the third key press reaches it and resumes
    // the game.
    EXPECT_EQ(game().onBackKey(), "pause nod_middle/btn_close");
    EXPECT_FALSE(game().snapshot().isPaused);
    // The continue offer: the back key declines it.
    changeGame([&](rules::Game& v) { v.state = GAME_OVER; });
    game().offerContinue();
    EXPECT_EQ(game().onBackKey(), "continue Node_1/Node_2/btn_close");
    EXPECT_FALSE(game().snapshot().isContinueOfferOpen);
    // On the result panel it opens no pause menu under it.
    EXPECT_EQ(game().onBackKey(), "");
    EXPECT_FALSE(game().snapshot().isPaused);
    // In the tutorial's steps it presses pause, which does nothing there.
    changeGame([&](rules::Game& v) { v.state = GAME_TUTORIAL_02; });
    game().onBackKey();
    EXPECT_FALSE(game().snapshot().isPaused);
}

TEST_F(ControlsTest, TheSwitchesAreStoredShownAndHeard) {
    // Compares frame pointers, not names: the button must hold the very frame object that the
    // shared cache returns.
    auto frameOf = [](const engine::Button* b) { return b->getNormalRenderer()->getSpriteFrame(); };
    auto& frames = engine::SpriteFrameCache::instance();
    run("press pause nod_middle/btn_sound");
    auto state = dump();
    EXPECT_TRUE(game().snapshot().areEffectsMuted);
    EXPECT_EQ(state["store"]["isMute_effect"], true);
    EXPECT_TRUE(state["sounds"].empty());  // no click
    EXPECT_EQ(frameOf(game().screenParts().soundButton),
              frames.getSpriteFrameByName("volume_no.png").get());
    run("press root ZZ/top_right/btn_pause");  // effects off: the click is silent too
    EXPECT_TRUE(dump()["sounds"].empty());
    run("press pause nod_middle/btn_close");
    // Music starts off on a fresh install; switching it on plays it at once.
    game().setMuted(true, game().snapshot().areEffectsMuted);
    run("press pause nod_middle/btn_music");
    state = dump();
    EXPECT_EQ(state["store"]["isMute_music"], false);
    EXPECT_TRUE(has(state["music"], "play res/sound/background.mp3"));
    // The picture names read the other way round from what one may expect: music_off.png is shown
    // while music plays, music_no.png once it has stopped.
    EXPECT_EQ(frameOf(game().screenParts().musicButton),
              frames.getSpriteFrameByName("music_off.png").get());
    run("press pause nod_middle/btn_music");
    state = dump();
    EXPECT_TRUE(has(state["music"], "stop"));
    EXPECT_EQ(frameOf(game().screenParts().musicButton),
              frames.getSpriteFrameByName("music_no.png").get());
}

TEST_F(ControlsTest, TheResultPanelsButtons) {
    // Set before the presses because the share call carries the score, here as share(321).
    changeGame([&](rules::Game& v) { v.score = 321; });
    run("press gameover nod_middle/btn_rank");
    run("press gameover nod_middle/btn_share");
    const auto state = dump();
    EXPECT_TRUE(has(state["calls"], "com.game.zelvonic.AppActivity.showLeaderBoard()"));
    EXPECT_TRUE(has(state["calls"], "com.game.zelvonic.AppActivity.share(321)"));
    run("press gameover nod_middle/btn_star");
    // Comparing the whole list also shows that the rank and share buttons opened no address; they
    // went through the recorded platform calls.
    EXPECT_EQ(urls->getUrls(),
              (std::vector<std::string>{
                  "https://play.google.com/store/apps/details?id=com.game.zelvonic"}));
}

TEST_F(ControlsTest, AStoreHostThatIsNotAHostOpensNothing) {
    // Calls rate() directly with values that carry a path and query, a space, or a quote followed
    // by shell text. The recorder collects across the loop, so one check at the end covers every
    // value.
    for (const char* host : {"evil.example/x?", "a b", "", "host\";rm -rf /"}) {
        GameSettings::current().storeHost = host;
        game().rate();
    }
    // Put back because the result panel's test expects this host in the address it opens.
    GameSettings::current().storeHost = "play.google.com";
    EXPECT_TRUE(urls->getUrls().empty());
}

// Three stars lead to the store and close the pop-up, two lead to the feedback form. Choosing a
// star only sets the rating; the rate button acts on it.
TEST_F(ControlsTest, TheRatingDecision) {
    run("press rate Node_1/Node_2/btn_rate_fivestar");  // no star: nothing, the pop-up stays
    EXPECT_TRUE(urls->getUrls().empty());
    EXPECT_FALSE(has(dump()["timelines"], "res/csb/fiveStar.csb 0..0"));
    run("press rate Node_1/Node_2/Button_3");
    EXPECT_EQ(game().snapshot().rateStars, 3);
    run("press rate Node_1/Node_2/btn_rate_fivestar");
    EXPECT_EQ(urls->getUrls().size(), 1u);
    EXPECT_TRUE(has(dump()["timelines"], "res/csb/fiveStar.csb 0..0"));
    run("press rate Node_1/Node_2/Button_5");
    EXPECT_TRUE(has(dump()["timelines"], "res/csb/fiveStar.csb 305..305"));
    // Two stars: the feedback form, showing the two-star frame.
    run("press rate Node_1/Node_2/Button_2");
    run("press rate Node_1/Node_2/btn_rate_fivestar");
    const auto state = dump();
    EXPECT_TRUE(has(state["timelines"], "res/csb/feedback.csb 1..1"));
    EXPECT_NE(game().layoutNamed("feedback"), nullptr);
    // Still one address, the one from the three-star rating: two stars opened no store page.
    EXPECT_EQ(urls->getUrls().size(), 1u);
}

TEST_F(ControlsTest, TheFeedbackFormSendsOnlyACommentAndLogsNeitherItNorTheAddress) {
    // The form sends only with a base address set; the next test runs without one and expects no
    // request.
    NetLogTool::setBaseUrl("http://stats.example");  // answered by the runner's recording
    game().openFeedback(1);
    ASSERT_NE(game().layoutNamed("feedback"), nullptr);
    auto* send = game()
                     .layoutNamed("feedback")
                     ->getChildByPath<engine::Button>("ScrollView_1/Node_bg/Button_send");
    auto* comment =
        game()
            .layoutNamed("feedback")
            ->getChildByPath<engine::TextField>("ScrollView_1/Node_bg/Node_sug/TextField_1");
    auto* email =
        game()
            .layoutNamed("feedback")
            ->getChildByPath<engine::TextField>("ScrollView_1/Node_bg/Node_add/TextField_1_0");
    ASSERT_NE(send, nullptr);
    // The comment wraps in its box; the address opens the keyboard for addresses.
    EXPECT_TRUE(comment->isMultiLine());
    EXPECT_FALSE(email->isMultiLine());
    EXPECT_EQ(email->getInputKind(), engine::TextFieldInput::Email);
    EXPECT_FALSE(send->isEnabled());
    run("press feedback ScrollView_1/Node_bg/Button_send");  // disabled: nothing
    EXPECT_FALSE(has(dump()["log"], "btn_send"));
    // One character is enough to enable the button, and deleting it disables the button again, so
    // the rule follows each edit.
    comment->insertText("a");
    EXPECT_TRUE(send->isEnabled());
    comment->deleteBackward();
    EXPECT_FALSE(send->isEnabled());
    run("type feedback ScrollView_1/Node_bg/Node_sug/TextField_1 Too hard & too fast");
    run("type feedback ScrollView_1/Node_bg/Node_add/TextField_1_0 me@example.org");
    run("press feedback ScrollView_1/Node_bg/Button_send");
    const auto state = dump();
    EXPECT_TRUE(has(state["log"], "btn_send"));
    // Searches inside each line, where has() would miss text embedded in a longer entry.
    for (const std::string line : state["log"]) {
        EXPECT_EQ(line.find("Too hard"), std::string::npos) << line;
        EXPECT_EQ(line.find("example.org"), std::string::npos) << line;
    }
    // Stops the test on any other count, since the next line reads the first request. The
    // comment's spaces arrive there as %20.
    ASSERT_EQ(state["http"].size(), 1u);
    EXPECT_NE(state["http"][0].get<std::string>().find("comment=Too%20hard"), std::string::npos);
    // The form goes once its "sent" animation has played.
    runner->advance(3);
    EXPECT_EQ(game().layoutNamed("feedback"), nullptr);
    // The address is set through a static function, so it is cleared here rather than left for the
    // tests that follow.
    NetLogTool::setBaseUrl("");
}

TEST_F(ControlsTest, WithoutAServerTheFeedbackFormSaysItCannotSendAndSendsNothing) {
    game().openFeedback(2);
    auto* title = game()
                      .layoutNamed("feedback")
                      ->getChildByPath<engine::Label>("ScrollView_1/Node_bg/text_title");
    ASSERT_NE(title, nullptr);
    EXPECT_NE(title->getString().find("cannot be sent"), std::string::npos) << title->getString();
    // A comment is typed first so that an empty one cannot be the reason why nothing is sent.
    run("type feedback ScrollView_1/Node_bg/Node_sug/TextField_1 Too hard");
    run("press feedback ScrollView_1/Node_bg/Button_send");
    const auto state = dump();
    EXPECT_TRUE(state["http"].empty());
    EXPECT_FALSE(has(state["timelines"], "res/csb/feedback.csb 10..70"));  // no thanks
    for (const std::string line : state["log"])
        EXPECT_EQ(line.find("Too hard"), std::string::npos) << line;
    EXPECT_NE(game().layoutNamed("feedback"),
              nullptr);  // the form stays until the player closes it
}

TEST_F(ControlsTest, TheFeedbackFormCloses) {
    game().openFeedback(2);
    run("press feedback ScrollView_1/Node_bg/Node_head/Button_1");
    EXPECT_EQ(game().layoutNamed("feedback"), nullptr);
    EXPECT_TRUE(has(dump()["log"], "btn_close_feedBack"));
}

TEST_F(ControlsTest, AnAlertRisesAndGoes) {
    game().showAlertText("No ad loaded");
    // The alert is expected as the last child added; the cast gives null if that child is no
    // label, and the assertion then ends the test.
    auto* alert = dynamic_cast<engine::Label*>(game().getChildren().back().get());
    ASSERT_NE(alert, nullptr);
    const float startY = alert->getPosition().y;
    // Holds a reference, so the label outlives its removal from the screen and its parent and
    // position can still be read below.
    engine::Ptr<engine::Label> watch(alert);
    runner->advance(0.5);
    EXPECT_NE(alert->getParent(), nullptr);
    // Brings the total to 0.65 s: the alert is still there at 0.5 s and gone by now, having risen
    // 100 units.
    runner->advance(0.15);
    EXPECT_EQ(alert->getParent(), nullptr);
    EXPECT_FLOAT_EQ(alert->getPosition().y, startY + 100);
}

}  // namespace
