// A text input: text, placeholder, font, size and an optional maximum length, fed by the
// platform's input method (attach, insert, delete, detach). A touch that begins and ends on it
// attaches it. It draws through a Label child (the text, or the placeholder in the
// placeholder colour while the text is empty); a box that holds a single line centres it
// vertically, a taller one starts at its top, wraps the text and, once it is taller than the
// box, scrolls it up so that its last line (where the caret is) shows. While attached it draws a
// caret after the text that blinks on the Director's clock (on for half of each second, counted
// from the last attach or edit). Owned by its parent; at most one field is attached at a time, and
// getAttached() is a non-owning view of it for the shell's keyboard.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "Color.h"
#include "Label.h"
#include "Node.h"
#include "TouchListener.h"

namespace engine {

enum class TextFieldEvent { Attach, Detach, InsertText, DeleteBackward };
// What a field takes, so that a platform opens the keyboard for it.
enum class TextFieldInput { Text, Email };

class TextField : public Node {
  public:
    using EventHandler = std::function<void(TextField*, TextFieldEvent)>;

    static Ptr<TextField> create();
    static Ptr<TextField> create(const std::string& placeholder, const std::string& fontName,
                                 float fontSize);
    TextField();
    ~TextField() override;

    // Sets the text without an event (cut to the maximum length if one is on).
    void setString(const std::string& text);
    const std::string& getString() const { return text; }
    std::size_t getStringLength() const;  // in UTF-8 characters
    void setPlaceHolder(const std::string& value);
    const std::string& getPlaceHolder() const { return placeholder; }
    void setFontName(const std::string& value);
    const std::string& getFontName() const;
    void setFontSize(float value);
    float getFontSize() const;
    void setTextColor(Color4B value);
    void setPlaceHolderColor(Color4B value);
    void setTextHorizontalAlignment(TextHAlignment value);
    void setInputKind(TextFieldInput value) { inputKind = value; }
    TextFieldInput getInputKind() const { return inputKind; }
    // A fixed box with room for two lines or more: its text wraps and scrolls.
    bool isMultiLine() const;

    // The maximum length in UTF-8 characters, when enabled (default off, length 10).
    void setMaxLengthEnabled(bool value);
    bool isMaxLengthEnabled() const { return isMaxLengthOn; }
    void setMaxLength(std::size_t value);
    std::size_t getMaxLength() const { return maxLength; }

    // Input method. attach/detach fire their event only on a change of state.
    void attachWithIME();
    void detachWithIME();
    bool isAttachedWithIME() const { return isAttached; }
    static TextField* getAttached();
    // Fields in a running scene (entered and not yet exited): none means there is nothing to
    // look for in the scene.
    static std::size_t getRunningCount();
    // Appends UTF-8 text (cut at the maximum length; a '\n' ends input and detaches). Fires
    // InsertText when anything was added.
    void insertText(const std::string& utf8);
    // Replaces the whole text as an input method's edit would (cut as insertText cuts) and
    // fires InsertText even when the new text is empty, so a listener sees a field emptied.
    void replaceText(const std::string& utf8);
    // Removes the last UTF-8 character; fires DeleteBackward when there was one.
    void deleteBackward();

    void setEventHandler(EventHandler handler) { onEvent = std::move(handler); }

    Label* getLabel() const { return label.get(); }
    // Fixes the box (the label wraps and aligns inside it); otherwise it follows the label.
    void setContentSize(Size size) override;
    void onEnter() override;
    void onExit() override;

    // The caret in the field's node space while it shows, or an empty rectangle.
    Rect getCaretRect() const;
    void draw(Renderer& renderer, const DrawState& state) override;

  private:
    void refreshLabel();
    void restartCaret();
    void fire(TextFieldEvent event);
    bool hitTest(Vec2 worldPoint) const;

    std::string text;
    std::string placeholder;
    Color4B textColor;
    Color4B placeholderColor{160, 160, 160, 255};
    std::size_t maxLength = 10;
    bool isMaxLengthOn = false;
    bool isAttached = false;
    bool hasFixedSize = false;
    TextFieldInput inputKind = TextFieldInput::Text;
    double caretSince = 0;  // Director time of the last attach or edit
    Ptr<Label> label;
    Ptr<TouchListener> listener;
    EventHandler onEvent;
};

}  // namespace engine
