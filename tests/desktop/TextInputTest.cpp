// Typing into the attached text field through SDL keyboard events.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "TextInput.h"
#include "engine/TextField.h"

namespace {

SDL_Event typed(const char* text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, text, sizeof e.text.text - 1);
    return e;
}

SDL_Event key(SDL_Keycode code) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = code;
    return e;
}

TEST(TextInputTest, TypingGoesToTheAttachedFieldUntilReturn) {
    auto field = engine::TextField::create();
    std::vector<engine::TextFieldEvent> events;
    field->setEventHandler(
        [&](engine::TextField*, engine::TextFieldEvent e) { events.push_back(e); });
    // Nothing is attached: the shell keeps the events.
    EXPECT_FALSE(routeToTextField(typed("a")));
    EXPECT_FALSE(routeToTextField(key(SDLK_BACKSPACE)));

    field->attachWithIME();
    EXPECT_TRUE(routeToTextField(typed("h")));
    EXPECT_TRUE(routeToTextField(typed("\xC3\xA9")));  // one UTF-8 character, two bytes
    EXPECT_TRUE(routeToTextField(typed("y")));
    EXPECT_TRUE(routeToTextField(key(SDLK_BACKSPACE)));
    EXPECT_EQ(field->getString(), "h\xC3\xA9");
    EXPECT_TRUE(routeToTextField(key(SDLK_BACKSPACE)));
    EXPECT_EQ(field->getString(), "h");
    // Escape is not the field's: the shell pauses the game with it.
    EXPECT_FALSE(routeToTextField(key(SDLK_ESCAPE)));

    EXPECT_TRUE(routeToTextField(key(SDLK_RETURN)));
    EXPECT_FALSE(field->isAttachedWithIME());
    EXPECT_EQ(engine::TextField::getAttached(), nullptr);
    EXPECT_FALSE(routeToTextField(typed("z")));
    EXPECT_EQ(field->getString(), "h");
    using E = engine::TextFieldEvent;
    EXPECT_EQ(events, (std::vector<E>{E::Attach, E::InsertText, E::InsertText, E::InsertText,
                                      E::DeleteBackward, E::DeleteBackward, E::Detach}));
}

}  // namespace
