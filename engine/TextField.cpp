/*
 * Implements a text input that shows its text or placeholder through a child Label and draws a
 * blinking caret itself. A touch ending inside a visible, running field attaches it, and attaching
 * detaches the field held in attachedField. insertText, replaceText and deleteBackward change the
 * text, refresh the label and then fire an event, so a handler finds the field already up to date.
 * The setters fire no event. refreshLabel is the one place that brings text, colours, size and
 * scrolling together, so a change to the text must be followed by it.
 */
#include "TextField.h"

#include <algorithm>
#include <cmath>

#include "Director.h"
#include "FontRasterizer.h"
#include "TouchDispatcher.h"

namespace engine {

namespace {
// Does not own the field; onExit and the destructor reset it so that it cannot dangle.
TextField* attachedField = nullptr;
std::size_t runningCount = 0;         // fields between onEnter and onExit
constexpr double kCaretPeriod = 1.0;  // seconds: on for the first half, off for the second
constexpr float kCaretWidth = 2;
}  // namespace

Ptr<TextField> TextField::create() {
    return make<TextField>();
}

Ptr<TextField> TextField::create(const std::string& placeholderText, const std::string& fontName,
                                 float fontSize) {
    auto field = make<TextField>();
    // The font is set on the label before setPlaceHolder, whose refresh then measures the text
    // with it and gives the field its size.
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
        // attachWithIME runs event handlers, which may release the last outside reference; this
        // one keeps the field alive until the callback returns.
        Ptr<TextField> keep(this);
        // Checked again at the end because the finger may have slid off, or the field been hidden,
        // since the touch began.
        if (isRunning() && isVisibleInTree() && hitTest(touch.location)) attachWithIME();
    };
    refreshLabel();
}

TextField::~TextField() {
    if (attachedField == this) attachedField = nullptr;
    // The listener is reference counted and can outlive the field, while its callbacks capture a
    // bare this.
    listener->onTouchBegan = nullptr;
    listener->onTouchEnded = nullptr;
}

void TextField::onEnter() {
    Node::onEnter();
    ++runningCount;
    Director::instance().getTouchDispatcher().addListener(listener, this);
}

void TextField::onExit() {
    Director::instance().getTouchDispatcher().removeListener(listener.get());
    // Quietly: the handler's owner may be going away with the scene.
    isAttached = false;
    // Another field may be the attached one by now, and it must stay so.
    if (attachedField == this) attachedField = nullptr;
    --runningCount;
    Node::onExit();
}

TextField* TextField::getAttached() {
    return attachedField;
}

std::size_t TextField::getRunningCount() {
    return runningCount;
}

void TextField::setString(const std::string& value) {
    // The limit counts characters as utf8::length does, not bytes.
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
    // Switching the limit on cuts the present text at once; switching it off does not bring the
    // cut part back.
    if (value) setString(text);
}

void TextField::setMaxLength(std::size_t value) {
    maxLength = value;
    if (isMaxLengthOn) setString(text);
}

void TextField::attachWithIME() {
    // A second attach neither fires another event nor restarts the blinking.
    if (isAttached) return;
    // The previous field fires its Detach before this one changes state, so handlers see Detach
    // first and then Attach.
    if (attachedField && attachedField != this) attachedField->detachWithIME();
    isAttached = true;
    attachedField = this;
    restartCaret();
    fire(TextFieldEvent::Attach);
}

void TextField::detachWithIME() {
    // The flag is cleared before the event fires, so a handler that calls detachWithIME again
    // returns here instead of recursing.
    if (!isAttached) return;
    isAttached = false;
    if (attachedField == this) attachedField = nullptr;
    fire(TextFieldEvent::Detach);
}

void TextField::insertText(const std::string& utf8Text) {
    // The return key ends input: what comes before it is kept, the rest is dropped.
    const std::size_t newline = utf8Text.find('\n');
    // Without a newline the length is npos, and substr takes the whole string.
    std::string added = utf8Text.substr(0, newline);
    if (isMaxLengthOn) {
        const std::size_t used = utf8::length(text);
        // With a limit of 10 and 8 characters used, "abc" is cut to "ab". The comparison comes
        // first because the unsigned subtraction would wrap to a huge number if the text were
        // already over the limit.
        added = utf8::prefix(added, used >= maxLength ? 0 : maxLength - used);
    }
    if (!added.empty()) {
        text += added;
        refreshLabel();
        restartCaret();
        fire(TextFieldEvent::InsertText);
    }
    // Comes after the insertion, so for "ab\ncd" the handler gets InsertText with "ab" in place
    // and then Detach.
    if (newline != std::string::npos) detachWithIME();
}

void TextField::replaceText(const std::string& utf8Text) {
    // Emptied first, so that the limit in insertText applies to the new text alone.
    text.clear();
    refreshLabel();
    const std::size_t newline = utf8Text.find('\n');
    // The newline is held back from insertText, which would otherwise detach before the event for
    // an empty text. For "\n" the order is thus InsertText, then Detach.
    insertText(utf8Text.substr(0, newline));
    if (text.empty()) fire(TextFieldEvent::InsertText);  // insertText fired only for text
    if (newline != std::string::npos) detachWithIME();
}

void TextField::deleteBackward() {
    // With nothing to remove, no event fires and the caret keeps its rhythm.
    if (!utf8::popBack(text)) return;
    refreshLabel();
    restartCaret();
    fire(TextFieldEvent::DeleteBackward);
}

void TextField::setContentSize(Size size) {
    // From here on the box decides the size; before this call the field takes the size of its
    // label at each refresh.
    hasFixedSize = true;
    Node::setContentSize(size);
    refreshLabel();
}

void TextField::refreshLabel() {
    const bool showsPlaceholder = text.empty();
    label->setString(showsPlaceholder ? placeholder : text);
    label->setTextColor(showsPlaceholder ? placeholderColor : textColor);
    label->setDimensions(hasFixedSize ? getContentSize() : Size{});
    // Calls the base version on purpose: the override would set hasFixedSize and call refreshLabel
    // again without end.
    if (!hasFixedSize) Node::setContentSize(label->getContentSize());
    const Size size = getContentSize();
    // A box with no room for a second line is a one-line field: its line sits in the middle.
    const bool isOneLine = hasFixedSize && !isMultiLine();
    label->setVerticalAlignment(isOneLine ? TextVAlignment::Center : TextVAlignment::Top);
    label->setPosition(size.width / 2, size.height / 2);
    // Text taller than its box scrolls so that its last line, where the caret is, shows.
    int firstLine = 0;
    if (hasFixedSize && !isOneLine && !showsPlaceholder && label->getLineHeight() > 0) {
        const int fits = std::max(1, static_cast<int>(size.height / label->getLineHeight()));
        firstLine = std::max(0, label->getLineCount() - fits);
    }
    label->setFirstLine(firstLine);
}

bool TextField::isMultiLine() const {
    // With a line height of 24, a box 47 high is a one-line field and one 48 high is multi-line.
    return hasFixedSize && getContentSize().height >= 2 * label->getLineHeight();
}

void TextField::restartCaret() {
    // Puts the blink back to the start of its visible half, so the caret shows right after typing.
    caretSince = Director::instance().getTotalTime();
}

Rect TextField::getCaretRect() const {
    // An empty rect means no caret; draw tests the width for it.
    if (!isAttached) return {};
    const double shown = std::max(0.0, Director::instance().getTotalTime() - caretSince);
    // At 1.3 seconds the remainder is 0.3 and the caret shows; at 1.7 it is 0.7 and the caret is
    // hidden.
    if (std::fmod(shown, kCaretPeriod) >= kCaretPeriod / 2) return {};
    // After the last character; before the placeholder, where typing starts.
    const int lastLine = text.empty() ? 0 : label->getLineCount() - 1;
    const Rect line = label->getLineRect(lastLine);
    float x = line.maxX();
    if (text.empty()) {
        const TextHAlignment align = label->getHorizontalAlignment();
        // In an empty field the line measured is the placeholder's, so the caret goes where the
        // alignment would put the first typed character: at the left edge, the middle or the right
        // edge.
        x = align == TextHAlignment::Left     ? line.minX()
            : align == TextHAlignment::Center ? line.midX()
                                              : line.maxX();
    }
    const Size labelSize = label->getContentSize();
    // The line rect is relative to the label, so the label's corner is added. Position marks the
    // anchor: at (50,20) with size 100 x 40 and anchor (0.5,0.5), the corner is (0,0).
    const Vec2 labelOrigin =
        label->getPosition() - Vec2{labelSize.width * label->getAnchorPoint().x,
                                    labelSize.height * label->getAnchorPoint().y};
    return {labelOrigin.x + x, labelOrigin.y + line.minY(), kCaretWidth, line.size.height};
}

void TextField::draw(Renderer& renderer, const DrawState& state) {
    const Rect caret = getCaretRect();
    if (caret.size.width <= 0) return;
    // Scales each channel by the inherited tint and the alpha by the opacity, rounding down: 200
    // under a tint of 128 gives 100.
    const Color4B colour{
        static_cast<std::uint8_t>(textColor.r * state.color.r / 255),
        static_cast<std::uint8_t>(textColor.g * state.color.g / 255),
        static_cast<std::uint8_t>(textColor.b * state.color.b / 255),
        static_cast<std::uint8_t>(textColor.a * state.opacity / 255),
    };
    renderer.drawQuad(makeQuad(state.transform, caret, nullptr, Rect(0, 0, 1, 1), colour));
}

void TextField::fire(TextFieldEvent event) {
    if (!onEvent) return;
    // A handler may release the field or assign a new onEvent. The extra reference and the copied
    // handler keep both alive until the call returns.
    Ptr<TextField> keep(this);
    const EventHandler handler = onEvent;
    handler(this, event);
}

bool TextField::hitTest(Vec2 worldPoint) const {
    const Size size = getContentSize();
    if (size.width <= 0 || size.height <= 0) return false;
    // The point is taken into the field's own space, so the test against an upright box at the
    // origin also holds for a moved or scaled field.
    return Rect(Vec2{}, size).containsPoint(convertToNodeSpace(worldPoint));
}

}  // namespace engine
