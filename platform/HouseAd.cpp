#include "HouseAd.h"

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
    panel->setPosition(center);
    addChild(panel);
    auto logo = engine::Sprite::create(kLogo);
    logo->setPosition(center + engine::Vec2{0, 120});
    addChild(logo);
    auto line = engine::Label::createWithSystemFont("Enjoying Zelvonic? Tell a friend!", "", 34);
    line->setPosition(center - engine::Vec2{0, 30});
    addChild(line);
    auto count = engine::Label::createWithSystemFont("", "", 30);
    count->setPosition(center - engine::Vec2{0, 110});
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
