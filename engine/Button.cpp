/*
 * Runs a button as a small state machine over child sprites and a title label. Touches reach it
 * through the listener's handlers, which update the pressed flag; that flag, the enabled flag and
 * the images present decide in updateShownImage what is visible and at what scale. Loading an
 * image or fixing the size goes through layoutChildren, which settles the content size first, then
 * centres the children and refreshes the shown image. The listener is registered in onEnter and
 * removed in onExit.
 */
#include "Button.h"

#include "Director.h"
#include "Log.h"
#include "TouchDispatcher.h"

namespace engine {

Ptr<Button> Button::create() {
    return make<Button>();
}

Ptr<Button> Button::create(const std::string& normal, const std::string& pressed,
                           const std::string& disabled, ImageSource source) {
    auto button = make<Button>();
    button->loadTextures(normal, pressed, disabled, source);
    return button;
}

// The handlers capture a bare this: a Ptr stored in them would form a cycle with the button's own
// Ptr to the listener, and neither would be freed.
Button::Button() : listener(TouchListener::create()) {
    setAnchorPoint({0.5f, 0.5f});
    // Each handler keeps the button alive while it runs: a touch-end handler may remove it.
    listener->onTouchBegan = [this](const Touch& touch) {
        Ptr<Button> keep(this);
        if (!isEnabledFlag || !isRunning() || !isVisibleInTree() || !hitTest(touch.location)) {
            return false;
        }
        setPressed(true);
        return true;
    };
    listener->onTouchMoved = [this](const Touch& touch) {
        Ptr<Button> keep(this);
        // Sliding off the button releases it and sliding back presses it again, as long as the
        // touch lasts.
        setPressed(isEnabledFlag && hitTest(touch.location));
    };
    listener->onTouchEnded = [this](const Touch& touch) {
        Ptr<Button> keep(this);
        // Released before the handler runs, so the handler finds the button back in its normal
        // state.
        setPressed(false);
        // Checked again because the button may have been disabled, hidden or moved since the touch
        // began.
        if (isEnabledFlag && isRunning() && isVisibleInTree() && hitTest(touch.location)) {
            fireTouchEnded();
        }
    };
    listener->onTouchCancelled = [this](const Touch&) {
        Ptr<Button> keep(this);
        setPressed(false);
    };
}

Button::~Button() {
    // The dispatcher may still hold the listener for a finishing touch: make it inert.
    listener->onTouchBegan = nullptr;
    listener->onTouchMoved = nullptr;
    listener->onTouchEnded = nullptr;
    listener->onTouchCancelled = nullptr;
}

void Button::onEnter() {
    Node::onEnter();
    Director::instance().getTouchDispatcher().addListener(listener, this);
}

void Button::onExit() {
    Director::instance().getTouchDispatcher().removeListener(listener.get());
    // Drops a press under way, so the button does not look pressed when it enters a scene again.
    setPressed(false);
    Node::onExit();
}

// Swaps one state's image and returns the new sprite for the caller to store. The old sprite is
// removed first, so an empty name or a failed load leaves that state with no image. The by-value
// Ptr keeps the old sprite alive through its removal.
Ptr<Sprite> Button::loadImage(Ptr<Sprite> current, const std::string& image, ImageSource source,
                              const char* what) {
    if (current) removeChild(current.get());
    if (image.empty()) return nullptr;
    Ptr<SpriteFrame> frame = loadSpriteFrame(image, source, what);
    if (!frame) return nullptr;
    Ptr<Sprite> sprite = Sprite::createWithSpriteFrame(frame);
    // Order -1, against the title's 1, keeps the label above the images whichever is added first.
    addChild(sprite, -1);
    return sprite;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed,
                          const std::string& disabled, ImageSource source) {
    loadTextureNormal(normal, source);
    loadTexturePressed(pressed, source);
    loadTextureDisabled(disabled, source);
}

void Button::loadTextureNormal(const std::string& image, ImageSource source) {
    normalImage = loadImage(normalImage, image, source, "Button normal image");
    // Discards a size fixed earlier, so a caller that wants its own touch box must call
    // setContentSize after loading.
    hasFixedSize = false;
    layoutChildren();
}

void Button::loadTexturePressed(const std::string& image, ImageSource source) {
    pressedImage = loadImage(pressedImage, image, source, "Button pressed image");
    layoutChildren();
}

void Button::loadTextureDisabled(const std::string& image, ImageSource source) {
    disabledImage = loadImage(disabledImage, image, source, "Button disabled image");
    layoutChildren();
}

void Button::setContentSize(Size size) {
    hasFixedSize = true;
    Node::setContentSize(size);
    layoutChildren();
}

void Button::layoutChildren() {
    // The qualified call bypasses the override, which would mark the size as fixed and call back
    // into this method. With no normal image and no fixed size the box is empty and hitTest
    // refuses every point.
    if (!hasFixedSize) Node::setContentSize(normalImage ? normalImage->getContentSize() : Size{});
    const Size size = getContentSize();
    const Vec2 centre{size.width / 2, size.height / 2};
    for (Sprite* image : {normalImage.get(), pressedImage.get(), disabledImage.get()}) {
        if (image) image->setPosition(centre);
    }
    if (title) title->setPosition(centre);
    updateShownImage();
}

// Starts from the normal image and replaces it only where the current state has its own. A
// disabled button without a disabled image therefore shows the normal one, and so does a pressed
// one without a pressed image.
void Button::updateShownImage() {
    Sprite* shown = normalImage.get();
    if (!isEnabledFlag && disabledImage) shown = disabledImage.get();
    if (isEnabledFlag && isPressed && pressedImage) shown = pressedImage.get();
    const float zoom = isPressed && isPressedActionOn ? zoomScale : 1.0f;
    for (Sprite* image : {normalImage.get(), pressedImage.get(), disabledImage.get()}) {
        if (!image) continue;
        image->setVisible(image == shown);
        // Hidden images are scaled too, so none is left at an old zoom when the shown image
        // changes.
        image->setScale(zoom);
    }
    if (title) title->setScale(zoom);
}

void Button::setPressed(bool value) {
    if (value == isPressed) return;
    isPressed = value;
    updateShownImage();
}

void Button::setPressedActionEnabled(bool value) {
    isPressedActionOn = value;
    updateShownImage();
}

void Button::setZoomScale(float scale) {
    zoomScale = scale;
    updateShownImage();
}

void Button::setEnabled(bool value) {
    isEnabledFlag = value;
    // Written directly, as the refresh below covers both flags. If the button is still disabled
    // when the touch ends, the handler does not fire.
    if (!value) isPressed = false;
    updateShownImage();
}

void Button::setSwallowTouches(bool value) {
    listener->isSwallowingTouches = value;
}

// Testing in node space lets the plain rectangle hold when the button or its ancestors are moved,
// scaled or rotated.
bool Button::hitTest(Vec2 worldPoint) const {
    const Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0) return false;
    return Rect(Vec2{}, size).containsPoint(convertToNodeSpace(worldPoint));
}

// Runs the handler whatever the enabled, visible or running state; those checks belong to the
// touch path.
void Button::fireTouchEnded() {
    if (!touchEnded) return;
    Ptr<Button> keep(this);
    // A copy: the handler may replace itself.
    const TouchEndedHandler handler = touchEnded;
    handler(this);
}

// The first call creates the label at size 14; later calls change only its string and so keep the
// font and colour already set.
void Button::setTitleText(const std::string& text) {
    if (!title) {
        title = Label::createWithSystemFont(text, "", 14, {}, TextHAlignment::Center,
                                            TextVAlignment::Center);
        addChild(title, 1);
        layoutChildren();
        return;
    }
    title->setString(text);
}

std::string Button::getTitleText() const {
    return title ? title->getString() : std::string();
}

void Button::setTitleFontName(const std::string& fontName) {
    // Creates an empty label to hold the setting, so font and colour can be chosen before the
    // text.
    if (!title) setTitleText("");
    title->setSystemFontName(fontName);
}

void Button::setTitleFontSize(float size) {
    if (!title) setTitleText("");
    title->setSystemFontSize(size);
}

void Button::setTitleColor(Color3B value) {
    if (!title) setTitleText("");
    title->setTextColor({value.r, value.g, value.b, 255});
}

}  // namespace engine
