// The colour picker: a modal dialog of the dialog manager that asks for a colour's red,
// green and blue (0 to 255 each) under a prompt, starting from a given colour. Window
// thread only.
#pragma once

#include <cstdint>
#include <string>

// Three 16-bit components, as colour records keep them.
struct PickerColour {
    uint16_t red = 0, green = 0, blue = 0;
};

constexpr int16_t kColourPickerDialogId = 1712;
// Items: 1 OK, 2 Cancel, the prompt and the three components.
enum : int16_t { kPickerPrompt = 3, kPickerRed = 4, kPickerGreen = 5, kPickerBlue = 6 };
// The prompt's limit, as a dialog's label text holds it.
constexpr size_t kPickerPromptLimit = 255;

// Shows the picker at *colour; true with the picked colour in *colour (OK), false with it
// unchanged (Cancel). A component left as shown keeps its 16-bit value.
bool PickColour(const std::string& prompt, PickerColour* colour);
