// Image headers and pixels, the texture cache and atlases of sprite frames: what loads, what
// is shared, and that a faulty file is reported once and adds nothing.
#include "engine/SpriteFrameCache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/FileUtils.h"
#include "engine/ImageDecoder.h"
#include "engine/Log.h"
#include "engine/TextureCache.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// Checks the way from image file to sprite frame: reading sizes and pixels, sharing textures, and
// cutting atlases into named frames. The tests use the real singletons, so the fixture points the
// search path at the test data, and afterwards empties both caches and deletes its scratch folder.
// Faulty input is written to that folder or built by small helpers that wrap XML fragments into an
// atlas. A captured log then shows that a failure gives the expected number of lines with the
// file's name, while the cache counts show that nothing was kept.
class LogCapture {
  public:
    LogCapture() {
        // The callback points at this object, so the capture must not be moved or copied while it
        // is installed.
        previous = setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    // Handing the former sink back before `lines` goes away keeps later log calls from writing
    // into a dead vector.
    ~LogCapture() { setLogSink(std::move(previous)); }
    std::vector<std::string> lines;

  private:
    LogSink previous;
};

const std::string resources = std::string(TEST_DATA_DIR) + "/resources";

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which callers have to check.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// next call reads them. An existing file is overwritten, which lets a loop reuse one path.
void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every test starts from empty caches and the fixture folder as the only search path, and gets
// a scratch folder of its own (ctest may run the tests of this program side by side).
class ResourceTest : public testing::Test {
  protected:
    // The present search paths are kept first, because the singleton outlives the test and
    // TearDown has to restore them.
    void SetUp() override {
        savedPaths = FileUtils::instance().getSearchPaths();
        FileUtils::instance().setSearchPaths({resources});
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        scratch = fs::temp_directory_path() /
                  ("zelvonic-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        fs::create_directories(scratch);
    }
    // Whatever stayed in the singletons would show up in the next test, for example as a texture
    // count of 1 where 0 is expected.
    void TearDown() override {
        SpriteFrameCache::instance().removeSpriteFrames();
        TextureCache::instance().removeAll();
        FileUtils::instance().setSearchPaths(savedPaths);
        fs::remove_all(scratch);
    }

    // Holds the broken files a test makes, apart from the shared fixture folder, which stays
    // unchanged.
    fs::path scratch;

  private:
    std::vector<std::string> savedPaths;
};

using ImageDecoderTest = ResourceTest;

TEST_F(ImageDecoderTest, ReadsSizesAndRgbaPixels) {
    const auto size = imageSize(resources + "/tiny.png");
    ASSERT_TRUE(size.has_value());
    EXPECT_EQ(size->width, 2);
    EXPECT_EQ(size->height, 2);

    const auto tiny = decodeImage(resources + "/tiny.png");
    ASSERT_TRUE(tiny.has_value());
    EXPECT_EQ(tiny->width, 2);
    EXPECT_EQ(tiny->height, 2);
    // Rows from the top: red, green, then blue and a transparent white.
    const std::vector<std::uint8_t> expected = {255, 0, 0,   255, 0,   255, 0,   255,
                                                0,   0, 255, 255, 255, 255, 255, 0};
    // Two by two pixels at four bytes each make 16 bytes, with no padding between rows.
    EXPECT_EQ(tiny->rgba, expected);

    const auto grey = decodeImage(resources + "/grey.png");  // one channel in the file
    ASSERT_TRUE(grey.has_value());
    // The single grey value is repeated for red, green and blue, and the missing alpha becomes
    // 255.
    EXPECT_EQ(grey->rgba, (std::vector<std::uint8_t>{128, 128, 128, 255}));

    // The shipped pictures are mostly palettes with transparency, two bits an index here;
    // the last entry lies past the transparency list, so it is opaque.
    const auto palette = decodeImage(resources + "/palette.png");
    ASSERT_TRUE(palette.has_value());
    EXPECT_EQ(palette->width, 2);
    // The third pixel is fully transparent black and the second half transparent, so alpha is
    // taken per palette entry and not as a single on or off colour.
    EXPECT_EQ(palette->rgba, (std::vector<std::uint8_t>{255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 0, 0,
                                                        0, 0, 255, 255}));
}

TEST_F(ImageDecoderTest, FaultsAreLoggedOnceNamingTheFile) {
    const std::string png = contentsOf(resources + "/atlas/blocks.png");
    // Cutting at 40 bytes has to remove something, and an unreadable fixture would give an empty
    // string; both are ruled out here.
    ASSERT_GT(png.size(), 40u);
    struct Case {
        std::string name;
        std::string bytes;  // not written when empty
        bool hasSize;       // the header alone may still be sound
        std::string fault;
    };
    // The truncated row keeps the 8-byte PNG signature and the 25-byte header chunk, 33 bytes in
    // all. The size can therefore be read from the first 40 bytes, while the pixel data is cut off
    // and decoding fails.
    const std::vector<Case> cases = {
        {"missing.png", "", false, "file not found"},
        {"text.png", "just some words", false, "not a readable image"},
        {"truncated.png", png.substr(0, 40), true, "not a readable image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (scratch / c.name).string();
        if (!c.bytes.empty()) write(path, c.bytes);
        LogCapture log;
        EXPECT_EQ(imageSize(path).has_value(), c.hasSize);
        EXPECT_FALSE(decodeImage(path).has_value());
        // Both functions log their own failure, so a file without a usable header gives two lines.
        // With a sound header imageSize() succeeds silently, and the one line comes from
        // decodeImage().
        ASSERT_EQ(log.lines.size(), c.hasSize ? 1u : 2u);
        for (const std::string& line : log.lines) {
            EXPECT_NE(line.find("\"" + path + "\""), std::string::npos) << line;
            EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        }
    }
}

using TextureCacheTest = ResourceTest;

TEST_F(TextureCacheTest, OneTexturePerFileWithoutDecoding) {
    TextureCache& cache = TextureCache::instance();
    const Ptr<Texture> texture = cache.addImage("tiny.png");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->getWidth(), 2);
    EXPECT_EQ(texture->getHeight(), 2);
    EXPECT_FALSE(texture->hasPixels());
    // Another name for the same file is the same texture.
    EXPECT_EQ(cache.addImage("tiny.png"), texture);
    // The "/./" makes this a different string for the same file, so comparing names as typed would
    // create a second texture.
    EXPECT_EQ(cache.addImage(resources + "/./tiny.png"), texture);
    EXPECT_EQ(cache.getTextureForKey("tiny.png"), texture);
    EXPECT_EQ(cache.getTextureCount(), 1u);
    // Looking up by key is a plain query: grey.png exists in the fixture folder, yet asking for it
    // neither loads it nor changes the count.
    EXPECT_FALSE(cache.getTextureForKey("grey.png"));  // never loaded, and not loaded now
    EXPECT_EQ(cache.getTextureCount(), 1u);
}

TEST_F(TextureCacheTest, MissingOrBrokenImagesGiveNullAndOneLine) {
    write(scratch / "broken.png", "not an image");
    // The first name is found nowhere; the second is a full path to a file that exists but holds
    // no image. Both are written as std::string because a braced list needs one element type.
    for (const std::string& name :
         {std::string("missing.png"), (scratch / "broken.png").string()}) {
        SCOPED_TRACE(name);
        LogCapture log;
        EXPECT_FALSE(TextureCache::instance().addImage(name));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("\"" + name + "\""), std::string::npos) << log.lines[0];
    }
    EXPECT_EQ(TextureCache::instance().getTextureCount(), 0u);  // failures are not cached
}

TEST_F(TextureCacheTest, RemoveAllLetsHoldersKeepTheirTexture) {
    const Ptr<Texture> held = TextureCache::instance().addImage("tiny.png");
    ASSERT_TRUE(held);
    TextureCache::instance().removeAll();
    // The cache has let go of its reference, leaving `held` as the sole owner.
    EXPECT_EQ(held->referenceCount(), 1);
    EXPECT_EQ(held->getWidth(), 2);
    const Ptr<Texture> fresh = TextureCache::instance().addImage("tiny.png");
    EXPECT_TRUE(fresh);
    // Because `held` keeps the old texture alive, its address cannot be reused, so unequal
    // pointers prove that a new texture was made.
    EXPECT_NE(fresh, held);
}

using SpriteFrameCacheTest = ResourceTest;

TEST_F(SpriteFrameCacheTest, LoadsAnAtlasAndItsTextureFromTheAtlasFolder) {
    SpriteFrameCache& cache = SpriteFrameCache::instance();
    // This capture spans both loads, so the check at the end also shows that the repeated load is
    // silent.
    LogCapture log;
    ASSERT_TRUE(cache.addSpriteFramesWithFile("atlas/blocks.plist"));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(cache.hasFramesFromFile("atlas/blocks.plist"));
    EXPECT_EQ(cache.getSpriteFrameCount(), 3u);

    const Ptr<SpriteFrame> red = cache.getSpriteFrameByName("red.png");
    ASSERT_TRUE(red);
    EXPECT_EQ(red->getRect(), Rect(0, 0, 4, 4));
    EXPECT_FALSE(red->isRotated());
    EXPECT_EQ(red->getOffset(), Vec2());
    EXPECT_EQ(red->getOriginalSize(), Size(4, 4));

    // Taller than the texture, so it only fits because rotation is taken into account.
    const Ptr<SpriteFrame> tall = cache.getSpriteFrameByName("long.png");
    ASSERT_TRUE(tall);
    // The rect keeps the upright size, 2 wide and 12 high. Turned in the 16x8 texture it covers 12
    // by 2 from x = 4, ending exactly at 16; unturned, its height of 12 would exceed 8.
    EXPECT_EQ(tall->getRect(), Rect(4, 0, 2, 12));
    EXPECT_TRUE(tall->isRotated());
    EXPECT_EQ(tall->getOffset(), Vec2(1, -0.5f));
    EXPECT_EQ(tall->getOriginalSize(), Size(4, 14));

    ASSERT_TRUE(cache.getSpriteFrameByName("corner.png"));
    // All frames share the one texture the cache knows.
    EXPECT_EQ(red->getTexture(), tall->getTexture());
    // The atlas names its image relative to its own folder, while this call goes through the
    // search path. Both have to end at the same cache entry.
    EXPECT_EQ(red->getTexture(), TextureCache::instance().addImage("atlas/blocks.png").get());
    EXPECT_EQ(red->getTexture()->getWidth(), 16);

    // Loading again keeps the frames there are.
    EXPECT_TRUE(cache.addSpriteFramesWithFile("atlas/blocks.plist"));
    // The pointer is compared, not the contents: sprites already holding the frame must go on
    // sharing it with the cache.
    EXPECT_EQ(cache.getSpriteFrameByName("red.png"), red);
    EXPECT_TRUE(log.lines.empty());
}

// Builds a whole atlas around a ready <dict> of frames. The texture name is looked up beside the
// atlas file, so the default needs a blocks.png in the same folder.
std::string atlas(const std::string& frames, const std::string& texture = "blocks.png") {
    return "<plist><dict><key>frames</key>" + frames +
           "<key>metadata</key><dict><key>texture</key><string>" + texture +
           "</string></dict></dict></plist>";
}

// A sound frame sorted before the faulty one, to show that nothing is half installed.
std::string withGoodFrame(const std::string& badFrame) {
    // The "a_" and "b_" names fix the order. A loader that installed frames while checking them
    // would leave a_good.png behind, and the count would be 1 instead of 0.
    return atlas(
        "<dict><key>a_good.png</key><dict><key>rect</key><string>{{0,0},{2,2}}</string>"
        "</dict><key>b_bad.png</key>" +
        badFrame + "</dict>");
}

// The rect text goes in unchecked so that cases can pass malformed ones; `more` adds further keys
// to the same frame.
std::string frame(const std::string& rect, const std::string& more = "") {
    return "<dict><key>rect</key><string>" + rect + "</string>" + more + "</dict>";
}

TEST_F(SpriteFrameCacheTest, AFaultyAtlasAddsNoFrameAndLogsOnce) {
    // With a real texture beside the atlas, the rows that use the default name can fail just on
    // their frame data.
    fs::copy_file(resources + "/atlas/blocks.png", scratch / "blocks.png");
    write(scratch / "text.png", "not an image");
    const std::string rotated = "<key>rotated</key><true/>";
    struct Case {
        std::string atlasText;
        std::string fault;
    };
    // The rows run from the document as a whole to single fields. The rect at x = 14 with width 4
    // ends at 18, past the texture's 16. The rotated one at x = 10 would fit upright, ending at
    // 12, but lying down it takes 8 across and also ends at 18. A sourceSize of {0,4} has the
    // right form and is still refused for its zero width.
    const std::vector<Case> cases = {
        {"<plist><dict>", "malformed XML"},
        {"<plist><array/></plist>", "the root is <array>"},
        {"<plist><dict/></plist>", "no \"frames\" dict"},
        {atlas("<dict/>"), "\"frames\" is empty"},
        {"<plist><dict><key>frames</key><array/></dict></plist>", "no \"frames\" dict"},
        {"<plist><dict><key>frames</key><dict><key>a</key>" + frame("{{0,0},{2,2}}") +
             "</dict></dict></plist>",
         "no \"metadata\" dict with a \"texture\" name"},
        {atlas("<dict><key>a</key>" + frame("{{0,0},{2,2}}") + "</dict>", "absent.png"),
         "image \"" + (scratch / "absent.png").string() + "\": not found"},
        {atlas("<dict><key>a</key>" + frame("{{0,0},{2,2}}") + "</dict>", "text.png"),
         "not a readable image"},
        {withGoodFrame("<string>{{0,0},{2,2}}</string>"), "\"b_bad.png\": is a string, not a dict"},
        {withGoodFrame("<dict/>"), "\"rect\" is missing or not \"{{x,y},{w,h}}\""},
        {withGoodFrame(frame("{{0,0},{4}}")), "\"rect\" is missing or not"},
        {withGoodFrame(frame("{{0,0},{4,4}} extra")), "\"rect\" is missing or not"},
        {withGoodFrame(frame("{{0,0},{0,4}}")), "\"rect\" is empty"},
        {withGoodFrame(frame("{{14,0},{4,4}}")), "reaches outside the 16x8 texture"},
        {withGoodFrame(frame("{{-1,0},{2,2}}")), "reaches outside"},
        {withGoodFrame(frame("{{10,0},{2,8}}", rotated)), "reaches outside"},  // 8 wide lying
        {withGoodFrame(frame("{{0,0},{2,2}}", "<key>offset</key><string>{1}</string>")),
         "\"offset\" is not \"{x,y}\""},
        {withGoodFrame(frame("{{0,0},{2,2}}", "<key>sourceSize</key><string>{0,4}</string>")),
         "\"sourceSize\" is not \"{w,h}\""},
    };
    SpriteFrameCache& cache = SpriteFrameCache::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.atlasText);
        const std::string path = (scratch / "bad.plist").string();
        // The same path is used for each case, so a failed atlas must not be remembered as loaded,
        // or the next text would not be read.
        write(path, c.atlasText);
        LogCapture log;
        EXPECT_FALSE(cache.addSpriteFramesWithFile(path));
        // The cache stays at zero through the whole loop, so a frame left by one case would also
        // fail the ones after it.
        EXPECT_EQ(cache.getSpriteFrameCount(), 0u);
        EXPECT_FALSE(cache.hasFramesFromFile(path));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find("atlas \"" + path + "\""), std::string::npos) << log.lines[0];
        // The fault is matched as a part of the line, leaving the rest of the wording free to
        // change.
        EXPECT_NE(log.lines[0].find(c.fault), std::string::npos) << log.lines[0];
    }

    LogCapture log;
    EXPECT_FALSE(cache.addSpriteFramesWithFile("nowhere.plist"));
    ASSERT_EQ(log.lines.size(), 1u);
    // A name that matches no file is reported as the caller gave it, since there is no full path
    // to show.
    EXPECT_NE(log.lines[0].find("\"nowhere.plist\": not found"), std::string::npos);
}

TEST_F(SpriteFrameCacheTest, FramesAddedByHandAndRemoved) {
    SpriteFrameCache& cache = SpriteFrameCache::instance();
    const Ptr<Texture> texture = TextureCache::instance().addImage("tiny.png");
    const Ptr<SpriteFrame> first = SpriteFrame::create(texture, Rect(0, 0, 1, 1));
    const Ptr<SpriteFrame> second = SpriteFrame::create(texture, Rect(1, 1, 1, 1));

    LogCapture log;
    cache.addSpriteFrame(first, "dot");
    EXPECT_EQ(cache.getSpriteFrameByName("dot"), first);
    // A name belongs to one frame at a time, and the later one wins without a log line. `first`
    // stays valid through the pointer held here.
    cache.addSpriteFrame(second, "dot");  // replaces
    EXPECT_EQ(cache.getSpriteFrameByName("dot"), second);
    EXPECT_FALSE(cache.getSpriteFrameByName("absent"));
    EXPECT_TRUE(log.lines.empty());  // probing for a frame is not a fault

    // A null frame and an empty name are each refused with one line, which makes the two counted
    // below. Neither call may leave an entry behind.
    cache.addSpriteFrame(nullptr, "void");
    cache.addSpriteFrame(first, "");
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_FALSE(cache.getSpriteFrameByName("void"));

    ASSERT_TRUE(cache.addSpriteFramesWithFile("atlas/blocks.plist"));
    const Ptr<SpriteFrame> held = cache.getSpriteFrameByName("red.png");
    // Clears the frames added by hand together with those from the atlas, and also the record of
    // loaded files. Without the latter, loading the atlas again would be taken as done and give no
    // frames.
    cache.removeSpriteFrames();
    EXPECT_EQ(cache.getSpriteFrameCount(), 0u);
    EXPECT_FALSE(cache.hasFramesFromFile("atlas/blocks.plist"));
    EXPECT_FALSE(cache.getSpriteFrameByName("dot"));
    // A holder keeps its frame, and the frame its texture.
    EXPECT_EQ(held->referenceCount(), 1);
    EXPECT_EQ(held->getTexture()->getWidth(), 16);
    // And the atlas can be loaded again.
    EXPECT_TRUE(cache.addSpriteFramesWithFile("atlas/blocks.plist"));
    // The old frame is still alive in `held`, so a different pointer shows that the atlas was
    // really read again.
    EXPECT_NE(cache.getSpriteFrameByName("red.png"), held);
}

}  // namespace
}  // namespace engine
