// The game screen on screens of every shape: what hangs on the edges of the visible area, and
// a screen laid out again when the frame changes size (a resized window).
#include "LoadingScene.h"
#include "support/GameFixture.h"

using gametest::GameFixture;

namespace {

std::string describe(engine::Size frame) {
    return std::to_string(static_cast<int>(frame.width)) + "x" +
           std::to_string(static_cast<int>(frame.height));
}

const std::string kTutorialDone =
    "store hasOpen true\nstore tutorialFinished true\nstore item_return 3\nstore item_tip 3\n";

class ScreenLayoutTest : public GameFixture {
  protected:
    void startAt(engine::Size frame) {
        runner.reset();
        out.str("");
        RunnerOptions options;
        options.seed = 7;
        options.resourceDir = RESOURCE_DIR;
        options.frameSize = frame;
        runner = std::make_unique<Runner>(options, out);
        lineNumber = 0;
    }

    // A node's world position measured from the point of the visible area's edges that its
    // anchor follows: `across` 0, 0.5 or 1 for the left edge, the middle or the right edge,
    // `up` 0 or 1 for the bottom or the top edge.
    engine::Vec2 fromEdge(const std::string& path, float across, float up) {
        engine::Node* node = game().layoutNamed("root")->getChildByPath(path);
        if (!node) {
            ADD_FAILURE() << "no " << path;
            return {};
        }
        const auto& d = engine::Director::instance();
        const engine::Vec2 edge =
            d.getVisibleOrigin() +
            engine::Vec2{d.getVisibleSize().width * across, d.getVisibleSize().height * up};
        return worldPosition(node) - edge;
    }

    void expectCoversVisibleArea(engine::Node* backdrop, const std::string& where) {
        ASSERT_NE(backdrop, nullptr) << where;
        const auto& d = engine::Director::instance();
        const engine::Rect visible(d.getVisibleOrigin(), d.getVisibleSize());
        const engine::Size size = backdrop->getContentSize();
        const engine::Vec2 low = backdrop->convertToWorldSpace({});
        const engine::Vec2 high = backdrop->convertToWorldSpace({size.width, size.height});
        EXPECT_TRUE(low.x <= visible.minX() && low.y <= visible.minY() &&
                    high.x >= visible.maxX() && high.y >= visible.maxY())
            << where << ": the backdrop leaves part of the screen uncovered";
    }

    // The next frame as drawn, every corner measured from the visible origin.
    engine::RecordingRenderer drawnFrame() {
        engine::RecordingRenderer recorder;
        auto& director = engine::Director::instance();
        director.setRenderer(&recorder);
        runner->advance(1.0 / 60.0);
        director.setRenderer(nullptr);
        for (engine::Quad& quad : recorder.quads) {
            for (engine::Vec2& corner : quad.vertices)
                corner = corner - recorder.info.visibleOrigin;
        }
        return recorder;
    }
};

TEST_F(ScreenLayoutTest, TheTopBarAndTheAnchorsFollowTheEdgesOnEveryPhoneShape) {
    // From 3:4 (a tablet) through 9:16 (the design) to 9:21.
    const engine::Size frames[] = {{1536, 2048}, {1200, 1920}, {720, 1280},
                                   {1080, 2340}, {1440, 3200}, {1080, 2520}};
    const struct {
        const char* path;
        float across, up;
    } pinned[] = {
        {"top_left", 0, 1},
        {"top_center", 0.5f, 1},
        {"top_right", 1, 1},
        {"bottom_left", 0, 0},
        {"Lower_middle", 0.5f, 0},
        {"bottom_right", 1, 0},
        // The top bar.
        {"ZZ/top_center", 0.5f, 1},
        {"ZZ/top_center/Sprite_12", 0.5f, 1},
        {"ZZ/top_center/Sprite_12/text_best", 0.5f, 1},
        {"ZZ/top_right", 1, 1},
        {"ZZ/top_right/btn_pause", 1, 1},
    };
    std::vector<engine::Vec2> atDesign;
    for (const engine::Size frame : frames) {
        startAt(frame);
        run(kTutorialDone + "advance 0.1");
        auto* loading = dynamic_cast<LoadingScene*>(engine::Director::instance().getRunningScene());
        ASSERT_NE(loading, nullptr);
        expectCoversVisibleArea(loading->layout->getChildByName("bg"),
                                "loading, " + describe(frame));
        openGame(false);
        expectCoversVisibleArea(game().layoutNamed("root")->getChildByName("bg"),
                                "game, " + describe(frame));
        for (std::size_t i = 0; i < std::size(pinned); ++i) {
            const engine::Vec2 p = fromEdge(pinned[i].path, pinned[i].across, pinned[i].up);
            if (atDesign.size() < std::size(pinned)) {
                atDesign.push_back(p);
                continue;
            }
            EXPECT_NEAR(p.x, atDesign[i].x, 1e-3f) << pinned[i].path << " on " << describe(frame);
            EXPECT_NEAR(p.y, atDesign[i].y, 1e-3f) << pinned[i].path << " on " << describe(frame);
        }
    }
    // The anchors themselves sit on the edges; the best score and the pause button stand
    // just inside the top edge.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(atDesign[i], engine::Vec2{}) << pinned[i].path;
    EXPECT_LT(atDesign[10].y, 0);
    EXPECT_GT(atDesign[10].y, -100);
}
// A phone turned sideways fits the design's height to its short side; the pause button still
// takes the share of the short side it takes upright, stays on the screen and answers a finger
// over all of it, and goes back to its size when the phone is turned upright again.
TEST_F(ScreenLayoutTest, ThePauseButtonKeepsItsSizeOnASidewaysScreen) {
    // The button's box on the frame, in pixels, and its centre in the world.
    const auto measure = [this](engine::Rect& box, engine::Vec2& centre) {
        const auto& d = engine::Director::instance();
        auto* button = game().layoutNamed("root")->getChildByPath("ZZ/top_right/btn_pause");
        ASSERT_NE(button, nullptr);
        const engine::Size size = button->getContentSize();
        const engine::Vec2 low = button->convertToWorldSpace({}) - d.getVisibleOrigin();
        const engine::Vec2 high =
            button->convertToWorldSpace({size.width, size.height}) - d.getVisibleOrigin();
        const float k = d.getFrameSize().height / d.getVisibleSize().height;
        box = {low * k, engine::Size{(high.x - low.x) * k, (high.y - low.y) * k}};
        centre = (button->convertToWorldSpace({}) +
                  button->convertToWorldSpace({size.width, size.height})) *
                 0.5f;
    };
    engine::Rect upright;
    engine::Vec2 centre;
    startAt({1170, 2532});
    openGame();
    run("advance 1");
    measure(upright, centre);
    const float share = upright.size.height / 1170;

    for (const engine::Size frame : {engine::Size{2532, 1170}, engine::Size{1920, 1080}}) {
        startAt(frame);
        openGame();
        run("advance 1");
        engine::Rect box;
        measure(box, centre);
        EXPECT_NEAR(box.size.height / frame.height, share, 1e-3f) << describe(frame);
        EXPECT_NEAR(box.size.width, box.size.height * upright.size.width / upright.size.height,
                    0.5f)
            << describe(frame);
        EXPECT_TRUE(box.minX() >= 0 && box.minY() >= 0 && box.maxX() <= frame.width &&
                    box.maxY() <= frame.height)
            << describe(frame) << ": the button leaves the screen";
        // A finger near the edge of the grown button opens the pause menu.
        const float reach = 0.4f * box.size.width *
                            engine::Director::instance().getVisibleSize().height / frame.height;
        const std::string at = std::to_string(centre.x - reach) + " " + std::to_string(centre.y);
        run("touch down " + at + "\ntouch up " + at + "\nadvance 0.1");
        EXPECT_TRUE(game().snapshot().isPaused) << describe(frame);
    }

    run("frame-size 1170x2532");
    engine::Rect back;
    measure(back, centre);
    EXPECT_NEAR(back.size.height, upright.size.height, 0.5f);
}

// After a change of frame size the screen shows what a start at that size shows; whatever the
// shell draws around it is the same picture in another place of the world.
TEST_F(ScreenLayoutTest, AResizedScreenIsDrawnAsAStartAtThatSize) {
    const struct {
        engine::Size frame;
        bool whileLoading;  // resized on the loading screen, before the game screen exists
    } cases[] = {
        {{500, 1300}, false},  // taller: room above and below
        {{780, 600}, false},   // wider: room left and right
        {{2400, 600}, false},  // a strip: the backdrop grows to cover it
        {{1080, 2340}, true}, {{1536, 2048}, true},
    };
    for (const auto& c : cases) {
        const std::string line = "frame-size " + describe(c.frame);
        startAt(c.frame);
        openGame();
        const engine::RecordingRenderer expected = drawnFrame();

        startAt({720, 1280});
        if (c.whileLoading) {
            run(kTutorialDone + "advance 1\n" + line);
            openGame(false);
        } else {
            openGame();
            run(line);
        }
        const engine::RecordingRenderer drawn = drawnFrame();

        EXPECT_EQ(drawn.info.visibleSize, expected.info.visibleSize) << line;
        EXPECT_EQ(drawn.info.frameSize, c.frame) << line;
        ASSERT_EQ(drawn.quads.size(), expected.quads.size()) << line;
        int misplaced = 0;
        for (std::size_t i = 0; i < drawn.quads.size(); ++i) {
            const engine::Quad &a = drawn.quads[i], &b = expected.quads[i];
            for (std::size_t k = 0; k < 4; ++k) {
                if (std::abs(a.vertices[k].x - b.vertices[k].x) > 0.01f ||
                    std::abs(a.vertices[k].y - b.vertices[k].y) > 0.01f) {
                    ++misplaced;
                }
            }
            EXPECT_EQ(a.texture ? a.texture->getPath() : "", b.texture ? b.texture->getPath() : "")
                << line << ", quad " << i;
        }
        EXPECT_EQ(misplaced, 0) << line;
    }
}

// A recorded game starts with the screen's size: `start WxH` lays the game out as a run at that
// size does, so the world points of the recording's touches are the same cells. A resize to it
// keeps the old centre, and the cells lie elsewhere in the world.
TEST_F(ScreenLayoutTest, AStartLineStartsTheScreenAtItsSize) {
    const engine::Size phone{1170, 2532};
    startAt(phone);
    openGame();
    const engine::Vec2 cell = game().cellCenter(0, 0);

    startAt({720, 1280});
    run(kTutorialDone + "start " + describe(phone));
    openGame(false);
    EXPECT_EQ(engine::Director::instance().getFrameSize(), phone);
    EXPECT_EQ(game().cellCenter(0, 0), cell);

    startAt({720, 1280});
    run(kTutorialDone + "start\nframe-size " + describe(phone));
    openGame(false);
    EXPECT_NE(game().cellCenter(0, 0), cell);
}

TEST_F(ScreenLayoutTest, TheFrameSizeLineTakesAPixelSize) {
    openGame();
    for (const char* bad : {"frame-size", "frame-size 720", "frame-size 0x600", "frame-size 7x",
                            "frame-size 720x1280x3", "frame-size 20000x600", "frame-size -5x600"}) {
        EXPECT_FALSE(runner->runLine(bad, 1)) << bad;
        EXPECT_NE(runner->errorMessage().find("frame-size takes WxH"), std::string::npos) << bad;
    }
    run("frame-size 1080x2340");
    EXPECT_EQ(engine::Director::instance().getVisibleSize(), (engine::Size{720, 1560}));
}

}  // namespace
