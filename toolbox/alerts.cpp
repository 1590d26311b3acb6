/*
 * Composes alert and message texts, obtains an answer for them and logs the result. Callers first
 * set parameter texts or a prepared message, then call a Show function, which works them into the
 * text and hands a record to answer; that consults the responder, logs the record and clears the
 * pending parameters and message. The functions share one AlertState, so order matters: what is
 * set serves just the next message shown.
 */
#include "toolbox/alerts.h"

#include <array>
#include <cstdio>

#include "toolbox/interface_texts.h"
#include "toolbox/script_exhausted.h"

namespace {
struct AlertState {
    AlertResponder responder;
    std::array<std::string, 4> params;
    int32_t prepared = 0;
    std::vector<AlertRecord> log;
};
AlertState& state() {
    static AlertState s;
    return s;
}

// Keeps four significant digits of a 16.16 number: 0x18000 is 98304 / 65536 and shows as 1.5.
std::string fixedText(intptr_t v) {
    double d = static_cast<int32_t>(v) / 65536.0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.4g", d);
    return buf;
}

// The responder runs while the parameters are still set. When an asking alert finds none, the
// throw comes before the log and the reset, so nothing is logged and the parameters stay pending.
int16_t answer(AlertRecord r, bool asks) {
    AlertState& s = state();
    if (s.responder) r.answer = s.responder(r);
    else if (asks) throw ScriptExhausted("alert " + std::to_string(r.alertId) + " (\"" + r.text + "\") has no answer");
    else r.answer = 1;
    s.log.push_back(r);
    s.params = {};
    s.prepared = 0;
    return r.answer;
}
}  // namespace

void AlertSetResponder(AlertResponder responder) { state().responder = std::move(responder); }

void AlertParamText(int32_t kind, int32_t, intptr_t a, intptr_t b, intptr_t c) {
    auto& p = state().params;
    p = {};
    auto text = [](intptr_t v) { return v ? std::string(reinterpret_cast<const char*>(v)) : std::string(); };
    switch (kind) {
    case 1000: p[0] = text(a); p[1] = text(b); p[2] = text(c); break;
    case 100: p[0] = fixedText(b); break;
    case 110: p[0] = fixedText(a); p[1] = fixedText(b); break;
    default: p[0] = std::to_string(a); p[1] = std::to_string(b); p[2] = std::to_string(c); break;
    }
}

void AlertPrepareMessage(int32_t, int32_t message, intptr_t a, intptr_t b) {
    AlertState& s = state();
    s.prepared = message;
    // Numbers fill in only when ^0 and ^1 are both empty, and a zero leaves its placeholder blank
    // instead of showing 0.
    if (s.params[0].empty() && s.params[1].empty()) {
        if (a) s.params[0] = std::to_string(a);
        if (b) s.params[1] = std::to_string(b);
    }
}

// Works in one pass, so a parameter that itself contains ^1 is not expanded again. A caret before
// other characters stays: with ^0 set to 3, "^0 of ^5" gives "3 of ^5".
std::string AlertExpandText(const std::string& text) {
    const auto& p = state().params;
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '3') {
            out += p[static_cast<size_t>(text[i + 1] - '0')];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

int16_t ShowAlert(int32_t alertId) {
    int32_t m = state().prepared;
    return answer({AlertKind::alert, alertId, m, m ? AlertExpandText(InterfaceMessageText(m)) : std::string()}, true);
}

void ShowErrorMessage(int32_t message) {
    answer({AlertKind::error, 0, message, AlertExpandText(InterfaceMessageText(message))}, false);
}

int16_t ShowMessageBox(int32_t kind, int32_t iconFlags, const char* text, int32_t help) {
    AlertRecord r{AlertKind::messageBox, kind, 0, AlertExpandText(text ? text : "")};
    r.iconFlags = iconFlags;
    r.help = help;
    return answer(r, kind != 512);
}

int16_t ShowAlertWithText(const char* text, int32_t help, int32_t, int32_t alertId, int32_t) {
    AlertRecord r{AlertKind::alert, alertId, 0, AlertExpandText(text ? text : "")};
    r.help = help;
    return answer(r, true);
}

int16_t ShowAlertMessage(int32_t alertId, int32_t message) {
    std::string text = "message " + std::to_string(message);
    const char* separator = ": ";
    // Empty parameters are skipped: message 7 with a and b set reads "message 7: a, b".
    for (const std::string& param : state().params)
        if (!param.empty()) {
            text += separator;
            text += param;
            separator = ", ";
        }
    return answer({AlertKind::alert, alertId, message, text}, true);
}

void AlertBeep(int32_t kind) {
    // Logged without going through answer, so a beep does not use up parameters set for the next
    // message.
    state().log.push_back({AlertKind::beep, kind, 0, std::string()});
}

void AlertFieldMessage(int32_t message, int32_t dialogId, int16_t item) {
    AlertRecord r{AlertKind::fieldAlert, dialogId, message, AlertExpandText(InterfaceMessageText(message))};
    r.help = item;
    answer(r, false);
}

const std::vector<AlertRecord>& AlertLog() { return state().log; }

void AlertLogClear() {
    AlertState& s = state();
    s.log.clear();
    s.params = {};
    s.prepared = 0;
    s.responder = nullptr;
}
