// The browser's store over a fake localStorage: typed values survive a reload, each commit is
// one write of the whole store, a refused write is logged once while play goes on, and a text
// that cannot be read is kept aside, never overwritten.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/Log.h"
#include "engine/backends/store/WebKeyValueStore.h"

using engine::StoredValue;
using engine::WebKeyValueStore;

namespace {

// localStorage in memory, shared with the test; it refuses writes while `isFull`.
struct Storage {
    std::map<std::string, std::string> items;
    bool isFull = false;
    int writes = 0;
};

class FakeSlot final : public engine::TextSlot {
  public:
    explicit FakeSlot(std::shared_ptr<Storage> s) : storage(std::move(s)) {}
    std::optional<std::string> read(const std::string& key) override {
        const auto found = storage->items.find(key);
        if (found == storage->items.end()) return std::nullopt;
        return found->second;
    }
    bool write(const std::string& key, const std::string& text) override {
        if (storage->isFull) return false;
        ++storage->writes;
        storage->items[key] = text;
        return true;
    }

  private:
    std::shared_ptr<Storage> storage;
};

class WebStoreTest : public testing::Test {
  protected:
    void SetUp() override {
        previousSink =
            engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override { engine::setLogSink(previousSink); }
    std::unique_ptr<WebKeyValueStore> open() {
        return std::make_unique<WebKeyValueStore>(std::make_unique<FakeSlot>(storage));
    }

    std::shared_ptr<Storage> storage = std::make_shared<Storage>();
    std::vector<std::string> lines;
    engine::LogSink previousSink;
};

TEST_F(WebStoreTest, ValuesKeepTheirTypesAcrossAReloadAndACommitIsOneWrite) {
    auto store = open();
    store->setMany({{"tutorial", true},
                    {"best", 1234},
                    {"name", std::string("é \"q\"\n")},
                    {"low", INT_MIN},
                    {"best", 99}});
    EXPECT_EQ(storage->writes, 1);
    store.reset();
    auto again = open();
    EXPECT_EQ(again->find("tutorial"), StoredValue(true));
    EXPECT_EQ(again->find("best"), StoredValue(99));
    EXPECT_EQ(again->find("low"), StoredValue(INT_MIN));
    EXPECT_EQ(again->find("name"), StoredValue(std::string("é \"q\"\n")));
    EXPECT_EQ(again->entries().size(), 4u);
    EXPECT_TRUE(lines.empty());
}

TEST_F(WebStoreTest, AFullStorageIsLoggedOnceAndPlayGoesOnFromMemory) {
    auto store = open();
    store->setInt("best", 1);
    storage->isFull = true;
    store->setInt("best", 2);
    store->setInt("best", 3);
    EXPECT_EQ(store->getInt("best"), 3);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("refused"), std::string::npos);
    // The last whole commit is what a reload finds.
    EXPECT_EQ(open()->getInt("best"), 1);
}

TEST_F(WebStoreTest, AnUnreadableTextIsKeptAsideAndTheStoreStartsEmpty) {
    const std::vector<std::string> broken = {
        "{\"format\":1,\"values\":{\"best\":{\"int\":",  // cut off
        "[1,2]",                                         // not an object
        "{\"values\":{}}",                               // no format
        "{\"format\":1,\"values\":[]}",                  // no values object
    };
    for (const std::string& text : broken) {
        SCOPED_TRACE(text);
        storage->items = {{WebKeyValueStore::kKey, text}};
        lines.clear();
        auto store = open();
        EXPECT_TRUE(store->entries().empty());
        EXPECT_EQ(storage->items[WebKeyValueStore::kBrokenKey], text);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("zelvonic.store"), std::string::npos);
        store->setInt("best", 5);
        EXPECT_EQ(storage->items[WebKeyValueStore::kBrokenKey], text);
        EXPECT_EQ(open()->getInt("best"), 5);
    }
}

// One value of the wrong type or range costs that value alone, logged; it stays in the text as
// it was, so a save does not turn it into this run's value.
TEST_F(WebStoreTest, AnUnreadableValueIsSkippedAloneAndLeftAsItWas) {
    const std::vector<std::string> bad = {
        "{\"int\":\"7\"}",           "{\"int\":9999999999}", "{\"int\":2.5}",
        "{\"int\":1,\"bool\":true}", "{\"bool\":3}",         "7",
    };
    for (const std::string& value : bad) {
        SCOPED_TRACE(value);
        storage->items = {
            {WebKeyValueStore::kKey,
             "{\"format\":1,\"values\":{\"highScore\":" + value +
                 ",\"tutorialFinished\":{\"bool\":true},\"savedScore\":{\"int\":40}}}"}};
        lines.clear();
        auto store = open();
        EXPECT_FALSE(store->find("highScore"));
        EXPECT_EQ(store->getBool("tutorialFinished"), true);
        EXPECT_EQ(store->getInt("savedScore"), 40);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("'highScore'"), std::string::npos) << lines[0];
        EXPECT_EQ(store->raiseInt("highScore", 17), 17);
        store->setInt("savedScore", 41);
        const auto saved = nlohmann::json::parse(storage->items[WebKeyValueStore::kKey]);
        EXPECT_EQ(saved["values"]["highScore"], nlohmann::json::parse(value));
        EXPECT_EQ(saved["values"]["savedScore"]["int"], 41);
        EXPECT_FALSE(storage->items.count(WebKeyValueStore::kBrokenKey));
    }
}

// A newer build's text is neither read nor written over, and the player is told.
TEST_F(WebStoreTest, ANewerFormatIsLeftAlone) {
    const std::string text = "{\"format\":2,\"values\":{\"best\":{\"int64\":3000000000}}}";
    storage->items = {{WebKeyValueStore::kKey, text}};
    auto store = open();
    EXPECT_TRUE(store->entries().empty());
    EXPECT_EQ(store->notice(), "Progress will not be kept");
    store->setInt("best", 5);
    EXPECT_EQ(store->getInt("best"), 5);
    EXPECT_EQ(storage->items[WebKeyValueStore::kKey], text);
    EXPECT_EQ(storage->writes, 0);
    EXPECT_EQ(lines.size(), 1u);
}

// A tab that read the store long ago cannot take a best or a count back.
TEST_F(WebStoreTest, RaisedAndAddedValuesMeetWhatAnotherTabSaved) {
    auto stale = open();
    auto current = open();
    current->setMany(
        {{"highScore", 658, engine::Merge::Raise}, {"item_tip", 5, engine::Merge::Add}});
    EXPECT_EQ(stale->raiseInt("highScore", 17), 658);
    EXPECT_EQ(stale->addInt("item_tip", -1), 4);
    EXPECT_EQ(open()->getInt("highScore"), 658);
    EXPECT_EQ(open()->getInt("item_tip"), 4);
}

}  // namespace
