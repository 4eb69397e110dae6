#include "HouseAd.h"

#include <algorithm>
#include <cmath>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/TouchDispatcher.h"

namespace {
const char* const kBackdrop = "res/image/white.png";
const char* const kPanel = "res/image/ui/panel_ad.png";
const char* const kLogo = "res/image/ui/logo.png";
const char* const kClose = "res/image/ui/btn_close.png";

// The panel picture: a body with a dark well, under a title ribbon that overhangs its top and
// over a shadow. The ad's content goes in the well, under the ribbon.
constexpr float kWellTop = 86;     // from the picture's top, below the ribbon
constexpr float kWellBottom = 32;  // from the picture's bottom
constexpr float kWellSide = 22;
constexpr float kPadding = 16;  // between the well's edges and what is in it, and between pieces
constexpr float kLineFontSize = 28;
constexpr float kCountFontSize = 26;
}  // namespace

engine::Ptr<HouseAd> HouseAd::create(float seconds, std::function<void(bool watched)> onEnd) {
    engine::Ptr<HouseAd> ad(new HouseAd());
    ad->seconds = ad->left = seconds;
    ad->onEnd = std::move(onEnd);
    ad->build();
    return ad;
}

void HouseAd::build() {
    auto& director = engine::Director::instance();
    const engine::Size size = director.getVisibleSize();
    const engine::Vec2 center =
        director.getVisibleOrigin() + engine::Vec2{size.width / 2, size.height / 2};
    setContentSize(size);

    auto backdrop = engine::Sprite::create(kBackdrop);
    backdrop->setContentSize(size);
    backdrop->setPosition(center);
    backdrop->setColor({12, 14, 40});
    backdrop->setOpacity(235);
    addChild(backdrop);

    auto panel = engine::Sprite::create(kPanel);
    panel->setName("panel");
    panel->setPosition(center);
    addChild(panel);

    // Top down in the well: the logo, as large as the room left allows; the line, wrapped to
    // the well's width; the countdown on the well's floor.
    const engine::Size panelSize = panel->getContentSize();
    const float top = center.y + panelSize.height / 2 - kWellTop - kPadding;
    const float bottom = center.y - panelSize.height / 2 + kWellBottom + kPadding;
    const float width = panelSize.width - 2 * (kWellSide + kPadding);

    auto line =
        engine::Label::createWithSystemFont("Enjoying Zelvonic? Tell a friend!", "", kLineFontSize,
                                            {width, 0}, engine::TextHAlignment::Center);
    line->setName("line");
    auto count = engine::Label::createWithSystemFont("The game goes on in 0 s", "", kCountFontSize);
    count->setName("countdown");
    count->setPosition({center.x, bottom + count->getContentSize().height / 2});
    const float lineHeight = line->getContentSize().height;
    const float countTop = bottom + count->getContentSize().height;

    auto logo = engine::Sprite::create(kLogo);
    logo->setName("logo");
    const engine::Size logoSize = logo->getContentSize();
    const float room = top - countTop - lineHeight - 2 * kPadding;
    float logoScale = 1;
    if (logoSize.width > 0 && logoSize.height > 0)
        logoScale =
            std::clamp(std::min(width / logoSize.width, room / logoSize.height), 0.0f, 1.0f);
    logo->setScale(logoScale);
    logo->setPosition({center.x, top - logoSize.height * logoScale / 2});
    addChild(logo);
    line->setPosition({center.x, top - logoSize.height * logoScale - kPadding - lineHeight / 2});
    addChild(line);
    countdown = count.get();
    addChild(count);

    auto closeButton = engine::Button::create(kClose);
    closeButton->setPosition(center + engine::Vec2{size.width / 2 - 70, size.height / 2 - 70});
    closeButton->setTouchEndedHandler([this](engine::Button*) { close(left <= 0); });
    addChild(closeButton, 1);

    countdown->setString("The game goes on in " +
                         std::to_string(static_cast<int>(std::ceil(left))) + " s");
    schedule(
        [this](float dt) {
            left -= dt;
            if (left <= 0) {
                close(true);
                return;
            }
            countdown->setString("The game goes on in " +
                                 std::to_string(static_cast<int>(std::ceil(left))) + " s");
        },
        0.1f, "house_ad_tick");
}

void HouseAd::onEnter() {
    engine::Node::onEnter();
    // Nothing under the ad may be touched while it is up; its own button sits above this.
    auto blocker = engine::TouchListener::create();
    blocker->onTouchBegan = [](const engine::Touch&) { return true; };
    engine::Director::instance().getTouchDispatcher().addListener(blocker, this);
}

void HouseAd::onExit() {
    engine::Director::instance().getTouchDispatcher().removeListenersForNode(this);
    engine::Node::onExit();
}

void HouseAd::close(bool watched) {
    if (isClosed) return;
    isClosed = true;
    engine::Ptr<HouseAd> keep(this);
    unschedule("house_ad_tick");
    removeFromParent(true);
    if (onEnd) onEnd(watched);
}
