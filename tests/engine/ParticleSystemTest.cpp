// Particle systems on virtual time: when particles appear and die, the pool limit, removal
// when finished, the same particles for the same seed, the quads they draw, and faulty
// descriptions that must give a harmless empty system.
#include "engine/ParticleSystem.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/Random.h"
#include "engine/Renderer.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "support/EngineFixture.h"

namespace engine {
namespace {

// Runs particle systems frame by frame and compares their particle counts, recorded quads and log
// lines with values worked out by hand. A recording renderer stands in for the real one, and its
// quads are those of the latest frame, so tests step with frames and then read it. One frame is a
// sixtieth of a second, which turns rates and lifetimes into frame numbers. Descriptions are value
// maps, mostly steady with a few keys changed, and a test that draws several systems removes each
// before the next so their quads do not mix.
class ParticleSystemTest : public enginetest::EngineFixture {
  protected:
    void SetUp() override {
        EngineFixture::SetUp();
        savedPaths = FileUtils::instance().getSearchPaths();
        FileUtils::instance().setSearchPaths({std::string(TEST_DATA_DIR) + "/resources"});
        Director::instance().setRenderer(&renderer);
    }
    void TearDown() override {
        EngineFixture::TearDown();
        SpriteFrameCache::instance().removeSpriteFrames();
        // The caches are shared by the process, and one test expects a texture count of zero, so
        // no image may be left over from the test before.
        TextureCache::instance().removeAll();
        FileUtils::instance().setSearchPaths(savedPaths);
    }

    // Adds the system to the scene and returns a non-owning view: the scene is its only owner.
    ParticleSystem* addToScene(const Ptr<ParticleSystem>& system) {
        // When the caller passes a temporary, its Ptr is gone after the statement. The returned
        // pointer is then valid only until the system leaves the scene.
        scene->addChild(system);
        return system.get();
    }

    // A member, so it outlives the fixture's TearDown, while Director still holds a pointer to it
    // during the test.
    RecordingRenderer renderer;

  private:
    std::vector<std::string> savedPaths;
};

// No variance: one particle every 6 frames for 60 frames, each living 30 frames.
ValueMap steady() {
    // 10 per second is one every 6 frames, and 0.5 s is 30 frames, so at most 5 are alive at once
    // and the pool of 100 is never the limit.
    return {{"texture", "tiny.png"}, {"maxParticles", 100}, {"emissionRate", 10},
            {"duration", 1.0},       {"life", 0.5},         {"startSize", 4}};
}

TEST_F(ParticleSystemTest, ParticlesAppearAndDieOnSchedule) {
    ParticleSystem* system = addToScene(ParticleSystem::create(steady()));
    ASSERT_TRUE(system->hasDescription());
    struct Expected {
        int frame;
        std::size_t count;
        bool isActive;
    };
    // Emitted on frames 6, 12, ..., 60; each is drawn on 30 frames.
    const std::vector<Expected> timeline = {{5, 0, true},   {6, 1, true},   {35, 5, true},
                                            {36, 5, true},  {59, 5, true},  {60, 5, false},
                                            {66, 4, false}, {89, 1, false}, {90, 0, false}};
    int frame = 0;
    for (const Expected& e : timeline) {
        // The table holds absolute frame numbers, so only the difference to the last one is
        // stepped.
        frames(e.frame - frame);
        frame = e.frame;
        SCOPED_TRACE("frame " + std::to_string(frame));
        // At frame 35 those from 6, 12, 18, 24 and 30 are alive. At 36 the first dies as a new one
        // appears, so the count stays 5. At 60 the last is emitted and the system turns inactive,
        // though its particles live on until 90.
        EXPECT_EQ(system->getParticleCount(), e.count);
        // Each living particle draws exactly one quad, so the renderer must agree with the
        // system's own count.
        EXPECT_EQ(renderer.quads.size(), e.count);
        EXPECT_EQ(system->isActive(), e.isActive);
    }
    frames(30);
    EXPECT_EQ(scene->getChildrenCount(), 1u);  // finished, but not asked to leave
    EXPECT_TRUE(logLines.empty());
}

TEST_F(ParticleSystemTest, RemovesItselfWithCleanUpOnceTheLastParticleDies) {
    Ptr<ParticleSystem> held = ParticleSystem::create(steady());
    // Must be asked for: the test above shows that a finished system stays in the scene by
    // default.
    held->setAutoRemoveOnFinish(true);
    // Due after 100 seconds, far beyond this test. It exists only so that its disappearance can
    // show that the removal cleaned up.
    held->scheduleOnce([](float) {}, 100, "later");
    scene->addChild(held);
    // A second one owned by the scene alone, so the removal also ends its life.
    auto owned = ParticleSystem::create(steady());
    owned->setAutoRemoveOnFinish(true);
    addToScene(owned);
    // Dropped only after the scene has taken its reference; doing it earlier would destroy the
    // system.
    owned.reset();

    // On frame 89 the particle emitted at frame 60 is still alive, so both systems must still be
    // there. The next frame ends it and removes both at once.
    frames(89);
    EXPECT_EQ(scene->getChildrenCount(), 2u);
    frames(1);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_EQ(held->getParent(), nullptr);
    EXPECT_FALSE(held->isRunning());
    EXPECT_FALSE(held->isScheduled("later"));  // clean-up stopped its timers
    // The held reference keeps this system alive, so it can be asked for as a key after it has
    // left the scene. A leftover entry would keep updating a detached system.
    EXPECT_FALSE(Director::instance().getScheduler().isUpdateScheduled(held.get()));
    frames(5);  // nothing refers to the destroyed one
}

TEST_F(ParticleSystemTest, CountNeverExceedsThePool) {
    struct Case {
        // In seconds; -1 means that emission never ends.
        double duration;
        float life;
        std::size_t countAtTheEnd;
    };
    // A pool of 8 filled at once by a high rate; a full pool owes nothing afterwards.
    const std::vector<Case> cases = {
        {0.5, 1.0f, 0},  // finite: the one wave dies at frame 61, and nothing follows
        {-1, 0.25f, 8},  // for ever: refilled whenever particles die
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("duration " + std::to_string(c.duration));
        ParticleSystem* system = addToScene(ParticleSystem::create({{"texture", "tiny.png"},
                                                                    {"maxParticles", 8},
                                                                    {"emissionRate", 600},
                                                                    {"duration", c.duration},
                                                                    {"life", c.life}}));
        std::size_t most = 0;
        for (int frame = 1; frame <= 120; ++frame) {
            frames(1);
            // 600 per second is 10 per frame, more than the pool of 8, so the pool is full after a
            // single frame.
            if (frame == 1) {
                EXPECT_EQ(system->getParticleCount(), 8u);
            }
            // Tracked on each frame, because a brief overshoot between the first and last frame
            // would not show in the final count.
            most = std::max(most, system->getParticleCount());
        }
        EXPECT_EQ(most, 8u);
        // The finite case emits for 30 frames, but its pool is full until the wave dies at frame
        // 61, so the particles it could not place are lost, not delayed. The endless case refills
        // after each life of 15 frames.
        EXPECT_EQ(system->getParticleCount(), c.countAtTheEnd);
        system->removeFromParent();
    }
}

// Every drawn corner and colour of `frameCount` frames of the sample file.
std::vector<float> recordRun(std::uint32_t seed, Scene& scene, RecordingRenderer& renderer,
                             const std::function<void(int)>& frames) {
    // Seeded before the system is created, so that random numbers drawn on creation and on each
    // frame both come from the same start.
    Random::visual().seed(seed);
    auto system = ParticleSystem::createFromFile("particle/spark.plist");
    scene.addChild(system);
    std::vector<float> trace;
    for (int i = 0; i < 20; ++i) {
        frames(1);
        for (const Quad& q : renderer.quads) {
            for (const Vec2& v : q.vertices)
                trace.insert(trace.end(), {v.x, v.y});
            // Each quad adds ten numbers to the trace: two for each of its four corners, then the
            // green and alpha of its colour.
            trace.insert(trace.end(),
                         {static_cast<float>(q.color.g), static_cast<float>(q.color.a)});
        }
    }
    // Taken out so that the next run records the quads of its own system alone.
    system->removeFromParent();
    return trace;
}

TEST_F(ParticleSystemTest, TheSameSeedGivesTheSameParticlesAndTheGamesGeneratorIsLeftAlone) {
    // recordRun is a free function and cannot call the fixture's frames itself, so it is handed
    // this wrapper.
    const auto frameStep = [this](int n) { frames(n); };
    Random::shared().seed(3);
    const int gamesFirstDraw = Random::shared().random(0, 1 << 30);
    // Seeded again after one draw, so the next number from the shared generator should equal
    // gamesFirstDraw, unless the particle runs below take one from it.
    Random::shared().seed(3);
    const std::vector<float> first = recordRun(7, *scene, renderer, frameStep);
    // Guards the comparisons that follow: two empty traces would be equal and prove nothing.
    ASSERT_FALSE(first.empty());
    // Compared exactly, without tolerance, because the same seed and the same steps must repeat
    // the same arithmetic.
    EXPECT_EQ(recordRun(7, *scene, renderer, frameStep), first);
    EXPECT_NE(recordRun(8, *scene, renderer, frameStep), first);
    EXPECT_EQ(Random::shared().random(0, 1 << 30), gamesFirstDraw);
    EXPECT_TRUE(logLines.empty());
}

void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.05f);
    EXPECT_NEAR(actual.y, expected.y, 0.05f);
}

TEST_F(ParticleSystemTest, QuadsFollowTheNodeAndEachParticle) {
    // A pool of 1 and a rate of 60 give a single particle on the first frame. It lives 60 frames
    // and moves 60 points per second at 90 degrees, which is one point up per frame.
    const Ptr<ParticleSystem> system =
        ParticleSystem::create({{"texture", "tiny.png"},
                                {"maxParticles", 1},
                                {"emissionRate", 60},
                                {"life", 1.0},
                                {"startSize", 4},
                                {"endSize", 8},
                                {"speed", 60},
                                {"angle", 90},
                                {"sourcePosition", ValueMap{{"x", 10}, {"y", 20}}},
                                {"startColor", ValueMap{{"r", 255}, {"g", 128}, {"b", 0}}},
                                {"endColor", ValueMap{{"r", 255}, {"g", 128}, {"b", 0}, {"a", 0}}},
                                {"endRotation", 180}});
    system->setPosition(100, 200);
    system->setOpacity(128);
    addToScene(system);

    // The centre is the node's position plus the source, (110, 220). A size of 4 puts the corners
    // 2 away, at (108, 218) and (112, 222).
    frames(1);  // drawn where it starts
    ASSERT_EQ(renderer.quads.size(), 1u);
    const Quad& born = renderer.quads[0];
    EXPECT_EQ(born.texture, TextureCache::instance().addImage("tiny.png").get());
    expectNear(born.vertices[0], {108, 218});
    expectNear(born.vertices[3], {112, 222});
    // Texture coordinates run downwards, so the bottom edge has v = 1 and the top edge v = 0.
    EXPECT_EQ(born.texCoords[0], Vec2(0, 1));  // bottom-left of the image
    EXPECT_EQ(born.texCoords[3], Vec2(1, 0));
    // No alpha is given for the start colour and it counts as full, so the node's opacity of 128
    // is what remains.
    EXPECT_EQ(born.color, (Color4B{255, 128, 0, 128}));  // the node's opacity cascades

    // The centre is now (110, 250) and the corners are 3 away. Turned clockwise, the corner offset
    // (-3, -3) becomes (-3, 3), which gives (107, 253).
    frames(30);  // half its life: 30 points up, size 6, half faded, turned 90° clockwise
    ASSERT_EQ(renderer.quads.size(), 1u);
    const Quad& half = renderer.quads[0];
    expectNear(half.vertices[0], {107, 253});  // the bottom-left corner turned to the top-left
    expectNear(half.vertices[3], {113, 247});
    // Half faded is about 127.5, and the node's 128 / 255 halves that again to 64.
    EXPECT_NEAR(half.color.a, 64, 1);
}

TEST_F(ParticleSystemTest, SpriteFramesGiveTheirPartOfTheTexture) {
    ASSERT_TRUE(SpriteFrameCache::instance().addSpriteFramesWithFile("atlas/blocks.plist"));
    struct Case {
        std::string frame;
        float height;  // for a width of 2
        // In vertex order: bottom-left, bottom-right, top-left, top-right. For "red.png", 4 of 16
        // pixels across give u = 0.25 and 4 of 8 down give v = 0.5. The turned frame spans u from
        // 4/16 to 16/16 and v up to 2/8, and going right along its bottom edge moves along v
        // instead of u.
        std::array<Vec2, 4> texCoords;
    };
    // The atlas texture is 16 x 8; "long.png" (2 x 12) lies turned in 12 x 2 pixels at (4,0).
    const std::vector<Case> cases = {
        {"red.png", 2, {Vec2(0, 0.5f), Vec2(0.25f, 0.5f), Vec2(0, 0), Vec2(0.25f, 0)}},
        {"long.png", 12, {Vec2(0.25f, 0), Vec2(0.25f, 0.25f), Vec2(1, 0), Vec2(1, 0.25f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        auto system = ParticleSystem::create({{"spriteFrame", c.frame},
                                              {"maxParticles", 1},
                                              {"emissionRate", 60},
                                              {"startSize", 2}});
        addToScene(system);
        frames(1);
        ASSERT_EQ(renderer.quads.size(), 1u);
        const Quad& q = renderer.quads[0];
        EXPECT_EQ(q.texture,
                  SpriteFrameCache::instance().getSpriteFrameByName(c.frame)->getTexture());
        // The size sets the width, and the height follows the frame's shape: 2 * 12 / 2 = 12 for
        // "long.png". Vertices 0 and 2 are the two left corners.
        EXPECT_NEAR(q.vertices[2].y - q.vertices[0].y, c.height, 1e-4f);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(q.texCoords[i], c.texCoords[i]) << i;
        system->removeFromParent();
    }
}

TEST_F(ParticleSystemTest, FaultyDescriptionsGiveAnEmptyHarmlessSystem) {
    // Starts from a valid description and replaces or adds one key, so each case holds a single
    // fault and the log must name that one.
    const auto with = [](const std::string& key, Value value) {
        ValueMap description = steady();
        description.insert_or_assign(key, std::move(value));
        return description;
    };
    // A missing key cannot be made by replacing a value, so these two descriptions are built by
    // erasing.
    ValueMap noCount = steady();
    noCount.erase("maxParticles");
    ValueMap noImage = steady();
    noImage.erase("texture");
    struct Case {
        ValueMap description;
        std::string fault;
    };
    // The case with an absent sprite frame still has its valid texture, so a bad "spriteFrame" is
    // a fault even when an image is given too.
    const std::vector<Case> cases = {
        {noCount, "\"maxParticles\" is missing"},
        {with("maxParticles", -5), "\"maxParticles\" must be a whole number from 1"},
        {with("maxParticles", 2.5), "\"maxParticles\" must be a whole number"},
        {with("maxParticles", "lots"), "\"maxParticles\" is not a number"},
        {with("emissionRate", -1), "\"emissionRate\" must not be negative"},
        {with("life", 0), "\"life\" must be more than 0"},
        {with("duration", -2), "\"duration\" must be -1 or at least 0"},
        {with("startSize", -1), "\"startSize\" must not be negative"},
        {with("endSize", -3), "\"endSize\" must be -1 or at least 0"},
        {with("lifeVariance", -0.1), "\"lifeVariance\" must not be negative"},
        {with("speed", true), "\"speed\" is not a number"},
        {with("texture", 5), "\"texture\" is not a string"},
        {with("texture", "nowhere.png"), "image \"nowhere.png\": not found"},
        {with("spriteFrame", "absent.png"), "sprite frame \"absent.png\" is not in the cache"},
        {noImage, "neither \"texture\" nor \"spriteFrame\" is given"},
        {with("startColor", "red"), "\"startColor\" is not a dict"},
        {with("endColor", ValueMap{{"r", 300}}), "\"endColor\" channel \"r\" is not a number in"},
        {with("gravity", ValueMap{{"y", "down"}}), "\"gravity\" is not a dict of numbers"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        logLines.clear();
        auto created = ParticleSystem::create(c.description, "bad");
        ASSERT_TRUE(created);
        ParticleSystem* system = addToScene(created);
        // Leaves the scene as sole owner, so the automatic removal at the end of the loop also
        // destroys the system. The pointer is not used after that.
        created.reset();
        EXPECT_FALSE(system->hasDescription());
        // Exactly one line: a fault must neither be repeated on each frame nor set off further
        // messages. Fatal, because the next check indexes the line.
        ASSERT_EQ(logLines.size(), 1u);
        EXPECT_NE(logLines[0].find("particle system \"bad\": " + c.fault), std::string::npos)
            << logLines[0];
        frames(10);
        EXPECT_EQ(system->getParticleCount(), 0u);
        EXPECT_TRUE(renderer.quads.empty());
        EXPECT_FALSE(system->isActive());
        // Set only now, so the ten frames above could check an empty system while it was still in
        // the scene.
        system->setAutoRemoveOnFinish(true);
        frames(1);  // an empty system has finished at once
        EXPECT_EQ(scene->getChildrenCount(), 0u);
    }
    // Many of these cases still name the existing tiny.png, so a fault elsewhere in the
    // description must not leave that image in the cache.
    EXPECT_EQ(TextureCache::instance().getTextureCount(), 0u);  // faults load no image

    logLines.clear();
    auto missing = ParticleSystem::createFromFile("particle/nowhere.plist");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->hasDescription());
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("\"particle/nowhere.plist\": not found"), std::string::npos);

    // A misspelt key is only a warning: the rest of the description still works.
    logLines.clear();
    // The misspelt key is added to an otherwise complete description, so the system is usable and
    // the single log line is about the key.
    auto typo = ParticleSystem::create(with("gravty", ValueMap{}), "typo");
    EXPECT_TRUE(typo->hasDescription());
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("unknown key \"gravty\""), std::string::npos) << logLines[0];
}

// Settings read once serve every burst: a fault is reported once, not per system, and the
// systems share nothing they change.
TEST_F(ParticleSystemTest, SettingsReadOnceServeManySystems) {
    ValueMap bad = steady();
    bad.insert_or_assign("life", 0);
    const auto faulty = ParticleSystem::readSettings(bad, "bad");
    // Null stands for settings that could not be used, and create accepts it below and returns an
    // empty system.
    EXPECT_EQ(faulty, nullptr);
    ASSERT_EQ(logLines.size(), 1u);
    EXPECT_NE(logLines[0].find("particle system \"bad\": \"life\""), std::string::npos);
    for (int i = 0; i < 3; ++i) {
        ParticleSystem* empty = addToScene(ParticleSystem::create(faulty));
        empty->setAutoRemoveOnFinish(true);
    }
    frames(2);
    // Still the one line from readSettings: creating three systems from the faulty result adds
    // nothing to the log.
    EXPECT_EQ(logLines.size(), 1u);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    EXPECT_TRUE(renderer.quads.empty());

    ValueMap varied = steady();
    varied.insert_or_assign("speed", 40);
    // A variance of 180 sends particles in random directions, so equal corners below mean that
    // equal random numbers were drawn.
    varied.insert_or_assign("angleVariance", 180);
    const auto settings = ParticleSystem::readSettings(varied, "varied");
    ASSERT_NE(settings, nullptr);
    // The image is held by the settings, so a purged cache does not blank later bursts.
    TextureCache::instance().removeAll();

    // Reseeds, runs one system for 12 frames and returns one corner per quad. With one particle
    // every 6 frames, that is two corners.
    const auto quadsOf = [&](const Ptr<ParticleSystem>& made, Vec2 source) {
        Random::visual().seed(7);
        ParticleSystem* system = addToScene(made);
        // Set after creation, on the system itself, which is what could leak into settings shared
        // with others.
        system->setSourcePosition(source);
        frames(12);
        std::vector<Vec2> corners;
        for (const auto& quad : renderer.quads)
            corners.push_back(quad.vertices[0]);
        system->removeFromParent();
        return corners;
    };
    const auto fromDescription = quadsOf(ParticleSystem::create(varied, "varied"), {0, 0});
    // Without any quads the comparisons below would pass on empty lists.
    ASSERT_FALSE(fromDescription.empty());
    EXPECT_EQ(quadsOf(ParticleSystem::create(settings), {0, 0}), fromDescription);
    // One system's source moved leaves the shared settings (and the next system) alone.
    EXPECT_NE(quadsOf(ParticleSystem::create(settings), {50, 0}), fromDescription);
    EXPECT_EQ(quadsOf(ParticleSystem::create(settings), {0, 0}), fromDescription);
    // Checks the shared object directly as well, since the system above had its source moved to
    // (50, 0).
    EXPECT_EQ(settings->sourcePosition, Vec2(0, 0));
}

}  // namespace
}  // namespace engine
