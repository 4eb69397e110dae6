// Text nodes: system-font labels measured and rasterised with a real TrueType font, and
// bitmap-font labels from a tiny .fnt fixture; bad fonts are logged, never fatal.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/BitmapFont.h"
#include "engine/BitmapLabel.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "support/EngineFixture.h"

using engine::BitmapLabel;
using engine::Label;
using engine::Size;
using engine::TextHAlignment;
using engine::Vec2;

namespace {

// Ends in a slash because the tests append bare file names to it.
const std::string kUi = std::string(TEST_DATA_DIR) + "/ui/";
// From Debian's fonts-dejavu-core, which scripts/setup installs.
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The system font file is static state on Label and some tests replace it, so set-up and tear-down
// both put the working font back. Bitmap fonts are cached across labels, and the cache is emptied
// after each test so the next one loads its fonts afresh.
class LabelTest : public enginetest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        Label::setSystemFontFile(kFont);
        // The director holds a plain pointer to a member of this fixture, so it is valid only as
        // long as the test object. Calling frames() then fills renderer.quads, which the tests
        // inspect.
        engine::Director::instance().setRenderer(&renderer);
    }
    void TearDown() override {
        Label::setSystemFontFile(kFont);
        engine::BitmapFont::clearCache();
        EngineFixture::TearDown();
    }
    engine::RecordingRenderer renderer;
};

// The first and last pixel columns with any coverage, or {-1, -1}.
std::pair<int, int> inkColumns(const engine::Texture& texture) {
    // -1 marks that no inked column has been found yet, and both values stay -1 for a blank
    // texture.
    int first = -1, last = -1;
    const auto& px = texture.getPixels();
    for (int x = 0; x < texture.getWidth(); ++x) {
        for (int y = 0; y < texture.getHeight(); ++y) {
            // Pixels are row-major with four bytes each, alpha last: in a 200-wide texture, x 5
            // and y 2 give (2 * 200 + 5) * 4 + 3 = 1623. The threshold of 64 leaves out faint
            // antialiased edges.
            if (px[static_cast<std::size_t>((y * texture.getWidth() + x) * 4 + 3)] > 64) {
                if (first < 0) first = x;
                last = x;
                // One inked pixel settles the column. Columns are visited left to right, so the
                // latest hit is also the rightmost.
                break;
            }
        }
    }
    return {first, last};
}

TEST_F(LabelTest, SystemFontSizeComesFromGlyphMetricsAndGrowsWithTheText) {
    // Stops here if the font did not load: a label without a font still reports an estimated size,
    // so the checks below could fail or pass for the wrong reason.
    ASSERT_TRUE(Label::createWithSystemFont("x", "Arial", 20)->hasFont())
        << "the test font " << kFont << " is missing (scripts/setup installs it)";
    float previous = 0;
    // Each string extends the one before, so the width must rise strictly; starting from 0 also
    // requires the first to have some width.
    for (const char* text : {"i", "il", "ilW", "ilWW"}) {
        auto label = Label::createWithSystemFont(text, "Arial", 20);
        EXPECT_GT(label->getContentSize().width, previous) << text;
        previous = label->getContentSize().width;
    }
    auto one = Label::createWithSystemFont("Wide", "Arial", 20);
    auto narrow = Label::createWithSystemFont("iiii", "Arial", 20);
    // Both strings have four characters, so a width based on character count alone would fail.
    EXPECT_GT(one->getContentSize().width, narrow->getContentSize().width * 1.5f);
    // DejaVu's line is about 1.16 em.
    EXPECT_NEAR(one->getContentSize().height, 24, 1.5);
    auto twoLines = Label::createWithSystemFont("Wide\nWide", "Arial", 20);
    EXPECT_EQ(twoLines->getLineCount(), 2);
    EXPECT_NEAR(twoLines->getContentSize().height, 2 * one->getContentSize().height, 1.0);
    // The width is that of the widest line, and here both lines are the same.
    EXPECT_EQ(twoLines->getContentSize().width, one->getContentSize().width);
    // Twice the font size, twice the width (within rounding).
    auto big = Label::createWithSystemFont("Wide", "Arial", 40);
    EXPECT_NEAR(big->getContentSize().width, 2 * one->getContentSize().width, 2.0);
    // Empty text has no height either, rather than the height of one blank line.
    EXPECT_EQ(Label::createWithSystemFont("", "Arial", 20)->getContentSize(), Size());
}

TEST_F(LabelTest, DimensionsWrapAtSpacesAndFixTheBox) {
    // A height of 0 leaves the height to the text, while the width is reported as exactly 100 even
    // if every wrapped line is shorter.
    auto label = Label::createWithSystemFont("one two three four five six", "Arial", 20, {100, 0});
    EXPECT_GE(label->getLineCount(), 3);
    EXPECT_EQ(label->getContentSize().width, 100);
    auto fixed = Label::createWithSystemFont("hi", "Arial", 20, {300, 80});
    EXPECT_EQ(fixed->getContentSize(), Size(300, 80));
    // A word wider than the box is broken inside it rather than overflowing.
    auto longWord = Label::createWithSystemFont("WWWWWWWWWWWW", "Arial", 20, {60, 0});
    EXPECT_GE(longWord->getLineCount(), 3);
}

TEST_F(LabelTest, RasterisesIntoOneTexturedQuadTintedByTextColourAndNode) {
    auto parent = engine::Node::create();
    // Set on the parent only, so the alpha of 128 in the quad proves that opacity is passed down
    // the tree.
    parent->setOpacity(128);
    scene->addChild(parent);
    auto label = Label::createWithSystemFont("Score 120", "Arial", 24);
    label->setTextColor({255, 200, 0, 255});
    label->setColor({255, 128, 255});
    label->setPosition(200, 300);
    parent->addChild(label);
    frames(1);

    ASSERT_EQ(renderer.quads.size(), 1u);
    const engine::Quad& q = renderer.quads[0];
    ASSERT_EQ(q.texture, label->getTexture());
    ASSERT_TRUE(q.texture->hasPixels());
    const Size size = label->getContentSize();
    EXPECT_EQ(q.texture->getWidth(), static_cast<int>(size.width));
    EXPECT_EQ(q.texture->getHeight(), static_cast<int>(size.height));
    // The default anchor is the centre, so the quad reaches half its size to each side of the
    // position. Vertex 0 is on the left edge and vertex 3 on the top, with y pointing up.
    EXPECT_NEAR(q.vertices[0].x, 200 - size.width / 2, 1e-3);
    EXPECT_NEAR(q.vertices[3].y, 300 + size.height / 2, 1e-3);
    // Text colour and node colour multiply per channel: green is 200 * 128 / 255 = 100, and alpha
    // is 255 * 128 / 255 = 128.
    EXPECT_EQ(q.color, (engine::Color4B{255, 100, 0, 128}));
    // White texels whose alpha is the glyph coverage.
    const auto& px = q.texture->getPixels();
    std::size_t inked = 0;
    for (std::size_t i = 0; i < px.size(); i += 4) {
        EXPECT_EQ(px[i], 255);
        if (px[i + 3] > 0) ++inked;
    }
    // There are px.size() / 4 texels, and more than a tenth of them must carry ink.
    EXPECT_GT(inked, px.size() / 4 / 10);

    // Colour and tint changes keep the texture; a text change makes it again.
    const auto version = q.texture->getVersion();
    label->setTextColor({0, 0, 0, 255});
    // Setting the same string again must not count as a change.
    label->setString("Score 120");
    frames(1);
    EXPECT_EQ(label->getTexture()->getVersion(), version);
    label->setString("Score 1200");
    frames(1);
    EXPECT_GT(label->getTexture()->getVersion(), version);
}

TEST_F(LabelTest, HorizontalAlignmentPlacesTheInkInTheBox) {
    auto left = Label::createWithSystemFont("ab", "Arial", 20, {200, 30}, TextHAlignment::Left);
    auto right = Label::createWithSystemFont("ab", "Arial", 20, {200, 30}, TextHAlignment::Right);
    auto centre = Label::createWithSystemFont("ab", "Arial", 20, {200, 30}, TextHAlignment::Center);
    // No frame has run: asking for the texture is enough to have it rasterised. Columns run from 0
    // to 199, and the limits below leave a few pixels for the glyphs' own side spacing.
    const auto [leftFirst, leftLast] = inkColumns(*left->getTexture());
    const auto [rightFirst, rightLast] = inkColumns(*right->getTexture());
    const auto [centreFirst, centreLast] = inkColumns(*centre->getTexture());
    EXPECT_LE(leftFirst, 3);
    EXPECT_GE(rightLast, 195);
    EXPECT_NEAR((centreFirst + centreLast) / 2.0, 100, 4);
    EXPECT_LT(leftLast, 40);
    EXPECT_GT(rightFirst, 160);
}

TEST_F(LabelTest, Utf8TextIsMeasuredPerCharacter) {
    // Each é takes two bytes, so this is five bytes but three characters; measuring by byte would
    // make it wider than "hee".
    auto accented = Label::createWithSystemFont("héé", "Arial", 20);
    auto plain = Label::createWithSystemFont("hee", "Arial", 20);
    EXPECT_NEAR(accented->getContentSize().width, plain->getContentSize().width, 1.0);
    // Broken sequences still measure and draw (as replacement characters).
    auto broken = Label::createWithSystemFont("a\xC3\x28\xFF", "Arial", 20);
    EXPECT_GT(broken->getContentSize().width, plain->getContentSize().width / 3);
    EXPECT_NE(broken->getTexture(), nullptr);
}

TEST_F(LabelTest, UnusableFontIsLoggedOnceKeepsAnEstimateAndDrawsNothing) {
    struct Case {
        std::string file;
        const char* logged;
    };
    // One file does not exist; the other exists but its content is not a font.
    for (const Case& c : {Case{kUi + "no_such_font.ttf", "no_such_font.ttf"},
                          Case{kUi + "not_a_font.ttf", "not a usable TrueType font"}}) {
        // Cleared for each case so that the count below covers this file alone.
        logLines.clear();
        Label::setSystemFontFile(c.file);
        auto first = Label::createWithSystemFont("Hello", "Arial", 20);
        // A second label with the same bad file shows that the failure is remembered, as the
        // message must still appear only once.
        auto second = Label::createWithSystemFont("Hello again", "Arial", 20);
        EXPECT_FALSE(first->hasFont()) << c.file;
        EXPECT_TRUE(logContains(c.logged)) << c.file;
        EXPECT_EQ(std::count_if(
                      logLines.begin(), logLines.end(),
                      [&](const std::string& l) { return l.find(c.logged) != std::string::npos; }),
                  1)
            << c.file;
        EXPECT_GT(first->getContentSize().width, 0);
        EXPECT_GT(second->getContentSize().width, first->getContentSize().width);
        EXPECT_EQ(first->getTexture(), nullptr);
        // Goes into the scene so that the frame after the loop really tries to draw a label
        // without a font.
        scene->addChild(first);
    }
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());

    // A font name that is a font file wins over the default.
    auto named = Label::createWithSystemFont("Hello", kFont, 20);
    EXPECT_TRUE(named->hasFont());
}

// --- Bitmap fonts ------------------------------------------------------------------------
// digits.fnt: '0' advances 10 (8 x 12 glyph at offset 1, 2), '1' advances 7, ' ' 5, 'é' 9;
// "10" kerns by -2; lines are 16 high; the page is 32 x 16.

TEST_F(LabelTest, BitmapLabelSizeFollowsAdvancesKerningAndLines) {
    struct Case {
        const char* text;
        Size size;
    };
    // Widths add up the advances: "10" is 7 - 2 + 10 = 15, while "01" has no kerning and gives 10
    // + 7 = 17. With two lines the wider one counts, 3 * 7 = 21, and the height is 2 * 16 = 32.
    for (const Case& c : {Case{"01", {17, 16}}, Case{"10", {15, 16}}, Case{"0 1", {22, 16}},
                          Case{"0?x1", {17, 16}},  // unknown characters are skipped
                          Case{"0\n111", {21, 32}}, Case{"é0", {19, 16}}, Case{"", {0, 0}}}) {
        auto label = BitmapLabel::create(c.text, kUi + "digits.fnt");
        EXPECT_EQ(label->getContentSize(), c.size) << c.text;
    }
    // Skipped characters leave no message in the log.
    EXPECT_TRUE(logLines.empty());
}

TEST_F(LabelTest, BitmapLabelDrawsOneQuadPerGlyphFromThePage) {
    auto label = BitmapLabel::create("0 1", kUi + "digits.fnt");
    // With the anchor at the lower left corner, vertices are simply the position plus the glyph's
    // offset.
    label->setAnchorPoint({0, 0});
    label->setPosition(10, 20);
    label->setOpacity(200);
    scene->addChild(label);
    frames(1);

    ASSERT_EQ(renderer.quads.size(), 2u);  // the space has no quad
    const engine::Quad& zero = renderer.quads[0];
    ASSERT_NE(zero.texture, nullptr);
    EXPECT_EQ(zero.texture, label->getFont()->getPage(0));
    // '0': 1 right of the pen, its top 2 below the line's top (16), 12 high.
    EXPECT_EQ(zero.vertices[0], Vec2(11, 22));
    EXPECT_EQ(zero.vertices[3], Vec2(19, 34));
    // Index 2 is the top left corner and index 1 the bottom right. Texture v grows downwards while
    // vertex y grows upwards.
    EXPECT_EQ(zero.texCoords[2], Vec2(0, 0));
    EXPECT_EQ(zero.texCoords[1], Vec2(8 / 32.f, 12 / 16.f));
    EXPECT_EQ(zero.color.a, 200);
    const engine::Quad& one = renderer.quads[1];
    EXPECT_EQ(one.vertices[0].x, 10 + 15);  // after 10 + 5 of advance
    EXPECT_EQ(one.texCoords[2], Vec2(8 / 32.f, 0));

    label->setString("1");
    frames(1);
    // Down from two quads, so the old glyphs are dropped rather than added to.
    EXPECT_EQ(renderer.quads.size(), 1u);
}

TEST_F(LabelTest, BitmapLabelCentresShorterLines) {
    auto label = BitmapLabel::create("0\n111", kUi + "digits.fnt", TextHAlignment::Center);
    label->setAnchorPoint({0, 0});
    scene->addChild(label);
    frames(1);
    ASSERT_EQ(renderer.quads.size(), 4u);
    // The '0' line (10 wide) sits in the middle of the 21-wide block, on the upper line.
    EXPECT_FLOAT_EQ(renderer.quads[0].vertices[0].x, 5.5f + 1);
    // The block is 32 high and the glyph's top lies 2 below that.
    EXPECT_FLOAT_EQ(renderer.quads[0].vertices[3].y, 30);
    EXPECT_FLOAT_EQ(renderer.quads[1].vertices[0].x, 0);
}

TEST_F(LabelTest, BadBitmapFontFilesAreLoggedWithTheirFault) {
    struct Case {
        const char* file;
        const char* fault;
    };
    // Covers a missing file, a malformed value, a glyph rectangle beyond the page and a missing
    // page image. The second message must name the line, the field and the bad value.
    for (const Case& c : {Case{"no_such.fnt", "not found"},
                          Case{"broken_char.fnt", "line 4: char bad value \"eight\" for \"width\""},
                          Case{"outside_page.fnt", "outside its page"},
                          Case{"missing_page.fnt", "no_such_page.png"}}) {
        logLines.clear();
        auto label = BitmapLabel::create("01", kUi + c.file);
        EXPECT_EQ(label->getFont(), nullptr) << c.file;
        // Unlike a system-font label, one without its bitmap font has no estimated size.
        EXPECT_EQ(label->getContentSize(), Size()) << c.file;
        // Exactly one message per bad file, and it must name both the file and the fault.
        ASSERT_EQ(logLines.size(), 1u) << c.file;
        EXPECT_NE(logLines[0].find(c.file), std::string::npos) << logLines[0];
        EXPECT_NE(logLines[0].find(c.fault), std::string::npos) << logLines[0];
        scene->addChild(label);
    }
    std::string error;
    // Parsing text directly reports through the error string. This text has no "common" line, and
    // the message must say so.
    EXPECT_EQ(engine::BitmapFont::parse("info size=3\n", kUi, &error), nullptr);
    EXPECT_NE(error.find("common"), std::string::npos) << error;
    // All four fontless labels are in the scene by now, and drawing them must add no quads.
    frames(1);
    EXPECT_TRUE(renderer.quads.empty());
}

}  // namespace
