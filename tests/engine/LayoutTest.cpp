// Layout files: every node type's properties, nested layouts, paths, the parse cache, and
// broken files that must be logged and harmless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/BitmapLabel.h"
#include "engine/Button.h"
#include "engine/FileUtils.h"
#include "engine/Label.h"
#include "engine/LayoutLoader.h"
#include "engine/ParticleSystem.h"
#include "engine/ProgressBar.h"
#include "engine/ScrollView.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextField.h"
#include "engine/TextureCache.h"
#include "support/EngineFixture.h"

using engine::LayoutLoader;
using engine::Node;
using engine::Ptr;
using engine::Size;
using engine::Vec2;

namespace {

// Loads layout files through LayoutLoader and compares the node trees, timelines and log lines
// that come back with expected values. Setup points the file search at the layout test data,
// empties the parse cache and registers part of blue.png as "blue_frame"; teardown undoes this,
// because the search paths and caches are singletons shared by the whole process. Tests then
// create a tree, reach into it by slash-separated path with find, and read logContains or logLines
// for the faults that loading reported. Two tests write their own files in the temp directory,
// since they change a file after it has been read.
class LayoutTest : public enginetest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        auto& files = engine::FileUtils::instance();
        // Saved before they are replaced, so that TearDown can put the same list back for other
        // tests in the process.
        previousPaths = files.getSearchPaths();
        files.setSearchPaths({TEST_DATA_DIR "/layout"});
        // A layout parsed by an earlier test would otherwise be served from the cache instead of
        // being read through these search paths.
        LayoutLoader::purgeCache();
        auto blue = engine::TextureCache::instance().addImage("blue.png");
        // A fatal failure here skips the test body but not TearDown, which is why previousPaths is
        // already filled by this point.
        ASSERT_TRUE(blue);
        // The frame covers a 4 x 6 part of the image. Tests compare pointers to this cached object
        // to tell a frame name from a file name.
        engine::SpriteFrameCache::instance().addSpriteFrame(
            engine::SpriteFrame::create(blue, {0, 0, 4, 6}), "blue_frame");
    }

    void TearDown() override {
        engine::SpriteFrameCache::instance().removeSpriteFrames();
        engine::FileUtils::instance().setSearchPaths(previousPaths);
        // Purged again so that trees parsed from this directory, or from temp files already
        // deleted, do not reach the next test.
        LayoutLoader::purgeCache();
        EngineFixture::TearDown();
    }

    template <class T>
    T* find(Node* root, const char* path) {
        // ASSERT macros cannot be used in a function that returns a value, so a missing node is
        // reported with its path and the null is still returned to the caller.
        auto* node = root->getChildByPath<T>(path);
        EXPECT_NE(node, nullptr) << path;
        return node;
    }

    static std::string texturePath(const engine::SpriteFrame* frame) {
        // Both the frame and its texture may be null. The fallback text then makes the caller's
        // comparison fail instead of dereferencing null.
        return frame && frame->getTexture() ? frame->getTexture()->getPath() : "";
    }

    std::vector<std::string> previousPaths;
};

// Compares each axis on its own with a tolerance of 0.0001, so a failure says whether x or y is
// off.
void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-4f);
    EXPECT_NEAR(actual.y, expected.y, 1e-4f);
}

TEST_F(LayoutTest, CommonPropertiesAndNestedChildren) {
    Ptr<Node> root = LayoutLoader::createNode("panel.csb");
    EXPECT_EQ(root->getName(), "Panel");
    EXPECT_EQ(root->getContentSize(), (Size{400, 300}));
    // Counts direct children only: ZZ, title, score, btn, field, bar, list, sparks and sub. The
    // nodes under ZZ are not part of the nine.
    EXPECT_EQ(root->getChildrenCount(), 9u);

    Node* zz = find<Node>(root.get(), "ZZ");
    expectNear(zz->getPosition(), {10, 20});
    EXPECT_EQ(zz->getLocalZOrder(), 2);
    EXPECT_EQ(zz->getTag(), 11);
    EXPECT_FLOAT_EQ(zz->getScaleX(), -1);  // mirrored
    EXPECT_FLOAT_EQ(zz->getScaleY(), 2);
    EXPECT_FLOAT_EQ(zz->getRotation(), 30);

    auto* icon = find<engine::Sprite>(root.get(), "ZZ/icon");
    expectNear(icon->getAnchorPoint(), {0, 0});
    EXPECT_EQ(icon->getOpacity(), 128);
    EXPECT_EQ(icon->getColor(), (engine::Color3B{255, 0, 0}));
    // Only the end of the path is compared, because the texture's path may begin with the search
    // directory, which differs between machines.
    EXPECT_TRUE(texturePath(icon->getSpriteFrame()).ends_with("red.png"));
    EXPECT_EQ(icon->getContentSize(), (Size{8, 4}));

    // A name the sprite-frame cache knows is a frame, not a file.
    auto* framed = find<engine::Sprite>(root.get(), "ZZ/framed");
    // Pointer equality: the sprite must hold the very frame object from the cache, not a new frame
    // with the same image.
    EXPECT_EQ(framed->getSpriteFrame(),
              engine::SpriteFrameCache::instance().getSpriteFrameByName("blue_frame").get());
    EXPECT_FALSE(framed->isVisible());
    EXPECT_FLOAT_EQ(framed->getScaleX(), 0.5f);
    EXPECT_FLOAT_EQ(framed->getScaleY(), 0.5f);

    // Children keep their z-order: the nested layout (z -1) draws first.
    EXPECT_EQ(root->getChildrenInDrawOrder().front()->getName(), "sub");
}

TEST_F(LayoutTest, EveryNodeTypeGetsItsOwnProperties) {
    // One file holds a node of each type below, so each block looks up a single node and checks
    // what its own type read.
    Ptr<Node> root = LayoutLoader::createNode("panel.csb");

    auto* title = find<engine::Label>(root.get(), "title");
    EXPECT_EQ(title->getString(), "Hello");
    EXPECT_EQ(title->getSystemFontName(), "Arial");
    EXPECT_FLOAT_EQ(title->getSystemFontSize(), 24);
    EXPECT_EQ(title->getTextColor(), (engine::Color4B{10, 20, 30, 255}));
    EXPECT_EQ(title->getHorizontalAlignment(), engine::TextHAlignment::Center);
    EXPECT_EQ(title->getVerticalAlignment(), engine::TextVAlignment::Bottom);
    EXPECT_EQ(title->getDimensions(), (Size{200, 40}));

    auto* score = find<engine::BitmapLabel>(root.get(), "score");
    EXPECT_EQ(score->getString(), "12");
    EXPECT_NE(score->getFont(), nullptr);
    EXPECT_EQ(score->getAlignment(), engine::TextHAlignment::Right);

    auto* button = find<engine::Button>(root.get(), "btn");
    EXPECT_EQ(button->getTag(), 7);
    // The normal and pressed images are given as files while the disabled one is a frame name, so
    // a button's images can come from either source.
    EXPECT_TRUE(texturePath(button->getNormalRenderer()->getSpriteFrame()).ends_with("red.png"));
    EXPECT_TRUE(texturePath(button->getPressedRenderer()->getSpriteFrame()).ends_with("blue.png"));
    EXPECT_EQ(button->getDisabledRenderer()->getSpriteFrame(),
              engine::SpriteFrameCache::instance().getSpriteFrameByName("blue_frame").get());
    EXPECT_TRUE(button->isPressedActionEnabled());
    EXPECT_FLOAT_EQ(button->getZoomScale(), 1.2f);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->getTitleText(), "Go");

    auto* field = find<engine::TextField>(root.get(), "field");
    EXPECT_EQ(field->getPlaceHolder(), "your name");
    // The text "ab" fits within the limit of 5 checked below, so this value says nothing about how
    // a longer text would be cut.
    EXPECT_EQ(field->getString(), "ab");
    EXPECT_TRUE(field->isMaxLengthEnabled());
    EXPECT_EQ(field->getMaxLength(), 5u);
    EXPECT_FLOAT_EQ(field->getFontSize(), 18);

    auto* bar = find<engine::ProgressBar>(root.get(), "bar");
    EXPECT_FLOAT_EQ(bar->getPercent(), 40);
    EXPECT_EQ(bar->getDirection(), engine::ProgressDirection::RightToLeft);
    EXPECT_TRUE(texturePath(bar->getSpriteFrame()).ends_with("red.png"));
    EXPECT_EQ(bar->getContentSize(), (Size{16, 4}));

    auto* list = find<engine::ScrollView>(root.get(), "list");
    EXPECT_EQ(list->getDirection(), engine::ScrollDirection::Horizontal);
    EXPECT_EQ(list->getContentSize(), (Size{100, 50}));
    // The inner container has its own size: 100 x 200 inside a view of 100 x 50.
    EXPECT_EQ(list->getInnerContainerSize(), (Size{100, 200}));
    // Layout children of a scroll view live in its inner container.
    EXPECT_EQ(find<Node>(root.get(), "list/innerContainer/item")->getParent(),
              list->getInnerContainer());

    auto* sparks = find<engine::ParticleSystem>(root.get(), "sparks");
    // True only if the particle file named by the node was found and accepted; a faulty one would
    // still give a node, but an empty one.
    EXPECT_TRUE(sparks->hasDescription());
    EXPECT_EQ(sparks->getMaxParticles(), 5);
    expectNear(sparks->getPosition(), {50, 60});
}

TEST_F(LayoutTest, FileNodeNestsAnotherLayoutsTree) {
    Ptr<Node> root = LayoutLoader::createNode("panel.csb");
    Node* sub = find<Node>(root.get(), "sub");
    // The File node's own properties win over the nested root's.
    expectNear(sub->getPosition(), {5, 6});
    // The nested root takes the place of the File node itself: "inner" is found directly under
    // "sub", with no extra level between them.
    EXPECT_EQ(sub->getContentSize(), (Size{30, 40}));
    EXPECT_EQ(find<Node>(root.get(), "sub/inner")->getTag(), 3);
    EXPECT_NE(root->getChildByPath("sub/extra"), nullptr);
    // Its tree only: the nested layout's timeline does not run.
    EXPECT_EQ(sub->getNumberOfRunningActions(), 0u);
    // Still at the origin, so nothing has placed "inner" at a keyframe of the nested timeline
    // either.
    expectNear(find<Node>(root.get(), "sub/inner")->getPosition(), {0, 0});
    // Leaving the nested timeline out is normal behaviour, so it must not produce a log line.
    EXPECT_FALSE(logContains("sub.csb"));
}

TEST_F(LayoutTest, FileIsParsedOncePerProcessAndEachCreateIsAFreshTree) {
    const auto dir = std::filesystem::temp_directory_path() / "zelvonic-layout-cache";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "cached.csb").string();
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the loader reads it.
    std::ofstream(file) << R"({ "root": { "name": "first" } })";

    Ptr<Node> a = LayoutLoader::createNode(file);
    // Overwrites the file between two creates without a purge, so the name of the second tree
    // shows whether the loader read the disk again.
    std::ofstream(file) << R"({ "root": { "name": "second" } })";
    Ptr<Node> b = LayoutLoader::createNode(file);
    // Both trees are alive here, so different addresses prove two separate trees. Changing one
    // cannot change the other's root.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(b->getName(), "first");

    // Purging is what makes a changed file visible; the create below then reads "second".
    LayoutLoader::purgeCache();
    EXPECT_EQ(LayoutLoader::createNode(file)->getName(), "second");
    std::filesystem::remove_all(dir);
}

// Staged ahead of its first create: the layout and those it nests are read then, and the image
// files they show are in TextureCache, but nothing is built and a particle file is no layout.
TEST_F(LayoutTest, StagingReadsTheLayoutsAndTheirImagesAheadOfTheFirstCreate) {
    const auto dir = std::filesystem::temp_directory_path() / "zelvonic-layout-stage";
    std::filesystem::create_directories(dir);
    const std::string outer = (dir / "outer.csb").string();
    const std::string inner = (dir / "inner.csb").string();
    // This full path is written into the layout and is later used unchanged as the texture key.
    const std::string red = TEST_DATA_DIR "/layout/red.png";
    const std::string spark = TEST_DATA_DIR "/layout/spark.plist";
    std::ofstream(inner) << R"({ "root": { "name": "inner", "children": [)"
                         << R"({ "type": "Sprite", "name": "red", "image": ")" << red
                         << R"(" } ] } })";
    std::ofstream(outer) << R"({ "root": { "name": "first", "children": [)"
                         << R"({ "type": "File", "name": "sub", "file": ")" << inner << R"(" },)"
                         << R"({ "type": "Particle", "name": "sparks", "file": ")" << spark
                         << R"(" } ] } })";
    // Empties the cache first, so that finding red.png afterwards can only be the work of stage.
    engine::TextureCache::instance().removeAll();
    LayoutLoader::stage(outer);
    EXPECT_TRUE(engine::TextureCache::instance().getTextureForKey(red));
    // A particle file read as a layout would be logged as invalid JSON, so an empty log shows it
    // was skipped. The message after << is evaluated only on failure, when front() has a line to
    // return.
    EXPECT_TRUE(logLines.empty()) << logLines.front();

    // Read when staged: a change to the files after that is not seen.
    std::ofstream(outer) << R"({ "root": { "name": "second" } })";
    // The new inner file has no children, so finding "sub/red" below proves that the nested layout
    // was also read when staged.
    std::ofstream(inner) << R"({ "root": { "name": "changed" } })";
    Ptr<Node> root = LayoutLoader::createNode(outer);
    EXPECT_EQ(root->getName(), "first");
    EXPECT_NE(root->getChildByPath("sub/red"), nullptr);
    std::filesystem::remove_all(dir);
}

TEST_F(LayoutTest, UnreadableFilesGiveEmptyNodesAndTimelines) {
    // Pairs a file with a piece of the log text that must explain why it gives no tree.
    struct Case {
        const char* file;
        const char* fault;
    };
    const Case cases[] = {
        {"nowhere.csb", "not found"},
        {"bad/broken.csb", "not valid JSON (parse error at line 1, column"},
        {"bad/array.csb", "top level should be an object"},
        {"guide.csb", "no node tree"},  // a timeline-only file has no tree to give
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Cleared for each case, so a line logged for an earlier file cannot satisfy the checks
        // for this one.
        logLines.clear();
        Ptr<Node> node = LayoutLoader::createNode(c.file);
        // Callers get a node even on failure, never null, so they can use the result without
        // checking it. Fatal, because the lines below dereference it.
        ASSERT_TRUE(node);
        EXPECT_EQ(node->getChildrenCount(), 0u);
        EXPECT_TRUE(logContains(c.file));
        EXPECT_TRUE(logContains(c.fault)) << (logLines.empty() ? "" : logLines.back());
        // Harmless to use: added, stepped and removed like any node.
        scene->addChild(node);
        frames(1);
        node->removeFromParent();
    }
    // The first three fail to load at all. panel.csb loads well as a tree but has no timeline to
    // give, the reverse of guide.csb above.
    for (const char* file : {"nowhere.csb", "bad/broken.csb", "bad/array.csb", "panel.csb"}) {
        SCOPED_TRACE(file);
        auto timeline = LayoutLoader::createTimeline(file);
        ASSERT_TRUE(timeline);
        EXPECT_EQ(timeline->getDuration(), 0);
        // A timeline is an action, so it needs a node in the scene to run on before it can be
        // stepped.
        auto carrier = Node::create();
        scene->addChild(carrier);
        carrier->runAction(timeline);
        // Seeking to frame 0 in a timeline of duration 0 must leave it paused, not playing, over
        // the frames that follow.
        timeline->gotoFrameAndPause(0);
        frames(2);
        EXPECT_FALSE(timeline->isPlaying());
    }
}

TEST_F(LayoutTest, BadPartsAreLoggedAndTheRestIsBuilt) {
    Ptr<Node> root = LayoutLoader::createNode("bad/faults.csb");
    EXPECT_EQ(root->getName(), "Faults");
    // The child 42 is left out; every other sibling is there.
    std::vector<std::string> names;
    // Collected in child order, so the comparison below checks that the siblings keep their order
    // as well as which ones are present.
    for (const auto& child : root->getChildren())
        names.push_back(child->getName());
    EXPECT_EQ(names, (std::vector<std::string>{"badPosition", "gizmo", "lost", "loop", "noImage",
                                               "last"}));

    // Wrong value types leave just those properties out.
    Node* badPosition = find<Node>(root.get(), "badPosition");
    expectNear(badPosition->getPosition(), {0, 0});
    // 300 is rejected, not clamped. Clamping would also give 255, so it is the logged line checked
    // below that tells the two apart.
    EXPECT_EQ(badPosition->getOpacity(), 255);
    // 2.5 is not rounded to 2 or 3; the tag stays at -1, the value of a node without one.
    EXPECT_EQ(badPosition->getTag(), -1);
    // An unknown type becomes a plain node that keeps its properties and children.
    Node* gizmo = find<Node>(root.get(), "gizmo");
    expectNear(gizmo->getPosition(), {1, 2});
    EXPECT_NE(root->getChildByPath("gizmo/underGizmo"), nullptr);
    // A missing nested layout leaves an empty node with the File node's properties.
    Node* lost = find<Node>(root.get(), "lost");
    expectNear(lost->getPosition(), {3, 4});
    EXPECT_EQ(lost->getChildrenCount(), 0u);
    // A layout that includes itself stops at the repeat.
    EXPECT_EQ(find<Node>(root.get(), "loop/again")->getChildrenCount(), 0u);
    // A sprite whose image cannot be found is still built as a node, just with nothing to show.
    EXPECT_TRUE(find<engine::Sprite>(root.get(), "noImage")->isEmpty());

    // Pieces of the expected messages. They quote the offending value and, where it helps, the
    // node, so that a layout's author can find the entry.
    const char* faults[] = {
        "unknown property \"colour\"",
        "node \"badPosition\": \"position\" should be [x, y] numbers, not \"left\"",
        "\"opacity\" should be a whole number 0..255, not 300",
        "\"tag\" should be a whole number, not 2.5",
        "unknown node type \"Gizmo\"",
        "child 2 should be an object, not 42",
        "nested layout \"nowhere.csb\" is left out",
        "nested layout \"bad/self.csb\" is left out: it contains itself",
        "no-such.png",
        "\"children\" should be an array of nodes",
    };
    for (const char* fault : faults)
        EXPECT_TRUE(logContains(fault)) << fault;
    // Each line must name a file under bad/, including those about nested layouts and images, so
    // that a fault can be traced to the layout that holds it.
    for (const auto& line : logLines)
        EXPECT_NE(line.find("bad/"), std::string::npos) << "names no file: " << line;
}

TEST_F(LayoutTest, BadTimelineEntriesAreLoggedAndLeftOut) {
    auto timeline = LayoutLoader::createTimeline("bad/faults.csb");
    const auto& data = timeline->getData();
    // Fatal, like the size check on the keys, because the lines after them index into these
    // vectors.
    ASSERT_EQ(data.tracks.size(), 1u);  // only the position track has usable keys
    const auto& keys = data.tracks[0].keys;
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].frame, 4);
    EXPECT_FLOAT_EQ(keys[0].values[0], 2);  // the later of two keys at one frame
    // Its start lies after its end, which breaks the rule 0 <= start <= end, so the whole
    // animation is left out.
    EXPECT_FALSE(timeline->hasAnimation("backwards"));
    EXPECT_TRUE(timeline->hasFrameEvent("late"));
    EXPECT_FALSE(timeline->hasFrameEvent("noFrame"));
    // The file states a duration of 10, but the event "late" sits at frame 20. The event is kept
    // and the duration grows to reach it, with a log line.
    EXPECT_EQ(timeline->getDuration(), 20);  // grown to the last event

    const char* faults[] = {
        "\"property\" should be one of",
        "a key needs a \"frame\" of at least 0",
        "two keys at frame 4",
        "\"keys\" should be an array",
        "frames 0 <= \"start\" <= \"end\"",
        "frame 20 is beyond the duration 10",
        "an event needs a \"name\" and a \"frame\"",
    };
    for (const char* fault : faults)
        EXPECT_TRUE(logContains(fault)) << fault;
    // A position key must hold a pair, so the single number 3 is refused and that key is dropped.
    EXPECT_TRUE(logContains("should be [x, y] numbers, not 3"));
}

}  // namespace
