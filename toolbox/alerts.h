// Alerts and messages by number: parameter texts, prepared messages, error messages,
// message boxes and beeps. Each one is logged; the answer of an alert that asks comes
// from a responder that a test (or, later, the interface) installs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class AlertKind : uint8_t { alert, error, messageBox, beep, fieldAlert };

struct AlertRecord {
    AlertKind kind;
    int32_t alertId;   // the alert, message-box kind or field item's dialog id; 0 for none
    int32_t message;   // message number, or 0 for a given text
    std::string text;  // the text with its placeholders filled in
    int32_t iconFlags = 0;
    int32_t help = 0;
    int16_t answer = 0;
};

// Answers the item number that closes an alert (1 is the first button).
using AlertResponder = std::function<int16_t(const AlertRecord&)>;
void AlertSetResponder(AlertResponder responder);

// Parameter texts of the next message: kind 1000 takes up to three texts (a, b, c, each a
// C string or null) for ^0, ^1 and ^2; kind 100 a 16.16 number (b) for ^0; kind 110 two
// 16.16 limits (a, b) for ^0 and ^1; any other kind up to three whole numbers.
void AlertParamText(int32_t kind, int32_t reserved, intptr_t a, intptr_t b, intptr_t c);
// Chooses the message that the next ShowAlert shows; a and b go to ^0 and ^1 as numbers
// unless parameter texts were set.
void AlertPrepareMessage(int32_t kind, int32_t message, intptr_t a, intptr_t b);
// Shows an alert with the prepared message and answers the item that closed it. Without
// a responder it throws ScriptExhausted.
int16_t ShowAlert(int32_t alertId);
// Shows a message that only informs: logged, and shown to the responder when there is one.
void ShowErrorMessage(int32_t message);
// A message box with its own text: kind 512 informs, other kinds ask (as ShowAlert).
constexpr int32_t kMessageBoxInforms = 512;
int16_t ShowMessageBox(int32_t kind, int32_t iconFlags, const char* text, int32_t help);
int16_t ShowAlertWithText(const char* text, int32_t help, int32_t a, int32_t alertId, int32_t b);
// An alert's own numbered message, for alerts whose messages are their own list and not the
// program-wide one. Such a message has no text of its own here: it shows as an unknown
// message does ("message N"), followed by the parameter texts set for it.
int16_t ShowAlertMessage(int32_t alertId, int32_t message);
void AlertBeep(int32_t kind = 0);
// A message about a dialog field, shown as an error message that names the item.
void AlertFieldMessage(int32_t message, int32_t dialogId, int16_t item);

// Fills ^0 to ^3 of a text with the parameters set now.
std::string AlertExpandText(const std::string& text);

const std::vector<AlertRecord>& AlertLog();
void AlertLogClear();  // also clears the parameters and the responder
