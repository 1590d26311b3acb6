// The frames of dialogs kept in the preferences under a key (a dialog's id or another
// number it chooses), so that a dialog opens where it was last closed. Window thread only.
#pragma once

#include <cstdint>

#include "toolbox/types.h"

class DialogRecord;
struct DialogEvent;

// False, and out unchanged, when nothing is kept under the key.
bool PrefsGetValue(int32_t key, IntRect* out);
void PrefsSetValue(int32_t key, const IntRect& frame);
// Forgets every kept frame.
void PrefsClearValues();

// A dialog's share of the frames: before set-up it takes the frame kept under the key, and
// on closing it keeps its frame there. Other events pass untouched.
void followKeptFrame(const DialogEvent& event, DialogRecord* dialog, int32_t key);
