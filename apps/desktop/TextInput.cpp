/*
 * Sorts an event by type for the attached field: text events supply characters, key presses only
 * the editing keys.
 */
#include "TextInput.h"

#include <SDL.h>

#include "engine/TextField.h"

bool routeToTextField(const SDL_Event& event) {
    engine::TextField* field = engine::TextField::getAttached();
    if (!field) return false;
    if (event.type == SDL_TEXTINPUT) {
        field->insertText(event.text.text);
        return true;
    }
    if (event.type != SDL_KEYDOWN) return false;
    switch (event.key.keysym.sym) {
        case SDLK_BACKSPACE:
            field->deleteBackward();
            return true;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            field->detachWithIME();
            return true;
        // A letter's key press is declined here, since its character arrives separately as
        // SDL_TEXTINPUT.
        default:
            return false;
    }
}
