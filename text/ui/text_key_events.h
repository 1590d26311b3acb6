// The keyboard layer of text editing: key-down and character messages of the message
// queue made into the key events of the text handler (text/editing/text_typing.h), with
// the characters of a US layout and the keys the platform translates itself. Window
// thread only.
#pragma once

#include "text/editing/text_typing.h"

struct QueuedMessage;

// The key event of a dispatched key-down or character message (the modifiers are those
// held now); false for other messages and for the key-downs that the platform follows
// with a character message.
bool keyEventOfMessage(const QueuedMessage& message, TextKeyEvent* out);
// Installs the message queue as the text handler's queue of waiting key events.
void installTextKeyQueue();
