/*
 * Supplies colour states and values for drawing items and writes small PostScript fragments: a
 * screen set-up, a counted pair list and a piece held back until needed. Colour states go onto the
 * shared colour state stack and are counted in a scope, so that popItemColourStates can take off
 * as many as were pushed. The pending piece is a single flag shared by all callers.
 */
#include "output/item_postscript.h"

#include <cmath>
#include <cstring>
#include <string>

#include "colour/builtin_colour_models.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "output/ps_stream.h"
#include "toolbox/object_refs.h"

namespace {
// Strings of the PostScript lists.
constexpr int16_t kPendingPiece = 19, kScreenOperator = 105;
constexpr int16_t kScreenOn = 13, kScreenOff = 14, kScreenAt = 15;
constexpr int16_t kPairOperator = 34, kPairEnd = 3, kLineContinued = 1;
constexpr uint16_t kPairNumberFormat = 10100;
// What a 0 in a pair list is written as; the text that ends a line that would grow too long.
constexpr const char* kZeroText = "0";
constexpr const char* kLineBreakText = "";
constexpr int32_t kLongestLine = 255;
constexpr int32_t kPairListLineStart = 25, kContinuedLineStart = 5;
constexpr int16_t kCompositePlate = -4;

int32_t digitsOf(uint32_t n) {
    int32_t digits = 1;
    while (n >= 10) n /= 10, ++digits;
    return digits;
}

std::string pairNumber(int32_t v) { return v ? FormatNumberText(v, kPairNumberFormat) : kZeroText; }
}  // namespace

int32_t pushItemColourState(ItemColourScope& scope, int32_t value, const void* item) {
    ItemColourState state;
    state.size = sizeof(ItemColourState);
    state.value = value;
    state.code = kItemColourStateCode;
    state.item = item ? ObjectRefOf(item) : 0;
    ColourStateRecord record;
    static_assert(sizeof record == sizeof state);
    // The stack takes only its own record type, so the state travels as the bytes of one; the
    // assertion above keeps the two sizes equal.
    std::memcpy(static_cast<void*>(&record), &state, sizeof record);
    const int32_t pushed = colourStateStack(kColourStatePush, &record);
    // Only a push that succeeded is counted, or the pop would take off someone else's state.
    if (pushed) ++scope.pushed;
    return pushed;
}

void popItemColourStates(ItemColourScope& scope) {
    ColourStateRecord unused;
    // Pops come off the top of the stack, so states pushed later by others must be gone first. The
    // count ends at 0, which makes a second call harmless.
    for (; scope.pushed > 0; --scope.pushed) colourStateStack(kColourStatePop, &unused);
}

// Resolves the colour in the current output space first and converts only if that gives another
// model. Returns 1 with out filled, or 0 on failure. The direct copy writes kMaxColourComponents
// values whatever the model, so out needs room for them all.
int32_t colourValueForOutputModel(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint16_t* out) {
    if (!table) table = currentColourTable();
    if (!table || !out) return 0;
    FourCharCode space = 0;
    currentColourSpace(&space);
    uint32_t got = 0;
    uint16_t components[kMaxColourComponents] = {};
    if (!colourValueForSpace(table, colourId, shade, space, kCompositePlate, &got, components, nullptr, 0)) return 0;
    if (got == model) {
        std::memcpy(out, components, sizeof components);
        return 1;
    }
    // Converted without a colour space of its own, whatever the wanted model.
    return componentsInModelForSpace(table, colourId, shade, model, kNoColourSpace, out) ? 1 : 0;
}

// With a = 3, b = 5 and the flag set, the order written is 3 5 1 kScreenOn 3 kScreenAt 5
// kScreenOperator; without the flag, the 1 is left out and kScreenOff replaces kScreenOn.
void psWriteScreenProc(int32_t a, int32_t b, bool flag) {
    psWriteInteger(a);
    psWriteInteger(b);
    if (flag) {
        psWriteInteger(1);
        psWriteString(kPsOperators, kScreenOn, kPsSpaceAfter);
    } else {
        psWriteString(kPsOperators, kScreenOff, kPsSpaceAfter);
    }
    psWriteInteger(a);
    psWriteString(kPsOperators, kScreenAt, kPsSpaceAfter);
    psWriteInteger(b);
    psWriteString(kPsPieces, kScreenOperator, kPsLineEndAfter);
}

OSErr psWritePairList(Handle list) {
    const int32_t size = list ? HandleSize(list) : 0;
    if (size < kPairListHeader) return paramErr;
    int16_t count = 0;
    std::memcpy(&count, *list + 2, sizeof count);
    // Checked before anything is written, so a list too short for its count leaves the output
    // untouched. Three pairs need 24 bytes after the header.
    if (count > 0 && kPairListHeader + int64_t(count) * 8 > size) return paramErr;
    psWriteString(kPsOperators, kPairOperator, kPsSpaceAfter);
    psWriteInteger(count);
    // An empty list still writes its operator and count.
    if (count < 1) return noErr;
    // The start length allows for a one-digit count; a count of 12 starts at 26.
    int32_t line = kPairListLineStart + digitsOf(uint32_t(count)) - 1;
    for (int16_t i = 0; i < count; ++i) {
        int32_t pair[2];
        std::memcpy(pair, *list + kPairListHeader + i * 8, sizeof pair);
        // The second value of a pair is written first.
        const std::string text = pairNumber(pair[1]) + " " + pairNumber(pair[0]) + " ";
        line += int32_t(text.size()) + 1;
        // The break comes before the pair that would pass the limit, so a pair is never split; a
        // length of exactly 255 still fits.
        if (line > kLongestLine) {
            psWriteText(kLineBreakText, kPsLineEndAfter);
            psWriteString(kPsLineParts, kLineContinued, kPsSpaceAfter);
            line = int32_t(text.size()) + kContinuedLineStart;
        }
        psWriteText(text, 0);
        psWriteString(kPsOperators, kPairEnd, kPsSpaceAfter);
    }
    return noErr;
}

uint8_t& pendingPsPiece() {
    static uint8_t pending = 0;
    return pending;
}

void writePendingPsPiece() {
    if (!pendingPsPiece()) return;
    psWriteString(kPsPieces, kPendingPiece, kPsLineEndAfter);
    // Cleared once written, so the piece appears once for each time the flag is set.
    pendingPsPiece() = 0;
}

// Returns the arctangent in radians, between -pi/2 and pi/2: 1.0 gives about 0.7854.
double runtimeFloat(double x) { return std::atan(x); }
