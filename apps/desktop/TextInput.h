// The keyboard as the input method of the attached engine::TextField: typed text (SDL's text
// input, so layouts and compose keys work) is inserted, Backspace deletes a character and
// Return ends the input. A free function the shell calls for each keyboard event.
#pragma once

union SDL_Event;

// True when the event went to the attached field; false when no field is attached or the
// event is not one a field takes (the shell then handles it, e.g. Escape).
bool routeToTextField(const SDL_Event& event);
