// The start-up message dialog: a modeless dialog that shows the program's message buffer
// in its item 3 while start-up runs. Start-up's status texts (the compiling of new PPD
// files among them) reach it through the description folder's status window, which the
// dialog is while startProgramShowingMessages runs. Window thread only.
#pragma once

#include <string>

#include "toolbox/types.h"

class DialogRecord;
struct DialogEvent;

constexpr int16_t kStartupMessageDialogId = 256;
constexpr int16_t kStartupMessageTextItem = 3;

// The program's message buffer: the text the dialog shows.
std::string& programMessageBuffer();
// The dialog's procedure: on opening (set-up) it puts the buffer into item 3 when the
// buffer is not empty and answers 1; on closing it answers 1 (its window goes with the
// dialog); other events answer 0.
int32_t startupDialogProc(DialogEvent& event);
// A text becomes the buffer and is shown (the dialog opened when it is not); an empty
// text closes the dialog.
void showStartupMessage(const std::string& text);
// The dialog while it is open, else null.
DialogRecord* startupMessageDialog();
// Starts the program with the dialog as the status window of start-up, and closes it and
// takes it back afterwards. Answers startProgram's result.
OSErr startProgramShowingMessages();
