/*
 * Wraps the numbered messages of the colour-model protocol in typed functions, each of which fills
 * a ColourModelCall, sends it through the registry and reads the answer back from the block.
 * Internal members go through Send: they answer with the result word, report through the
 * colour-model error word and fall back to a fixed value when the block can't be prepared. Add-on
 * members go through apiPrepare and apiOutcome instead: they answer with an error code that is
 * also stored as the last error, and hand results out through pointers. In both kinds pointers
 * become references just before the send, because only a send gives lent references back.
 */
#include "colour/colour_model_calls.h"

#include <cstring>

#include "colour/colour_model_registry.h"
#include "toolbox/api_error.h"

namespace {

// One internal member: prepare (the fallback when that fails), the arguments, a clear
// error word, the send; the result word is the answer.
struct Send {
    ColourModelCall call;
    // While this is false, arg and preset still write to the block, which does no harm because run
    // then returns its fallback without sending.
    bool ready;
    Send(int32_t message, uint32_t code, const void* value = nullptr)
        : ready(prepareColourModelCall(&call, message, code, value) != 0) {}
    // Arguments count from 1, as the messages number them, so argument 1 lands in args[0] and the
    // highest allowed i is 8.
    Send& arg(int i, uint32_t word) {
        call.args[i - 1] = word;
        return *this;
    }
    // A call that will not be sent lends no reference: only a send gives lent ones back.
    Send& ptr(int i, const void* p) { return arg(i, ready ? colourCallRef(p) : 0); }
    // Sets the result word before the send, so a handler that leaves it alone yields this value.
    // Members that use it pass the same value to run, which makes an unprepared call look the same
    // to the caller.
    Send& preset(int32_t result) {
        call.result = result;
        return *this;
    }
    // The outcome of the send itself is not looked at here; a caller that must tell an untaken
    // message from a real zero has to keep the Send and test call.handled, as callColourModel309
    // does.
    int32_t run(int32_t fallback = 0) {
        if (!ready) return fallback;
        setColourModelError(0);
        sendColourModelCall(&call);
        return call.result;
    }
};

int32_t simple(int32_t message, uint32_t code) { return Send(message, code).run(); }

// The outcome of an add-on member's send: 12 when the send failed, 24 when nobody took
// the message, else the model's error; stored, not reported.
int32_t apiOutcome(ColourModelCall& call) {
    setColourModelError(0);
    int32_t sent = sendColourModelCall(&call);
    int32_t code = sent ? kApiStorageFailure : !call.handled ? 24 : call.error;
    setLastError(code);
    return code;
}

// The checks every add-on member starts with: the registry, then the model.
int32_t apiPrepare(ApiCall& api, ColourModelCall& call, int32_t message, uint32_t code, const void* value) {
    // The lookup runs only when there is a registry. Without one a non-zero code passes on to the
    // prepare step, whose failure is reported as kColourModelNoRegistry, so callers can tell a
    // missing registry from an unknown model.
    if (code == 0 || (colourModelRegistry() && findColourModel(code) < 0)) return api.fail(kApiNoObject);
    if (!prepareColourModelCall(&call, message, code, value)) {
        setLastError(kColourModelNoRegistry);
        return kColourModelNoRegistry;
    }
    return 0;
}

}  // namespace

int32_t callColourModel3(uint32_t code, int32_t selector, int32_t capacity, char* out) {
    // A bad selector or a null buffer sets the error word, but a capacity of zero or less is an
    // ordinary empty answer: 0, with the error word left as it was.
    if (selector < 0 || selector > 4) return setColourModelError(kColourModelBadSelector), 0;
    if (!out) return setColourModelError(kColourModelNoOut), 0;
    if (capacity <= 0) return 0;
    return Send(3, code).arg(1, uint32_t(selector)).arg(2, uint32_t(capacity)).ptr(3, out).run();
}
int32_t callColourModel6(uint32_t code) { return simple(6, code); }
int32_t callColourModel7(uint32_t code, const char* value) {
    // A value whose first four bytes are all zero is answered with 0 and nothing is sent. The test
    // stops at the first non-zero byte, so a value that starts with zero must have four readable
    // bytes.
    if (!value || (value[0] == 0 && value[1] == 0 && value[2] == 0 && value[3] == 0)) return 0;
    return Send(7, code, value).run();
}
int32_t callColourModel8(uint32_t code, const char* value, const char* second) {
    return Send(8, code, value).ptr(1, second).run();
}
int32_t callColourModel10(uint32_t code, const char* value) { return Send(10, code, value).run(); }
// Here -1 stands for no answer, whether the block could not be prepared or the handler left the
// result alone, which keeps 0 free as a real answer.
int32_t callColourModel13(uint32_t code, const char* value) { return Send(13, code, value).preset(-1).run(-1); }
int32_t callColourModel14(uint32_t code, int32_t selector) { return Send(14, code).arg(1, uint32_t(selector)).run(); }
int32_t callColourModel15(uint32_t code, int32_t selector) { return Send(15, code).arg(1, uint32_t(selector)).run(); }
int32_t callColourModel16(uint32_t code, const char* value, uint32_t* modelOut, char* valueOut) {
    return Send(16, code, value).ptr(1, modelOut).ptr(2, valueOut).run();
}
int32_t callColourModel17(uint32_t code, const char* stored, char* valueOut) {
    return Send(17, code).ptr(1, stored).ptr(2, valueOut).run();
}
int32_t callColourModel18(uint32_t code) {
    uint32_t r = uint32_t(simple(18, code));
    // Only RGB and CMYK are let through; a model that answers with any other code, Lab for
    // instance, counts as having given none.
    return r == kRgbModel || r == kCmykModel ? int32_t(r) : 0;
}
int32_t callColourModel100(uint32_t code) { return simple(100, code); }
int32_t callColourModel101(uint32_t code, const char* name, int32_t flags, char* valueOut) {
    if (!valueOut) return setColourModelError(kColourModelNoOut), 0;
    return Send(101, code).ptr(1, name).arg(2, uint32_t(flags)).ptr(3, valueOut).run();
}
int32_t callColourModel200(uint32_t code) { return simple(200, code); }
int32_t callColourModel201(uint32_t code) { return simple(201, code); }
int32_t callColourModel202(uint32_t code, char* valueOut) { return Send(202, code).ptr(1, valueOut).run(); }
int32_t callColourModel203(uint32_t code, const char* value, char* valueOut) {
    return Send(203, code, value).ptr(1, valueOut).run();
}
int32_t callColourModel300(uint32_t code) { return simple(300, code); }
int32_t callColourModel301(uint32_t code, const uint16_t* components, char* valueOut) {
    return Send(301, code).ptr(1, components).ptr(2, valueOut).run();
}
int32_t callColourModel302(uint32_t code, const char* value, uint16_t* componentsOut) {
    return Send(302, code, value).ptr(1, componentsOut).run();
}
// Sends message 304, although the name carries no number. callColourModel401 takes the answer as
// the number of colours that can be fetched by index.
int32_t callColourModel(uint32_t code) { return simple(304, code); }
int32_t callColourModel306(uint32_t code, int32_t index, ColourComponentInfo* out) {
    return Send(306, code).arg(1, uint32_t(index)).ptr(2, out).run();
}
int32_t callColourModel309(uint32_t code) {
    Send s(309, code);
    // The answer is 4 both when the call can't be prepared and when no handler takes it. A handler
    // that takes it and answers 0 does get 0 through, which a plain run could not tell apart.
    if (!s.ready) return 4;
    s.run();
    return s.call.handled ? s.call.result : 4;
}
int32_t callColourModel310(uint32_t code, int32_t photometric) {
    Send s(310, code);
    s.arg(1, uint32_t(photometric)).run();
    // ready is tested first, so handled is read only from a block that was prepared and sent.
    return s.ready && s.call.handled ? s.call.result : 0;
}
int32_t callColourModel311(uint32_t code, int32_t inkCount, int32_t inkSet) {
    Send s(311, code);
    s.arg(1, uint32_t(inkCount)).arg(2, uint32_t(inkSet)).run();
    return s.ready && s.call.handled ? s.call.result : 0;
}
int32_t callColourModel312(uint32_t code, uint16_t* componentsOut) {
    return Send(312, code).ptr(1, componentsOut).run();
}
// callColourModel401 needs an answer of at least 1 here before it fetches anything.
int32_t callColourModel400(uint32_t code) { return simple(400, code); }
int32_t callColourModel402(uint32_t code, const char* value) { return Send(402, code, value).preset(-1).run(-1); }
int32_t callColourModel403(uint32_t code) { return Send(403, code).preset(-1).run(-1); }
int32_t callColourModel404(uint32_t code, int32_t index) {
    return Send(404, code).arg(1, uint32_t(index)).preset(-1).run(-1);
}
int32_t callColourModel405(uint32_t code, const char* name, int32_t argument2) {
    // The handler gets a zero-filled buffer of the full 256 bytes instead of the caller's pointer.
    // A name is cut to 255 bytes so that the last byte stays zero, and a null name arrives as an
    // empty text.
    char local[kColourValueTextBytes] = {};
    if (name) strncpy(local, name, sizeof local - 1);
    return Send(405, code).ptr(1, local).arg(2, uint32_t(argument2)).preset(-1).run(-1);
}
int32_t callColourModel500(uint32_t code) { return simple(500, code); }
int32_t callColourModel502(uint32_t code, int16_t page, char* valueOut) {
    // The page is sign-extended to the argument word, so page -1 travels as 0xFFFFFFFF and not as
    // 0x0000FFFF.
    return Send(502, code).arg(1, uint32_t(int32_t(page))).ptr(2, valueOut).run();
}
int32_t callColourModel503(uint32_t code, const char* value, char* valueOut) {
    return Send(503, code, value).ptr(1, valueOut).run();
}
int32_t callColourModel700(uint32_t code) { return simple(700, code); }
int32_t callColourModel701(uint32_t code) { return simple(701, code); }
int32_t callColourModel702(uint32_t code) { return simple(702, code); }
int32_t callColourModel703(uint32_t code, const void* legacyRecord, char* valueOut) {
    return Send(703, code).ptr(1, legacyRecord).ptr(2, valueOut).run();
}
int32_t callColourModel704(uint32_t code, const char* value, void* legacyRecordOut) {
    return Send(704, code, value).ptr(1, legacyRecordOut).run();
}
int32_t callColourModel800(uint32_t code) { return simple(800, code); }
int32_t callColourModel801(uint32_t code, uint32_t model) { return Send(801, code).arg(1, model).run(); }
int32_t callColourModel802(uint32_t code, const char* value, uint32_t model, uint16_t* componentsOut) {
    if (!value) return setColourModelError(kColourModelNoValue), 0;
    if (!componentsOut) return setColourModelError(kColourModelNoOut), 0;
    // The model is first asked with message 801 whether it answers for the other model; on 0
    // message 802 is never sent and componentsOut stays untouched. When both are sent, the second
    // send clears the error word again, so an error of the first does not survive.
    if (!callColourModel801(code, model)) return 0;
    return Send(802, code, value).arg(1, model).ptr(2, componentsOut).run();
}
int32_t callColourModel900(uint32_t code) { return simple(900, code); }
int32_t callColourModel901(uint32_t code, uint16_t* components, Fixed tint) {
    return Send(901, code).ptr(1, components).arg(2, uint32_t(tint)).run();
}

int32_t callColourModel9(uint32_t code, const char* value, ReferenceColour* out) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 9, code, value)) return e;
    // In the add-on members the codes for bad arguments follow the argument's position: the second
    // argument gives 5, the third 6, and so on. The model is checked before them, so an unknown
    // model wins over a null pointer.
    if (!value) return api.fail(5);
    if (!out) return api.fail(6);
    call.args[0] = colourCallRef(out);
    int32_t code2 = apiOutcome(call);
    // A zero result replaces whatever apiOutcome stored, including the codes for a failed send or
    // an untaken message. callColourModel505 differs: it does this only when the outcome was 0.
    if (call.result == 0) {
        setLastError(kColourModelNoHookNumbers);
        return kColourModelNoHookNumbers;
    }
    return code2;
}

int32_t callColourModel11(uint32_t code, const char* value, int32_t format, int32_t capacity, char* out) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 11, code, value)) return e;
    if (!value) return api.fail(5);
    if (format < 0 || format > 5) return api.fail(6);
    // Capacity 0 is allowed and goes on to the model, whereas callColourModel3 answers a zero
    // capacity itself.
    if (capacity < 0) return api.fail(7);
    if (!out) return api.fail(8);
    call.args[0] = uint32_t(format);
    call.args[1] = uint32_t(capacity);
    call.args[2] = colourCallRef(out);
    return apiOutcome(call);
}

int32_t callColourModel303(uint32_t code, uint32_t signature, uint8_t* out) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 303, code, nullptr)) return e;
    if (!out) return api.fail(6);
    call.args[0] = signature;
    // The outcome is kept aside because out is filled whatever it is, with the low byte of the
    // result word.
    int32_t r = apiOutcome(call);
    *out = uint8_t(call.result);
    return r;
}

int32_t callColourModel305(uint32_t code, int32_t index, int32_t kind, int32_t capacity, char* out,
                           int32_t* resultOut) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 305, code, nullptr)) return e;
    if (index < 0) return api.fail(5);
    if (kind < 0 || kind > 3) return api.fail(6);
    if (!out) return api.fail(8);
    call.args[0] = uint32_t(index);
    call.args[1] = uint32_t(kind);
    call.args[2] = uint32_t(capacity);
    call.args[3] = colourCallRef(out);
    int32_t r = apiOutcome(call);
    // The result word is handed out even when the outcome is an error, so a caller should look at
    // the returned code first. A null resultOut just skips this.
    if (resultOut) *resultOut = call.result;
    return r;
}

int32_t callColourModel308(uint32_t code, const ReferenceColour* reference, uint16_t* componentsOut) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 308, code, nullptr)) return e;
    if (!reference) return api.fail(5);
    if (!componentsOut) return api.fail(6);
    call.args[0] = colourCallRef(reference);
    call.args[1] = colourCallRef(componentsOut);
    return apiOutcome(call);
}

namespace {
// Shared body of messages 313 and 314: the handler fills the array behind out and leaves the
// number of entries in the result word. countOut may be null, out may not.
int32_t countedOut(int32_t message, uint32_t code, void* out, int32_t* countOut) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, message, code, nullptr)) return e;
    if (!out) return api.fail(5);
    call.args[0] = colourCallRef(out);
    int32_t r = apiOutcome(call);
    if (countOut) *countOut = call.result;
    return r;
}
}  // namespace

int32_t callColourModel313(uint32_t code, uint16_t* componentsOut, int32_t* countOut) {
    return countedOut(313, code, componentsOut, countOut);
}
int32_t callColourModel314(uint32_t code, uint8_t* kindsOut, int32_t* countOut) {
    return countedOut(314, code, kindsOut, countOut);
}

int32_t callColourModel401(uint32_t code, int32_t index, char* valueOut) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 401, code, nullptr)) return e;
    // This check and the index check below each send a message of their own, in separate blocks.
    if (callColourModel400(code) < 1) return api.fail(kApiNoObject);
    if (!valueOut) return api.fail(6);
    // With a count of 24 from message 304, indexes 0 to 23 pass. A model that answers 0 therefore
    // refuses every index.
    if (index < 0 || index >= callColourModel(code)) return api.fail(5);
    // The block is set up afresh after the nested sends. The answer needs no second check, as the
    // same code and message were prepared at the top.
    prepareColourModelCall(&call, 401, code, nullptr);
    call.args[0] = uint32_t(index);
    call.args[1] = colourCallRef(valueOut);
    return apiOutcome(call);
}

int32_t callColourModel501(uint32_t code, const char* value, int32_t* pageOut, int32_t* positionOut) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 501, code, value)) return e;
    if (!value) return api.fail(5);
    if (!pageOut) return api.fail(6);
    if (!positionOut) return api.fail(7);
    call.args[0] = colourCallRef(pageOut);
    call.args[1] = colourCallRef(positionOut);
    return apiOutcome(call);
}

int32_t callColourModel505(uint32_t code, int32_t* pageCountOut, int32_t* perPageOut) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 505, code, nullptr)) return e;
    if (!pageCountOut) return api.fail(5);
    if (!perPageOut) return api.fail(6);
    *pageCountOut = *perPageOut = -1;
    // Both counts already hold -1 at this point, so a caller can recognise a count that the
    // handler did not fill in.
    call.args[0] = colourCallRef(pageCountOut);
    call.args[1] = colourCallRef(perPageOut);
    int32_t r = apiOutcome(call);
    // A handler that took the message without error but answered 0 has given no grid. Errors found
    // earlier keep their own code.
    if (r == 0 && call.result == 0) {
        setLastError(kColourModelNoHookNumbers);
        return kColourModelNoHookNumbers;
    }
    return r;
}

int32_t callColourModel504(uint32_t code, int32_t page, int32_t position, char* valueOut) {
    ApiCall api;
    ColourModelCall call;
    if (int32_t e = apiPrepare(api, call, 504, code, nullptr)) return e;
    // The grid is asked for first to get the limits. If nobody fills it in, pages stays -1 and the
    // test below compares with -2, so even page 0 is refused with 5.
    int32_t pages = -1, perPage = -1;
    {
        // A block of its own, so that the 504 call prepared above stays as it is.
        ColourModelCall grid;
        prepareColourModelCall(&grid, 505, code, nullptr);
        grid.args[0] = colourCallRef(&pages);
        grid.args[1] = colourCallRef(&perPage);
        sendColourModelCall(&grid);
    }
    // Page and position both count from 0: with 10 pages of 7 places, pages 0 to 9 and positions 0
    // to 6 pass.
    if (page < 0 || page > pages - 1) return api.fail(5);
    if (position < 0 || position > perPage - 1) return api.fail(6);
    call.args[0] = uint32_t(page);
    call.args[1] = uint32_t(position);
    call.args[2] = colourCallRef(valueOut);
    setColourModelError(0);
    int32_t sent = sendColourModelCall(&call);
    // Spelled out here because apiOutcome would take a handled call with a zero result as the
    // model's own error word. For this message a zero result means that no value was delivered, so
    // it counts as a failure and hides call.error.
    int32_t r = (sent || (call.handled && call.result == 0)) ? kApiStorageFailure : !call.handled ? 24 : call.error;
    setLastError(r);
    return r;
}

uint32_t outputModelOf(uint32_t code) {
    // Message 10 is sent without a value, so the answer concerns the model as a whole. A call that
    // can't be prepared also gives 0 and takes the first case.
    int32_t answer = callColourModel10(code, nullptr);
    switch (answer) {
    case 0:
        // On answer 0 CMYK and Lab stand for themselves and any other model goes to RGB; kHsbModel
        // answering 0, for example, gives kRgbModel.
        return code == kCmykModel ? kCmykModel : code == kLabModel ? kLabModel : kRgbModel;
    case -1:
    case -2:
        return kCmykModel;
    case 2:
        return kRgbModel;
    default:
        // An answer outside -2, -1, 0 and 2 gives 0, which is no model code, so callers must test
        // for it before using the result.
        return 0;
    }
}
