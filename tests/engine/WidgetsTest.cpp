// Text fields (input method events, UTF-8 editing, maximum length), progress bars (clamping,
// the partial quad) and scroll views (dragging within bounds, scrolling to the ends).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/Label.h"
#include "engine/ProgressBar.h"
#include "engine/Renderer.h"
#include "engine/ScrollView.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextField.h"
#include "support/EngineFixture.h"

using engine::Director;
using engine::ProgressBar;
using engine::Rect;
using engine::ScrollView;
using engine::Size;
using engine::TextField;
using engine::TextFieldEvent;
using engine::Vec2;
using Phase = engine::Director::TouchPhase;

namespace {

// Widgets are driven here the way a running game drives them: text edits and setters are called
// directly, touches are queued on the Director, and frames are stepped so that input is delivered,
// time passes and the scene is drawn. The results are then read from the widget itself, from the
// events a recorder collected, or from the quads a recording renderer holds after the latest
// frame. Touch and drawing checks therefore need the widget in the scene and at least one frame
// after the change. The scroll view tests build on the same fixture and share one view with a tall
// container.
const std::string kUi = std::string(TEST_DATA_DIR) + "/ui/";

class WidgetsTest : public enginetest::EngineFixture {
  protected:
    // The base set-up runs first because it resets the Director; a renderer or scene set before
    // that would not be part of the fresh state.
    void SetUp() override {
        EngineFixture::SetUp();
        // Size, line and ink checks need real glyphs, so text is drawn from a font file at a fixed
        // path on the machine that runs the tests.
        engine::Label::setSystemFontFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
        Director::instance().setRenderer(&renderer);
    }
    // A queued touch takes effect when the Director steps, so one frame follows each phase. Every
    // call therefore also moves time on by 1/60 s.
    void touch(Phase phase, Vec2 at) {
        Director::instance().queueTouch(phase, at);
        frames(1);
    }
    // The Director is given this object's address. The base TearDown sets the renderer back to
    // null before the fixture's members are destroyed, so the pointer does not outlive it.
    engine::RecordingRenderer renderer;
};

// --- TextField ---------------------------------------------------------------------------

struct FieldRecorder {
    // The handler captures this recorder by address, so the recorder must stay alive and in place
    // for as long as the field can report an event. The text is read inside the handler, which
    // shows whether an event comes before or after the change it reports.
    void watch(TextField& field) {
        field.setEventHandler([this](TextField* f, TextFieldEvent e) {
            events.push_back(e);
            texts.push_back(f->getString());
        });
    }
    std::vector<TextFieldEvent> events;
    std::vector<std::string> texts;
};

TEST_F(WidgetsTest, TextFieldReportsEachInputMethodStep) {
    auto field = TextField::create("Your name", "Arial", 24);
    FieldRecorder rec;
    rec.watch(*field);
    scene->addChild(field);

    field->attachWithIME();
    field->attachWithIME();  // already attached: no second event
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_EQ(TextField::getAttached(), field.get());
    field->insertText("Zoë");
    field->insertText("");  // nothing added, nothing reported
    field->deleteBackward();
    field->setString("Ann");  // no event
    field->detachWithIME();
    field->detachWithIME();
    EXPECT_EQ(TextField::getAttached(), nullptr);

    using E = TextFieldEvent;
    // Eight edits and attachment calls after the first attach leave just four events. The texts
    // pair with them: deleting takes both bytes of "ë", giving "Zo", and the silent setString
    // shows up in the text seen at Detach, "Ann".
    EXPECT_EQ(rec.events, (std::vector<E>{E::Attach, E::InsertText, E::DeleteBackward, E::Detach}));
    EXPECT_EQ(rec.texts, (std::vector<std::string>{"", "Zoë", "Zo", "Ann"}));
}

TEST_F(WidgetsTest, TextFieldDeletesWholeUtf8Characters) {
    auto field = TextField::create();
    FieldRecorder rec;
    rec.watch(*field);
    // The four characters take 1, 2, 3 and 4 bytes in UTF-8, ten bytes in all, so a length or a
    // deletion counted in bytes would fail here.
    field->setString("aé€😀");
    EXPECT_EQ(field->getStringLength(), 4u);
    // Successive deletions must remove 4, 3, 2 and then 1 byte. Stopping inside a sequence would
    // leave invalid UTF-8 in the string.
    const std::vector<std::string> expected = {"aé€", "aé", "a", ""};
    for (const std::string& text : expected) {
        field->deleteBackward();
        EXPECT_EQ(field->getString(), text);
    }
    field->deleteBackward();  // empty: nothing to report
    EXPECT_EQ(rec.events.size(), expected.size());
}

TEST_F(WidgetsTest, TextFieldMaximumLengthCountsCharacters) {
    auto field = TextField::create();
    FieldRecorder rec;
    rec.watch(*field);
    field->setMaxLengthEnabled(true);
    field->setMaxLength(3);
    // Text that does not fit is cut, not refused: three characters of "héllo" are kept, which is
    // four bytes. Something was added, so this counts as one event.
    field->insertText("héllo");
    EXPECT_EQ(field->getString(), "hél");
    field->insertText("x");  // full: nothing added, no event
    EXPECT_EQ(rec.events.size(), 1u);
    // The limit holds for setString too, and lowering it afterwards shortens the text already
    // there: "ümlaut" becomes "üml" under 3, then "üm" under 2.
    field->setString("ümlaut");
    EXPECT_EQ(field->getString(), "üml");
    field->setMaxLength(2);
    EXPECT_EQ(field->getString(), "üm");
}

TEST_F(WidgetsTest, TextFieldReturnKeyDetachesAndPlaceholderShowsWhenEmpty) {
    auto field = TextField::create("Type here", "Arial", 24);
    FieldRecorder rec;
    rec.watch(*field);
    EXPECT_EQ(field->getLabel()->getString(), "Type here");
    // No content size has been set, so the field takes its size from the text it shows. The
    // placeholder's width is kept to compare with that of the shorter "ok" later.
    const Size placeholderSize = field->getContentSize();
    EXPECT_GT(placeholderSize.width, 0);

    field->attachWithIME();
    // The newline acts as the return key: the text before it is inserted, the field detaches, and
    // what follows is dropped. The insert is reported before the detach.
    field->insertText("ok\nignored");
    EXPECT_EQ(field->getString(), "ok");
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_EQ(field->getLabel()->getString(), "ok");
    EXPECT_LT(field->getContentSize().width, placeholderSize.width);
    using E = TextFieldEvent;
    EXPECT_EQ(rec.events, (std::vector<E>{E::Attach, E::InsertText, E::Detach}));
}

TEST_F(WidgetsTest, TouchingATextFieldAttachesItAndDetachesAnother) {
    auto first = TextField::create("first", "Arial", 24);
    auto second = TextField::create("second", "Arial", 24);
    // A fixed size gives a known touch area around each position: 260 to 460 across, and 380 to
    // 420 or 780 to 820 up. The two areas do not overlap, so a touch can hit just one field.
    first->setContentSize({200, 40});
    second->setContentSize({200, 40});
    first->setPosition(360, 400);
    second->setPosition(360, 800);
    scene->addChild(first);
    scene->addChild(second);

    touch(Phase::Began, {360, 400});
    EXPECT_FALSE(first->isAttachedWithIME());  // only once the finger lifts on it
    touch(Phase::Ended, {360, 400});
    EXPECT_TRUE(first->isAttachedWithIME());
    // There is a single attached field at a time, so attaching the second has to release the first
    // without any call on it.
    touch(Phase::Began, {360, 800});
    touch(Phase::Ended, {360, 800});
    EXPECT_FALSE(first->isAttachedWithIME());
    EXPECT_TRUE(second->isAttachedWithIME());

    // Leaving the scene drops the attachment quietly.
    second->removeFromParent();
    EXPECT_EQ(TextField::getAttached(), nullptr);
}

// The caret as drawn: the frame's one plain quad, or an empty rectangle.
Rect drawnCaret(const engine::RecordingRenderer& renderer) {
    // Stays the empty rectangle when no untextured quad is found, which is how the tests recognise
    // a hidden caret.
    Rect caret;
    int plain = 0;
    for (const auto& quad : renderer.quads) {
        // Glyphs are drawn from a texture and the caret is not, so the missing texture tells them
        // apart.
        if (quad.texture) continue;
        ++plain;
        // Vertices 0 and 3 are opposite corners, lower left and upper right, so their difference
        // is the caret's size.
        caret = {quad.vertices[0], Size{quad.vertices[3].x - quad.vertices[0].x,
                                        quad.vertices[3].y - quad.vertices[0].y}};
    }
    EXPECT_LE(plain, 1);
    return caret;
}

TEST_F(WidgetsTest, AnAttachedTextFieldBlinksACaretAfterItsText) {
    auto field = TextField::create("E-mail", "Arial", 26);
    field->setContentSize({490, 56});
    field->setPosition(360, 640);
    scene->addChild(field);
    // The field is centred on its position, so a 490 x 56 box at (360, 640) has its lower left
    // corner at (115, 612).
    const float left = 360 - 245, bottom = 640 - 28;
    frames(1);
    EXPECT_EQ(drawnCaret(renderer), Rect{}) << "a caret before the field is attached";

    field->attachWithIME();
    frames(1);
    Rect caret = drawnCaret(renderer);
    EXPECT_NEAR(caret.minX(), left, 0.5f) << "with no text the caret stands where typing starts";
    EXPECT_GT(caret.size.height, 20);
    EXPECT_NEAR(caret.midY(), bottom + 28, 2) << "the line is in the middle of the box";

    field->insertText("abc");
    frames(1);
    caret = drawnCaret(renderer);
    // Line rectangles are relative to the field's box, so the box's left edge is added to get the
    // world position of the caret.
    const Rect line = field->getLabel()->getLineRect(0);
    EXPECT_GT(line.size.width, 20);
    EXPECT_NEAR(caret.minX(), left + line.maxX(), 0.5f) << "the caret follows the text";
    // On for half a second, off for the next half, counted from the last edit.
    frames(28);
    // One frame has run since the insert, so this is frame 29 of the blink. The later checks fall
    // on frames 31, 59, 61 and 91: just beside the switches at 30 and 60, never on them, where
    // rounding of the summed 1/60 s steps could decide the result.
    EXPECT_NE(drawnCaret(renderer), Rect{});
    frames(2);
    EXPECT_EQ(drawnCaret(renderer), Rect{});
    frames(28);
    EXPECT_EQ(drawnCaret(renderer), Rect{});
    frames(2);
    EXPECT_NE(drawnCaret(renderer), Rect{});
    frames(30);
    EXPECT_EQ(drawnCaret(renderer), Rect{});
    // The caret is in its hidden half at this point. Deleting restarts the blink, so the next
    // frame draws it again, further left because the text is shorter.
    field->deleteBackward();
    frames(1);
    EXPECT_LT(drawnCaret(renderer).minX(), caret.minX()) << "an edit shows the caret at once";

    field->detachWithIME();
    frames(1);
    EXPECT_EQ(drawnCaret(renderer), Rect{});
}

// The rows of a label's glyph texture that hold any ink, from the top.
std::pair<int, int> inkedRows(engine::Label& label) {
    engine::Texture* texture = label.getTexture();
    if (!texture) return {-1, -1};
    int first = -1, last = -1;
    for (int y = 0; y < texture->getHeight(); ++y) {
        for (int x = 0; x < texture->getWidth(); ++x) {
            // Pixels are four bytes with alpha last. In a texture 100 wide, the pixel at x 5, y 2
            // has its alpha at (2 * 100 + 5) * 4 + 3 = 823.
            const std::size_t i = (static_cast<std::size_t>(y) * texture->getWidth() + x) * 4 + 3;
            if (texture->getPixels()[i] == 0) continue;
            if (first < 0) first = y;
            last = y;
            // One visible pixel settles the row, so the rest of it is skipped.
            break;
        }
    }
    return {first, last};
}

// A comment longer than its box: the lines wrap, the first ones scroll out of view and the
// last line, with the caret after it, stays inside the box and drawn.
TEST_F(WidgetsTest, ALongTextInATallFieldScrollsWithTheCaretInView) {
    auto comment = TextField::create("", "Arial", 26);
    comment->setContentSize({490, 196});
    comment->setPosition(360, 640);
    scene->addChild(comment);
    comment->attachWithIME();
    // The text is typed word by word, so scrolling has to keep up with each insert. The last word
    // has no trailing space, which makes the end of the last line the exact place of the caret.
    for (int word = 0; word < 60; ++word)
        comment->insertText(word == 59 ? "end" : "word ");
    frames(1);
    engine::Label& label = *comment->getLabel();
    ASSERT_GT(label.getLineCount(), 8);
    // The box is 196 high around y 640, so it spans 542 to 738. The caret checks allow half a unit
    // for rounding at either edge.
    const float left = 360 - 245, bottom = 640 - 98;
    const Rect caret = drawnCaret(renderer);
    ASSERT_NE(caret, Rect{});
    EXPECT_GE(caret.minY(), bottom - 0.5f);
    EXPECT_LE(caret.maxY(), bottom + 196 + 0.5f);
    EXPECT_NEAR(caret.minX(), left + label.getLineRect(label.getLineCount() - 1).maxX(), 0.5f);
    // The label draws its last line inside the box, the first ones above it, out of view.
    const Rect last = label.getLineRect(label.getLineCount() - 1);
    // Heights in the label are measured upwards from the bottom of the box: 0 is the bottom edge
    // and 196 the top. A first line whose lower edge is above 196 is wholly out of view.
    EXPECT_GE(last.minY(), -0.5f);
    EXPECT_GT(label.getLineRect(0).minY(), 196);
    // Deleting back to a few lines scrolls back to the top.
    comment->setString("Nice game");
    // With the text short enough to fit, the first line touches the top edge again; a scroll
    // offset left from the long text would put it higher.
    EXPECT_FLOAT_EQ(label.getLineRect(0).maxY(), 196);
}

TEST_F(WidgetsTest, AOneLineTextFieldCentresItsTextATallerOneStartsAtTheTop) {
    auto email = TextField::create("", "Arial", 26);
    email->setContentSize({490, 56});
    email->setString("someone@example.org");
    const auto [top, bottom] = inkedRows(*email->getLabel());
    ASSERT_GE(top, 0);
    // Compares the empty rows above the ink with those below it. In 56 rows, ink from row 18 to
    // row 37 leaves 18 above and 56 - 1 - 37 = 18 below. The tolerance allows for letters that
    // rise or hang unevenly about the middle of the line.
    EXPECT_NEAR(top, 56 - 1 - bottom, 4) << "ink from row " << top << " to " << bottom;

    auto comment = TextField::create("", "Arial", 26);
    comment->setContentSize({490, 196});
    comment->setString("Nice game");
    EXPECT_LT(inkedRows(*comment->getLabel()).first, 10);
    EXPECT_FLOAT_EQ(comment->getLabel()->getLineRect(0).maxY(), 196);
}

// --- ProgressBar -------------------------------------------------------------------------

TEST_F(WidgetsTest, ProgressBarClampsItsPercent) {
    auto bar = ProgressBar::create(kUi + "bar.png");
    struct Case {
        float given, kept;
    };
    // NaN needs its own case because every ordering comparison with it is false, so a plain clamp
    // would let it through. Here it must become 0, while the infinities go to the nearer end.
    for (const Case& c : {Case{42.5f, 42.5f}, Case{-5, 0}, Case{150, 100}, Case{100, 100},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0},
                          Case{std::numeric_limits<float>::infinity(), 100},
                          Case{-std::numeric_limits<float>::infinity(), 0}}) {
        bar->setPercent(c.given);
        EXPECT_EQ(bar->getPercent(), c.kept) << c.given;
    }
}

TEST_F(WidgetsTest, ProgressBarDrawsThePartUpToItsPercent) {
    // Centred on (300, 100), the full bar covers x 200 to 400 and y 90 to 110. A quarter of it is
    // 50 units wide, so the quad ends at x 250 and at texture coordinate 0.25.
    auto bar = ProgressBar::create(kUi + "bar.png", 25);  // 200 x 20
    bar->setPosition(300, 100);
    scene->addChild(bar);
    EXPECT_EQ(bar->getContentSize(), Size(200, 20));
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    const engine::Quad& q = renderer.quads[0];
    EXPECT_EQ(q.vertices[0], Vec2(200, 90));
    EXPECT_EQ(q.vertices[3], Vec2(250, 110));
    EXPECT_FLOAT_EQ(q.texCoords[0].x, 0);
    EXPECT_FLOAT_EQ(q.texCoords[3].x, 0.25f);

    // Filling from the right keeps the right edge at 400 and moves the left one to 350. The
    // texture start moves along to 0.75, so the picture is uncovered and not squeezed.
    bar->setDirection(engine::ProgressDirection::RightToLeft);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].vertices[0], Vec2(350, 90));
    EXPECT_FLOAT_EQ(renderer.quads[0].texCoords[0].x, 0.75f);

    // At zero no quad is sent at all, not one of zero width.
    bar->setPercent(0);
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());

    // A missing image is logged and leaves a bar that can still be added and drawn without effect.
    // The first bar is still in the scene at 0 percent, so it adds no quad either.
    auto missing = ProgressBar::create(kUi + "no_bar.png", 50);
    EXPECT_TRUE(logContains("no_bar.png"));
    scene->addChild(missing);
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());
}

TEST_F(WidgetsTest, ProgressBarOfATrimmedFrameShowsOnlyTheTrimmedPartThatIsReached) {
    auto texture = engine::make<engine::Texture>("bars.png", 128, 32);
    // 80 wide, trimmed from a 100-wide bar: 10 empty units on each side.
    auto frame =
        engine::SpriteFrame::create(texture, engine::Rect(0, 0, 80, 10), false, {}, {100, 10});
    engine::SpriteFrameCache::instance().addSpriteFrame(frame, "bar_trimmed");
    auto bar = ProgressBar::create("bar_trimmed", 5, engine::ImageSource::SpriteFrame);
    // With the anchor at the corner and the position at the origin, world coordinates equal those
    // inside the bar.
    bar->setAnchorPoint({0, 0});
    scene->addChild(bar);
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());  // 5 units: still in the trimmed margin
    // The percentage is taken of the untrimmed width: 50 percent reaches x 50 of 100. The picture
    // starts at 10, so 40 units of it show, and the texture coordinate ends at 40 / 128.
    bar->setPercent(50);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 1u);
    EXPECT_EQ(renderer.quads[0].vertices[0], Vec2(10, 0));
    EXPECT_EQ(renderer.quads[0].vertices[3], Vec2(50, 10));
    EXPECT_FLOAT_EQ(renderer.quads[0].texCoords[3].x, 40 / 128.f);
    // The cache is shared by the whole process, so the frame is removed to keep it from later
    // tests.
    engine::SpriteFrameCache::instance().removeSpriteFrames();
}

// --- ScrollView --------------------------------------------------------------------------

class ScrollViewTest : public WidgetsTest {
  protected:
    void SetUp() override {
        WidgetsTest::SetUp();
        view = ScrollView::create();
        view->setAnchorPoint({0, 0});
        view->setPosition(100, 100);
        view->setContentSize({200, 300});  // world 100..300 x 100..400
        // The container is 600 taller than the view, so its y position may run from 300 - 900 =
        // -600, which shows the top, to 0, which shows the bottom.
        view->setInnerContainerSize({200, 900});
        scene->addChild(view);
    }
    // Moves in two halves, so the view has to add up several steps. Each phase takes one frame.
    void drag(Vec2 from, Vec2 to) {
        touch(Phase::Began, from);
        touch(Phase::Moved, (from + to) / 2);
        touch(Phase::Moved, to);
        touch(Phase::Ended, to);
    }
    engine::Ptr<ScrollView> view;
};

TEST_F(ScrollViewTest, StartsAtTheTopAndDragsWithinBounds) {
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -600));
    drag({200, 150}, {230, 350});  // up by 200; sideways ignored
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -400));
    // Two drags of 240 from -400: the first reaches -160, and the second would reach 80 but stops
    // at 0.
    drag({200, 150}, {200, 390});
    drag({200, 150}, {200, 390});  // past the bottom end
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    // Down by 290 from the bottom end. The full distance counts at once, so nothing is left over
    // from the part of the last drag that went past the end.
    drag({200, 390}, {200, 100});
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -290));

    // A drag that begins outside the view does nothing.
    drag({50, 150}, {50, 350});
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -290));
    view->setTouchEnabled(false);
    drag({200, 150}, {200, 350});
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -290));
}

TEST_F(ScrollViewTest, ScrollsToEitherEndAndKeepsTheContainerAtLeastViewSized) {
    view->scrollToBottom();
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    view->scrollToTop();
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, -600));
    // Positions set by code are held to the same bounds as drags.
    view->setInnerContainerPosition({0, 500});
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));

    // A container smaller than the view is enlarged to the view's size on both axes. The range of
    // positions then shrinks to the single point 0, so the drag below cannot move it.
    view->setInnerContainerSize({50, 100});
    EXPECT_EQ(view->getInnerContainerSize(), Size(200, 300));
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    drag({200, 150}, {200, 350});
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(ScrollViewTest, HorizontalViewMovesAlongXOnly) {
    view->setDirection(engine::ScrollDirection::Horizontal);
    // Across, the range is 200 - 800 = -600 to 0, and 0 now shows the start of the content. The
    // heights are equal, so y stays 0.
    view->setInnerContainerSize({800, 300});
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));
    // Left by 100 and up by 100; just the x part is used.
    drag({250, 200}, {150, 300});
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-100, 0));
    view->scrollToRight();
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(-600, 0));
    view->scrollToLeft();
    EXPECT_EQ(view->getInnerContainerPosition(), Vec2(0, 0));

    // Content lives in the container and moves with it.
    auto item = engine::Node::create();
    item->setPosition(700, 10);
    view->getInnerContainer()->addChild(item);
    view->scrollToRight();
    // The item's 700 plus the container's -600 plus the view's 100 gives x 200; for y it is 10 + 0
    // + 100 = 110.
    EXPECT_EQ(item->convertToWorldSpace({}), Vec2(200, 110));
}

}  // namespace
