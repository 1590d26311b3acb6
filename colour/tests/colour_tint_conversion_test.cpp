/*
 * Checks the conversion of a colour's value text from one model to another with a tint, along each
 * way the conversion can take. Three small models are registered after the base set-up has started
 * the model services: one converts into RGB itself, one gives only a Lab reference and one answers
 * nothing. The tests pass texts through convertColourWithTint into the shared buffer out, then
 * decode the result and compare it with components worked out separately. Refused arguments and a
 * conversion taken over by a hook handler are checked by seeing that out keeps its earlier text.
 */
#include "colour/colour_tint_conversion.h"

#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/colour_model.h"
#include "colour/colour_model_calls.h"
#include "colour/colour_model_registry.h"
#include "colour/colour_value_text.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "toolbox/api_error.h"
#include "toolbox/object_refs.h"

namespace {

constexpr uint32_t kDirect = fourCC("TsDi");  // a colour space that converts into RGB itself, without tints
constexpr uint32_t kBook = fourCC("TsBk");    // a colour book: Lab references only
constexpr uint32_t kNowhere = fourCC("TsNo"); // a book without references
constexpr FourCharCode kScreen = fourCC("VDSP");

// Arguments travel as object references, not pointers. The cast is unchecked, so T must be the
// type that the message puts in that slot.
template <class T>
T* arg(ColourModelCall* call, int i) {
    return static_cast<T*>(ObjectFromRef(call->args[i]));
}

// Follows the handler protocol: a call already handled is left alone, otherwise it is claimed
// first and given back in the default case if the message is not known here.
int32_t directModel(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    if (call->handled) return 0;
    call->handled = 1;
    const char* value = static_cast<const char*>(ObjectFromRef(call->value));
    switch (call->message) {
    case 300: call->result = 1; break;
    case 304: call->result = 3; break;
    case 800: call->result = 1; break;
    // RGB is the only target this model offers to convert into itself.
    case 801: call->result = call->args[0] == kRgbModel; break;
    case 802: {
        // Fixed components that do not depend on the source value, so finding them in the output
        // proves that this message did the conversion.
        const uint16_t direct[3] = {0x1000, 0x2000, 0x3000};
        memcpy(arg<uint16_t>(call, 1), direct, sizeof direct);
        call->result = 1;
        break;
    }
    case 301: {
        char* out = arg<char>(call, 1);
        memcpy(out, &kDirect, 4);
        // Encoding starts behind the four bytes of the model code just written; message 302 skips
        // the same four bytes when decoding.
        int32_t at = 4;
        call->result = encodeTextValues16(out, &at, 3, arg<uint16_t>(call, 0));
        break;
    }
    case 302: {
        int32_t at = 4;
        call->result = value ? decodeTextValues16(value, &at, 3, arg<uint16_t>(call, 0)) : 0;
        break;
    }
    // Unclaims the call, so any message outside this switch counts as unanswered by the model.
    default: call->handled = 0;
    }
    return 0;
}

// Answers message 9 alone, with one Lab reference. With no answer for encoding or decoding, the
// book can serve as a source but not as a target.
int32_t bookModel(void* block) {
    auto* call = static_cast<ColourModelCall*>(block);
    if (call->handled || call->message != 9) return 0;
    call->handled = 1;
    auto* ref = arg<ReferenceColour>(call, 0);
    *ref = ReferenceColour{kReferenceLab, {40000, 30000, 20000}};
    call->result = 1;
    return 0;
}

// Leaves the block untouched, so every message to this model stays unhandled.
int32_t nowhereModel(void*) { return 0; }

// Decodes a value text through the model itself. The array starts at zero, so components the model
// does not write read as 0; n must not exceed kMaxColourComponents.
std::vector<uint16_t> components(uint32_t model, const char* text, int n) {
    uint16_t c[kMaxColourComponents] = {};
    callColourModel302(model, text, c);
    return std::vector<uint16_t>(c, c + n);
}

class ColourTintConversionTest : public ColourTest {
protected:
    // The callbacks can be registered only once the base set-up has started the model services.
    void SetUp() override {
        ColourTest::SetUp();
        ASSERT_EQ(registerColourModelCallback(kDirect, directModel), 1);
        ASSERT_EQ(registerColourModelCallback(kBook, bookModel), 1);
        ASSERT_EQ(registerColourModelCallback(kNowhere, nowhereModel), 1);
    }
    char out[kColourValueTextBytes] = {};
};

// Tints are 16.16 fixed-point numbers: 0x10000 is the full colour, 0x8000 half of it and 0 none.
TEST_F(ColourTintConversionTest, EveryRoadWithAndWithoutTint) {
    const std::string navy = colourValue(kRgbModel, {0, 0, 0x8000});
    // The same model: the text as it is, or tinted by the model.
    ASSERT_EQ(convertColourWithTint(kRgbModel, navy.c_str(), kRgbModel, kScreen, out, 0x10000, 0), 0);
    EXPECT_STREQ(out, navy.c_str());
    ASSERT_EQ(convertColourWithTint(kRgbModel, navy.c_str(), kRgbModel, kScreen, out, 0, 0), 0);
    EXPECT_EQ(components(kRgbModel, out, 3), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF})) << "no colour: white";

    // Lab white for the screen is RGB white at full tint, not a full channel wrapped to 0.
    const std::string labWhite = colourValue(kLabModel, {65535, 32768, 32768});
    ASSERT_EQ(convertColourWithTint(kLabModel, labWhite.c_str(), kRgbModel, kScreen, out, 0x10000, 0), 0);
    // The allowance of 656 is about one percent of 65535, so each channel must reach 64879; a
    // channel wrapped round to 0 would fail.
    for (uint16_t c : components(kRgbModel, out, 3)) EXPECT_GE(c, 65535 - 656) << "white on the screen";

    // Two colour spaces: through the components, tinted in the target.
    uint16_t rgb[3] = {0, 0, 0x8000}, cmyk[4] = {};
    // The expected components come from the untinted component conversion, so the text conversion
    // is measured against it and not against fixed numbers.
    convertColourValue(kRgbModel, rgb, kCmykModel, cmyk, 1);
    ASSERT_EQ(convertColourWithTint(kRgbModel, navy.c_str(), kCmykModel, kScreen, out, 0x10000, 0), 0);
    EXPECT_EQ(components(kCmykModel, out, 4), std::vector<uint16_t>(cmyk, cmyk + 4));
    ASSERT_EQ(convertColourWithTint(kRgbModel, navy.c_str(), kCmykModel, kScreen, out, 0x8000, 0), 0);
    const std::vector<uint16_t> half = components(kCmykModel, out, 4);
    // Halving may round either way, hence the tolerance of 1.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(half[i], cmyk[i] / 2, 1) << i;

    // The model's own conversion: messages 800 to 802; the target tints.
    const std::string direct = colourValue(kDirect, {1, 2, 3});
    ASSERT_EQ(convertColourWithTint(kDirect, direct.c_str(), kRgbModel, kScreen, out, 0x10000, 0), 0);
    EXPECT_EQ(components(kRgbModel, out, 3), (std::vector<uint16_t>{0x1000, 0x2000, 0x3000}));
    // White, not the fixed components of message 802: the tint is applied after the model's own
    // conversion.
    ASSERT_EQ(convertColourWithTint(kDirect, direct.c_str(), kRgbModel, kScreen, out, 0, 0), 0);
    EXPECT_EQ(components(kRgbModel, out, 3), (std::vector<uint16_t>{0xFFFF, 0xFFFF, 0xFFFF}));

    // A book colour: through its reference; into a model without tints a tint leaves nothing.
    const std::string book = "TsBk-any";
    // These must stay the same numbers as the reference in bookModel, or the comparison below
    // fails.
    uint16_t lab[3] = {40000, 30000, 20000}, fromLab[3] = {};
    convertColourValue(kLabModel, lab, kRgbModel, fromLab, 1);
    ASSERT_EQ(convertColourWithTint(kBook, book.c_str(), kRgbModel, kScreen, out, 0x10000, 0), 0);
    EXPECT_EQ(components(kRgbModel, out, 3), std::vector<uint16_t>(fromLab, fromLab + 3));
    ASSERT_EQ(convertColourWithTint(kBook, book.c_str(), kDirect, kScreen, out, 0x8000, 0), 0);
    EXPECT_EQ(components(kDirect, out, 3), (std::vector<uint16_t>{0, 0, 0}));
}

TEST_F(ColourTintConversionTest, ArgumentsAreCheckedInOrderAndLeaveTheDestination) {
    const char* navy = "whatever";
    struct Case {
        uint32_t from;
        const char* source;
        uint32_t to;
        uint32_t space;
        bool destination;
        Fixed tint;
        int32_t code;
    };
    // Each row mends the argument that the row before was refused for and leaves the later ones
    // bad, so the code shows which check comes first. The tints -1 and 0x10001 lie just outside
    // the range 0 to 0x10000. The last row has valid arguments and fails because its source model
    // answers nothing.
    const Case cases[] = {
        {0, nullptr, 0, 0, false, -1, 4},
        {kRgbModel, nullptr, 0, 0, false, -1, 5},
        {kRgbModel, navy, 0, 0, false, -1, 6},
        {kRgbModel, navy, kBook, 0, false, -1, 6},
        {kRgbModel, navy, kRgbModel, 0, false, -1, 7},
        {kRgbModel, navy, kRgbModel, kScreen, false, -1, 8},
        {kRgbModel, navy, kRgbModel, kScreen, true, -1, 9},
        {kRgbModel, navy, kRgbModel, kScreen, true, 0x10001, 9},
        {kNowhere, navy, kRgbModel, kScreen, true, 0x10000, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Refilled for each row, so a write by one case cannot hide behind another.
        strcpy(out, "kept");
        EXPECT_EQ(convertColourWithTint(c.from, c.source, c.to, c.space, c.destination ? out : nullptr, c.tint, 0),
                  c.code);
        EXPECT_EQ(lastErrorCode(), c.code);
        EXPECT_STREQ(out, "kept");
    }
}

struct HookSeen {
    uint32_t from, to, space;
    int32_t tint;
    uint32_t flags;
};
// Kept at namespace scope because the handler is a plain function and cannot reach the fixture.
HookSeen seen;
// Reads the hook's parameter block as 32-bit words: 3 and 5 are the source and target models, 6
// the space, 8 the tint and 9 the flags. Setting word 2 claims the conversion, and word 1 becomes
// its result.
int32_t convertForModules(void* block) {
    auto* words = static_cast<int32_t*>(block);
    seen = {uint32_t(words[3]), uint32_t(words[5]), uint32_t(words[6]), words[8], uint32_t(words[9])};
    words[1] = 0;  // result
    words[2] = 1;  // handled
    return 0;
}

TEST_F(ColourTintConversionTest, AModuleMayDoTheWholeConversion) {
    // The bus has to run before a handler can be registered; at the end the handler is removed
    // before the bus stops.
    startHookBus();
    uint16_t handle = 0;
    ASSERT_EQ(registerHookHandler(kHookConvertColour, convertForModules, 1, 100, &handle), 0);
    const std::string navy = colourValue(kRgbModel, {0, 0, 0x8000});
    strcpy(out, "kept");
    EXPECT_EQ(convertColourWithTint(kRgbModel, navy.c_str(), kCmykModel, fourCC("PRNT"), out, 0x4000, 3), 0);
    EXPECT_STREQ(out, "kept") << "no model was asked";
    EXPECT_EQ(seen.from, kRgbModel);
    EXPECT_EQ(seen.to, kCmykModel);
    EXPECT_EQ(seen.space, fourCC("PRNT"));
    EXPECT_EQ(seen.tint, 0x4000);
    EXPECT_EQ(seen.flags, 3u);
    unregisterHookHandler(kHookConvertColour, handle);
    stopHookBus();
}

}  // namespace
