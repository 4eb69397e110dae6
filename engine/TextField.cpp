#include "TextField.h"

#include "Director.h"
#include "FontRasterizer.h"
#include "TouchDispatcher.h"

namespace engine {

namespace {
TextField* attachedField = nullptr;
}  // namespace

Ptr<TextField> TextField::create() {
    return make<TextField>();
}

Ptr<TextField> TextField::create(const std::string& placeholderText, const std::string& fontName,
                                 float fontSize) {
    auto field = make<TextField>();
    field->label->setSystemFontName(fontName);
    field->label->setSystemFontSize(fontSize);
    field->setPlaceHolder(placeholderText);
    return field;
}

TextField::TextField()
    : label(Label::createWithSystemFont("", "", 20)), listener(TouchListener::create()) {
    setAnchorPoint({0.5f, 0.5f});
    addChild(label);
    listener->onTouchBegan = [this](const Touch& touch) {
        Ptr<TextField> keep(this);
        return isRunning() && isVisibleInTree() && hitTest(touch.location);
    };
    listener->onTouchEnded = [this](const Touch& touch) {
        Ptr<TextField> keep(this);
        if (isRunning() && isVisibleInTree() && hitTest(touch.location)) attachWithIME();
    };
    refreshLabel();
}

TextField::~TextField() {
    if (attachedField == this) attachedField = nullptr;
    listener->onTouchBegan = nullptr;
    listener->onTouchEnded = nullptr;
}

void TextField::onEnter() {
    Node::onEnter();
    Director::instance().getTouchDispatcher().addListener(listener, this);
}

void TextField::onExit() {
    Director::instance().getTouchDispatcher().removeListener(listener.get());
    // Quietly: the handler's owner may be going away with the scene.
    isAttached = false;
    if (attachedField == this) attachedField = nullptr;
    Node::onExit();
}

TextField* TextField::getAttached() {
    return attachedField;
}

void TextField::setString(const std::string& value) {
    text = isMaxLengthOn ? utf8::prefix(value, maxLength) : value;
    refreshLabel();
}

std::size_t TextField::getStringLength() const {
    return utf8::length(text);
}

void TextField::setPlaceHolder(const std::string& value) {
    placeholder = value;
    refreshLabel();
}

void TextField::setFontName(const std::string& value) {
    label->setSystemFontName(value);
    refreshLabel();
}

const std::string& TextField::getFontName() const {
    return label->getSystemFontName();
}

void TextField::setFontSize(float value) {
    label->setSystemFontSize(value);
    refreshLabel();
}

float TextField::getFontSize() const {
    return label->getSystemFontSize();
}

void TextField::setTextColor(Color4B value) {
    textColor = value;
    refreshLabel();
}

void TextField::setPlaceHolderColor(Color4B value) {
    placeholderColor = value;
    refreshLabel();
}

void TextField::setTextHorizontalAlignment(TextHAlignment value) {
    label->setHorizontalAlignment(value);
}

void TextField::setMaxLengthEnabled(bool value) {
    isMaxLengthOn = value;
    if (value) setString(text);
}

void TextField::setMaxLength(std::size_t value) {
    maxLength = value;
    if (isMaxLengthOn) setString(text);
}

void TextField::attachWithIME() {
    if (isAttached) return;
    if (attachedField && attachedField != this) attachedField->detachWithIME();
    isAttached = true;
    attachedField = this;
    fire(TextFieldEvent::Attach);
}

void TextField::detachWithIME() {
    if (!isAttached) return;
    isAttached = false;
    if (attachedField == this) attachedField = nullptr;
    fire(TextFieldEvent::Detach);
}

void TextField::insertText(const std::string& utf8Text) {
    // The return key ends input: what comes before it is kept, the rest is dropped.
    const std::size_t newline = utf8Text.find('\n');
    std::string added = utf8Text.substr(0, newline);
    if (isMaxLengthOn) {
        const std::size_t used = utf8::length(text);
        added = utf8::prefix(added, used >= maxLength ? 0 : maxLength - used);
    }
    if (!added.empty()) {
        text += added;
        refreshLabel();
        fire(TextFieldEvent::InsertText);
    }
    if (newline != std::string::npos) detachWithIME();
}

void TextField::replaceText(const std::string& utf8Text) {
    text.clear();
    refreshLabel();
    const std::size_t newline = utf8Text.find('\n');
    insertText(utf8Text.substr(0, newline));
    if (text.empty()) fire(TextFieldEvent::InsertText);  // insertText fired only for text
    if (newline != std::string::npos) detachWithIME();
}

void TextField::deleteBackward() {
    if (!utf8::popBack(text)) return;
    refreshLabel();
    fire(TextFieldEvent::DeleteBackward);
}

void TextField::setContentSize(Size size) {
    hasFixedSize = true;
    Node::setContentSize(size);
    refreshLabel();
}

void TextField::refreshLabel() {
    const bool showsPlaceholder = text.empty();
    label->setString(showsPlaceholder ? placeholder : text);
    label->setTextColor(showsPlaceholder ? placeholderColor : textColor);
    label->setDimensions(hasFixedSize ? getContentSize() : Size{});
    if (!hasFixedSize) Node::setContentSize(label->getContentSize());
    const Size size = getContentSize();
    label->setPosition(size.width / 2, size.height / 2);
}

void TextField::fire(TextFieldEvent event) {
    if (!onEvent) return;
    Ptr<TextField> keep(this);
    const EventHandler handler = onEvent;
    handler(this, event);
}

bool TextField::hitTest(Vec2 worldPoint) const {
    const Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0) return false;
    return Rect(Vec2{}, size).containsPoint(convertToNodeSpace(worldPoint));
}

}  // namespace engine
