/*
 * Runs lists of conversion steps over buffers of a few pixels and compares the resulting bytes
 * with values worked out by hand or taken from the colour routines. A test builds two formats,
 * hands a filled handle and the steps to a List, calls runPictureConversionSteps, and then reads
 * the list's own model, current format and data, because the run changes them. A final conversion
 * to the target format follows the steps, so the expected bytes are those after both stages. Fuzz
 * seeds are written before the run, while the list still holds its starting state.
 */
#include "colour/pixel_conversion.h"

#include <array>
#include <cstring>
#include <vector>

#include "colour/colour_conversion.h"
#include "colour/colour_state_stack.h"
#include "colour/fuzz/pixel_format_input.h"
#include "colour/tests/colour_test_support.h"
#include "modules/hook_bus.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/object_refs.h"

namespace {

using PixelConversionTest = ColourTest;

// An identity byte table for 16-bit samples: sample >> 8 indexes it.
const std::array<uint8_t, 256>& identityTable() {
    // A function-local static keeps one address until the program ends. tabledWords stores a
    // reference to that address in formats that outlive the call.
    static const std::array<uint8_t, 256> t = [] {
        std::array<uint8_t, 256> a{};
        for (int i = 0; i < 256; ++i) a[size_t(i)] = uint8_t(i);
        return a;
    }();
    return t;
}

// Sets only the basic fields; the braces zero the rest, so a format has no extra channels, table
// or inversion until a test asks for them. Derived fields such as `channels` wait for
// preparePixelFormat.
PixelFormat format(uint32_t model, int32_t width, int32_t height, uint8_t depth) {
    PixelFormat f{};
    f.model = model;
    f.width = width;
    f.height = height;
    f.depth = depth;
    return f;
}

// Describes 16-bit samples read through the identity table: the shift of 8 makes 0x8000 look up
// entry 128 and 0xFF00 entry 255. With `mask`, one more sample follows the colours of a pixel, and
// that extra channel, number 1, is the mask.
PixelFormat tabledWords(uint32_t model, int32_t width, int32_t height, bool mask = false) {
    PixelFormat f = format(model, width, height, 16);
    f.tableKind = kByteTable;
    f.tableShift = 8;
    f.table = ObjectRefOf(identityTable().data());
    if (mask) f.extraChannels = f.maskChannel = 1, f.extraPlacement = kExtraAfterColour;
    preparePixelFormat(&f);
    return f;
}

Handle bytesHandle(const void* data, size_t size) {
    Handle h = HandleNew(int32_t(size));
    if (size) memcpy(*h, data, size);
    return h;
}

// Copies `count` values from the start of the buffer without consulting the handle's size, so the
// count must fit what the conversion left there.
template <class T>
std::vector<T> contents(Handle h, size_t count) {
    std::vector<T> v(count);
    memcpy(v.data(), *h, count * sizeof(T));
    return v;
}

// A list over `data` in `current`, wanting `target`, with the given steps.
struct List {
    PixelConversionList l;
    // Both formats are copied and prepared here, so tests may pass ones with only the basic fields
    // set. The steps must number no more than kConversionListCapacity, since each goes into its
    // slot by index.
    List(const PixelFormat& current, Handle data, const PixelFormat& target, std::vector<PixelConversionStep> steps) {
        l.model = current.model;
        l.current = current;
        preparePixelFormat(&l.current);
        l.target = target;
        preparePixelFormat(&l.target);
        l.data = data;
        l.scratch = HandleNew(0);
        l.stepCount = int16_t(steps.size());
        for (size_t i = 0; i < steps.size(); ++i) l.steps[i] = steps[i];
    }
    ~List() { disposePixelConversionList(&l); }

    // The list as the pixel_conversion_fuzz input: both formats, the table byte, the step
    // count, three steps (kind, model, depth, entries, table size in eights), the buffer.
    bool writeSeed(const std::string& name) const {
        // A model or depth is written as its position in these arrays, so their order is part of
        // the seed format: kLabModel becomes 2 and a depth of 16 becomes 1. The 12 is a depth that
        // tableStep refuses.
        static const uint32_t models[] = {kGreyModel, kRgbModel, kLabModel, kCmykModel, kHsbModel, 0};
        static const uint32_t depths[] = {8, 16, 12};
        std::vector<uint8_t> input = pixelFormatInput(l.current), target = pixelFormatInput(l.target);
        input.insert(input.end(), target.begin(), target.end());
        // The shift is applied before the OR, so the table kind sits in the low four bits and the
        // table shift above it; a shift of 8 contributes 0x80.
        input.push_back(uint8_t(l.current.tableKind | l.current.tableShift << 4));
        input.push_back(uint8_t(std::min<int16_t>(l.stepCount, 3)));
        // Three records of six bytes are written whatever the step count, so the pixel data starts
        // 18 bytes after the count byte even for a list with one step.
        for (int i = 0; i < 3; ++i) {
            const PixelConversionStep& step = l.steps[i];
            input.push_back(uint8_t(step.kind));
            input.push_back(indexIn(models, 6, step.model));
            input.push_back(indexIn(depths, 3, uint32_t(step.depth)));
            // Clearing the lowest bit keeps other counts even, which leaves 1 free to stand for
            // 256, a count too large for a byte: 5 is written as 4.
            input.push_back(step.entries == 256 ? 1 : uint8_t(step.entries & ~1));
            // Counts whole eights up to 255: 768 bytes are written as 96, 300 as 37, and a
            // four-byte factor as 0.
            input.push_back(uint8_t(std::min(step.tableBytes / 8, 255)));
            input.push_back(0);
        }
        input.insert(input.end(), *l.data, *l.data + HandleSize(l.data));
        return writeSeedIfAsked("colour/fuzz/seeds", "pixel_conversion_fuzz", name, input);
    }
};

PixelConversionStep toModel(uint32_t model) {
    PixelConversionStep s;
    s.kind = kStepToModel;
    s.model = model;
    s.colourSpace = fourCC("VOUT");
    return s;
}

// A step whose data is a copy of `bytes`, as the list's owner allocates it.
PixelConversionStep withData(int32_t kind, uint32_t model, int32_t depth, const void* bytes, int32_t size) {
    PixelConversionStep s;
    s.kind = kind;
    s.model = model;
    s.depth = depth;
    // Stays 256 whatever `size` is, so a test makes a table too short just by passing fewer bytes:
    // 256 entries of three bytes need 768, and 300 fall short.
    s.entries = 256;
    s.tableBytes = size;
    s.data = PtrNew(size);
    memcpy(s.data, bytes, size_t(size));
    return s;
}

TEST_F(PixelConversionTest, TheRunnerRunsStepsAndEndsInTheTargetFormat) {
    // A step to the model the buffer has, a kind that does not exist, then the final
    // conversion of 8-bit RGB into 16 bits.
    const uint8_t rgb[] = {10, 20, 30, 200, 100, 0};
    List list(format(kRgbModel, 2, 1, 8), bytesHandle(rgb, sizeof rgb), format(kRgbModel, 2, 1, 16),
              {toModel(kRgbModel), PixelConversionStep{}});
    list.l.steps[1].kind = 99;
    EXPECT_TRUE(list.writeSeed("rgb-to-16-bits"));
    EXPECT_EQ(runPictureConversionSteps(&list.l), 0);
    EXPECT_EQ(list.l.position, 2);
    EXPECT_EQ(list.l.model, kRgbModel);
    EXPECT_EQ(list.l.current.depth, 16);
    // Widening multiplies a byte by 257: 10 becomes 2570 and 200 becomes 51400.
    EXPECT_EQ(contents<uint16_t>(list.l.data, 6), (std::vector<uint16_t>{2570, 5140, 7710, 51400, 25700, 0}));

    EXPECT_EQ(runPictureConversionSteps(nullptr), 0);

    // A step count past the list's room runs the steps it holds and no more.
    List over(format(kRgbModel, 2, 1, 8), bytesHandle(rgb, sizeof rgb), format(kRgbModel, 2, 1, 8), {});
    over.l.stepCount = 500;
    for (PixelConversionStep& s : over.l.steps) s = toModel(kRgbModel);
    runPictureConversionSteps(&over.l);
    EXPECT_EQ(over.l.position, kConversionListCapacity);
}

TEST_F(PixelConversionTest, AModuleMayTakeTheSteps) {
    startHookBus();
    static int calls;
    // The handler is a lambda without captures, passed as a plain function, so it counts through a
    // static. The reset keeps a repeated run in the same process from starting with the old count.
    calls = 0;
    auto takeAll = [](void* block) -> int32_t {
        auto* list = static_cast<PixelConversionList*>(block);
        ++calls;
        // Moving the position to the end leaves the runner no step to offer, which is why two
        // steps lead to a single call.
        list->position = list->stepCount;
        return 0;
    };
    ASSERT_EQ(registerHookHandler(kConversionStepHook, takeAll, kHookModeInTurn, 200, nullptr), 0);
    const uint8_t grey[] = {0, 255};
    // Either step would change the model if it ran, so ending in kGreyModel shows that both were
    // skipped.
    List list(format(kGreyModel, 2, 1, 8), bytesHandle(grey, sizeof grey), format(kGreyModel, 2, 1, 16),
              {toModel(kCmykModel), toModel(kRgbModel)});
    runPictureConversionSteps(&list.l);
    stopHookBus();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(list.l.model, kGreyModel) << "the module took the steps";
    EXPECT_EQ(list.l.current.depth, 16) << "the final format conversion still runs";
    EXPECT_EQ(contents<uint16_t>(list.l.data, 2), (std::vector<uint16_t>{0, 65535}));
}

// Grey counts ink here and not light: white RGB gives 0 and black 0xFF, unless the target is
// inverted. Mid grey 0x8000 looks up 128 and becomes 255 - 128 = 0x7F, while half black in CMYK is
// ink already and stays 0x80.
TEST_F(PixelConversionTest, FastStepsToGrey) {
    struct Case {
        const char* what;
        uint32_t model;
        std::vector<uint16_t> pixel;  // samples, then the mask sample when `mask`
        bool mask, targetMask, targetInverted;
        std::vector<uint8_t> want;
    };
    // The masked-out rows use colours whose ordinary result differs: black RGB would give 0xFF but
    // gives 0, and CMYK without ink would give 0 but gives 0xFF. The mask sample 7 has a high byte
    // of 0 yet counts as shown and is stored as 0xFF, so the whole sample must be compared with
    // zero.
    const Case cases[] = {
        {"white RGB", kRgbModel, {0xFF00, 0xFF00, 0xFF00}, false, false, false, {0}},
        {"white RGB, inverted target", kRgbModel, {0xFF00, 0xFF00, 0xFF00}, false, false, true, {0xFF}},
        {"black RGB", kRgbModel, {0, 0, 0}, false, false, false, {0xFF}},
        {"RGB mid grey", kRgbModel, {0x8000, 0x8000, 0x8000}, false, false, false, {0x7F}},
        {"RGB masked out", kRgbModel, {0, 0, 0, 0}, true, true, false, {0, 0}},
        {"RGB shown, mask kept", kRgbModel, {0, 0, 0, 7}, true, true, false, {0xFF, 0xFF}},
        {"RGB shown, mask dropped", kRgbModel, {0, 0, 0, 7}, true, false, false, {0xFF}},
        {"no ink", kCmykModel, {0, 0, 0, 0}, false, false, false, {0}},
        {"full black", kCmykModel, {0, 0, 0, 0xFF00}, false, false, false, {0xFF}},
        {"half black", kCmykModel, {0, 0, 0, 0x8000}, false, false, false, {0x80}},
        {"CMYK masked out", kCmykModel, {0, 0, 0, 0, 0}, true, true, false, {0xFF, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PixelFormat target = format(kGreyModel, 1, 1, 8);
        target.inverted = c.targetInverted;
        if (c.targetMask) target.extraChannels = target.maskChannel = 1, target.extraPlacement = kExtraAfterColour;
        List list(tabledWords(c.model, 1, 1, c.mask), bytesHandle(c.pixel.data(), c.pixel.size() * 2), target,
                  {toModel(kGreyModel)});
        runPictureConversionSteps(&list.l);
        EXPECT_EQ(list.l.model, kGreyModel);
        EXPECT_EQ(list.l.colourSpace, fourCC("VOUT"));
        EXPECT_EQ(list.l.current.depth, 8);
        EXPECT_EQ(list.l.current.extraChannels, c.targetMask ? 1 : 0);
        EXPECT_EQ(contents<uint8_t>(list.l.data, c.want.size()), c.want);
    }
}

TEST_F(PixelConversionTest, FastStepToDisplayRgb) {
    // Two pixels: no ink, and half cyan with half black; then a masked-out pixel.
    const uint16_t cmyk[] = {0, 0, 0, 0, 0x8000, 0, 0, 0x8000};
    PixelFormat target = format(kRgbModel, 2, 1, 8);
    target.leadBytes = 1;
    List list(tabledWords(kCmykModel, 2, 1), bytesHandle(cmyk, sizeof cmyk), target, {toModel(kRgbModel)});
    runPictureConversionSteps(&list.l);
    EXPECT_EQ(list.l.model, kRgbModel);
    EXPECT_EQ(list.l.current.bytesPerPixel, 4);
    // k' = 256 - 128 = 128: (255 - 128) x 128 >> 8 = 63, 255 x 128 >> 8 = 127.
    EXPECT_EQ(contents<uint8_t>(list.l.data, 8), (std::vector<uint8_t>{0, 255, 255, 255, 0, 63, 127, 127}));

    const uint16_t masked[] = {0x8000, 0, 0, 0, 0, 0x8000, 0, 0, 0, 1};
    List withMask(tabledWords(kCmykModel, 2, 1, true), bytesHandle(masked, sizeof masked), target,
                  {toModel(kRgbModel)});
    runPictureConversionSteps(&withMask.l);
    // The first pixel's mask is 0, so it comes out white despite its half cyan. The second is
    // shown: half magenta without black gives (255 - 128) x 256 >> 8 = 127 for green.
    EXPECT_EQ(contents<uint8_t>(withMask.l.data, 8), (std::vector<uint8_t>{0, 255, 255, 255, 255, 127, 255, 255}));
}

TEST_F(PixelConversionTest, FastStepToCmykStoresInverted) {
    const uint8_t* G = toneTable();
    ASSERT_NE(G, nullptr);
    // Inverted storage writes 255 for no ink and 0 for full ink, so white is 255 four times and
    // red is 255, 0, 0, 255. Black puts half ink in the three colours, stored as 127, and takes
    // its fourth byte from entry 255 of the tone table.
    const std::vector<uint8_t> want = {255, 255, 255, 255, 127, 127, 127, G[255], 255, 0, 0, 255};
    PixelFormat target = format(kCmykModel, 3, 1, 8);
    target.inverted = 1;
    // Plain bytes, through the scratch buffer.
    const uint8_t rgb[] = {255, 255, 255, 0, 0, 0, 255, 0, 0};
    // Three bytes per source pixel become four, so writing in place would overrun samples not yet
    // read.
    List bytes(format(kRgbModel, 3, 1, 8), bytesHandle(rgb, sizeof rgb), target, {toModel(kCmykModel)});
    runPictureConversionSteps(&bytes.l);
    EXPECT_EQ(bytes.l.model, kCmykModel);
    EXPECT_EQ(bytes.l.current.inverted, 1);
    EXPECT_EQ(contents<uint8_t>(bytes.l.data, 12), want);
    // 16-bit samples through a byte table, in place.
    const uint16_t words[] = {0xFF00, 0xFF00, 0xFF00, 0, 0, 0, 0xFF00, 0, 0};
    // Six bytes per source pixel become four, so the output does not overtake the input. The
    // words' high bytes equal the bytes used above, hence the same result.
    List tabled(tabledWords(kRgbModel, 3, 1), bytesHandle(words, sizeof words), target, {toModel(kCmykModel)});
    runPictureConversionSteps(&tabled.l);
    EXPECT_EQ(contents<uint8_t>(tabled.l.data, 12), want);
}

TEST_F(PixelConversionTest, FastStepFromLabToRgb) {
    const uint16_t lab[] = {0x8000, 0x8000, 0x8000, 0xFF00, 0x8000, 0x8000};
    List list(tabledWords(kLabModel, 2, 1), bytesHandle(lab, sizeof lab), format(kRgbModel, 2, 1, 16),
              {toModel(kRgbModel)});
    runPictureConversionSteps(&list.l);
    EXPECT_EQ(list.l.model, kRgbModel);
    // The samples have been through the table by now; a format that still named it would have them
    // looked up a second time.
    EXPECT_EQ(list.l.current.tableKind, kNoTable);
    std::vector<uint16_t> want;
    for (int i = 0; i < 2; ++i) {
        // The looked-up bytes are widened by channel: L by 257 to fill the range, so 255 becomes
        // 65535, and a and b by 256, so that the centre 128 becomes 32768 and not 32896.
        const uint16_t l[3] = {uint16_t((lab[3 * i] >> 8) * 257), uint16_t((lab[3 * i + 1] >> 8) * 256),
                               uint16_t((lab[3 * i + 2] >> 8) * 256)};
        uint16_t xyz[3], rgb[3];
        labToXyz(l, xyz);
        xyzToRgb(xyz, rgb);
        want.insert(want.end(), rgb, rgb + 3);
    }
    EXPECT_EQ(contents<uint16_t>(list.l.data, 6), want);
}

TEST_F(PixelConversionTest, TheGeneralRoadConvertsValueByValueAndCarriesExtraSamples) {
    const std::vector<uint16_t> colours = {65535, 0, 0, 1000, 40000, 20000};
    std::vector<uint16_t> cmyk(8);
    // The expected colours come from the value-by-value routine, both pixels in one call, so the
    // test pins where samples land and not the colour arithmetic.
    convertColourValue(kRgbModel, colours.data(), kCmykModel, cmyk.data(), 2);
    struct Case {
        uint8_t placement;
        std::vector<uint16_t> pixels, want;
    };
    const uint16_t m0 = 111, m1 = 222;
    // No mask channel is named, so the extra samples cannot affect the colours. The fourth colour
    // moves them along: when they follow the colour, m0 goes from index 3 to 4 and m1 from 7 to 9.
    const Case cases[] = {
        {kExtraBeforeColour,
         {m0, colours[0], colours[1], colours[2], m1, colours[3], colours[4], colours[5]},
         {m0, cmyk[0], cmyk[1], cmyk[2], cmyk[3], m1, cmyk[4], cmyk[5], cmyk[6], cmyk[7]}},
        {kExtraAfterColour,
         {colours[0], colours[1], colours[2], m0, colours[3], colours[4], colours[5], m1},
         {cmyk[0], cmyk[1], cmyk[2], cmyk[3], m0, cmyk[4], cmyk[5], cmyk[6], cmyk[7], m1}},
        {kExtraSeparateBlock,
         {colours[0], colours[1], colours[2], colours[3], colours[4], colours[5], m0, m1},
         {cmyk[0], cmyk[1], cmyk[2], cmyk[3], cmyk[4], cmyk[5], cmyk[6], cmyk[7], m0, m1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.placement));
        PixelFormat current = format(kRgbModel, 2, 1, 16);
        current.extraChannels = 1;
        current.extraPlacement = c.placement;
        PixelFormat target = format(kCmykModel, 2, 1, 16);
        target.extraChannels = 1;
        target.extraPlacement = c.placement;
        List list(current, bytesHandle(c.pixels.data(), c.pixels.size() * 2), target, {toModel(kCmykModel)});
        EXPECT_TRUE(list.writeSeed("rgb-to-cmyk-extra-" + std::to_string(c.placement)));
        runPictureConversionSteps(&list.l);
        EXPECT_EQ(list.l.model, kCmykModel);
        EXPECT_EQ(list.l.current.channels, 4);
        EXPECT_EQ(contents<uint16_t>(list.l.data, c.want.size()), c.want);
    }

    // Without extra channels in the target, the extra samples are left behind.
    PixelFormat current = format(kRgbModel, 2, 1, 16);
    current.extraChannels = 1;
    current.extraPlacement = kExtraAfterColour;
    // Entry 1 is the layout with extras after the colour, eight 16-bit samples in 16 bytes. The
    // pixels must close up over the dropped samples.
    List dropped(current, bytesHandle(cases[1].pixels.data(), 16), format(kCmykModel, 2, 1, 16),
                 {toModel(kCmykModel)});
    runPictureConversionSteps(&dropped.l);
    EXPECT_EQ(contents<uint16_t>(dropped.l.data, 8), cmyk);
}

TEST_F(PixelConversionTest, ATableStepExpandsGreyThroughItsEntries) {
    std::vector<uint8_t> table(256 * 3);
    // A grey value owns three consecutive bytes, the third left at the vector's initial zero. Grey
    // 7 reads bytes 21 to 23 and becomes 7, 248, 0.
    for (int i = 0; i < 256; ++i) table[size_t(3 * i)] = uint8_t(i), table[size_t(3 * i + 1)] = uint8_t(255 - i);
    const uint8_t grey[] = {0, 7, 255};
    List list(format(kGreyModel, 3, 1, 8), bytesHandle(grey, sizeof grey), format(kRgbModel, 3, 1, 8),
              {withData(kStepTable, kRgbModel, 8, table.data(), int32_t(table.size()))});
    EXPECT_TRUE(list.writeSeed("grey-through-table"));
    runPictureConversionSteps(&list.l);
    EXPECT_EQ(list.l.model, kRgbModel);
    EXPECT_EQ(contents<uint8_t>(list.l.data, 9), (std::vector<uint8_t>{0, 255, 0, 7, 248, 0, 255, 0, 0}));

    // A table too small for every grey byte, and a depth the step cannot take, are
    // refused and the runner moves on.
    List small(format(kGreyModel, 3, 1, 8), bytesHandle(grey, sizeof grey), format(kGreyModel, 3, 1, 8),
               {withData(kStepTable, kRgbModel, 8, table.data(), 300)});
    EXPECT_EQ(tableStep(&small.l), paramErr);
    List odd(format(kGreyModel, 3, 1, 8), bytesHandle(grey, sizeof grey), format(kGreyModel, 3, 1, 8),
             {withData(kStepTable, kRgbModel, 12, table.data(), int32_t(table.size()))});
    EXPECT_EQ(tableStep(&odd.l), -108);
    // The refused call left the list usable, so it can go through the runner too. The refusal is
    // then a skipped step, and with matching source and target formats the bytes stay as they
    // were.
    runPictureConversionSteps(&odd.l);
    EXPECT_EQ(odd.l.model, kGreyModel);
    EXPECT_EQ(contents<uint8_t>(odd.l.data, 3), (std::vector<uint8_t>{0, 7, 255}));
}

TEST_F(PixelConversionTest, ANestedConversionRunsUnderItsOwnColourState) {
    startHookBus();
    static std::vector<int32_t> seen;
    seen.clear();
    auto watch = [](void* block) -> int32_t {
        // The handler reaches these fields through a cast, so their order and sizes must match
        // what the hook passes; `reserved` keeps the later ones in place.
        struct Block {
            uint32_t reserved[2];
            int32_t answer, op;
            ColourStateRecord* record;
        };
        auto* b = static_cast<Block*>(block);
        int32_t head[3];
        memcpy(head, b->record->head, sizeof head);
        // A push is logged as the third word of the record's head and another operation as its
        // negated code, so one vector shows the order and the balance of the calls.
        seen.push_back(b->op == kColourStatePush ? head[2] : -b->op);
        return 0;
    };
    ASSERT_EQ(registerHookHandler(kColourStateHook, watch, kHookModeInTurn, 200, nullptr), 0);
    // RGB white and black through a grey table: the buffer is made grey first.
    std::vector<uint8_t> table(256);
    for (int i = 0; i < 256; ++i) table[size_t(i)] = uint8_t(255 - i);
    const uint8_t rgb[] = {255, 255, 255, 0, 0, 0};
    List list(format(kRgbModel, 2, 1, 8), bytesHandle(rgb, sizeof rgb), format(kGreyModel, 2, 1, 8),
              {withData(kStepTable, kGreyModel, 8, table.data(), int32_t(table.size()))});
    runPictureConversionSteps(&list.l);
    stopHookBus();
    EXPECT_EQ(seen, (std::vector<int32_t>{302, -kColourStatePop}));
    EXPECT_EQ(list.l.model, kGreyModel);
    ColourStateRecord top;
    EXPECT_EQ(colourStateStack(kColourStateTop, &top), 0) << "the state is popped again";
    uint16_t white[3] = {65535, 65535, 65535}, black[3] = {0, 0, 0}, g[2];
    convertColourValue(kRgbModel, white, kGreyModel, &g[0], 1);
    convertColourValue(kRgbModel, black, kGreyModel, &g[1], 1);
    EXPECT_EQ(contents<uint8_t>(list.l.data, 2), (std::vector<uint8_t>{uint8_t(255 - (g[0] >> 8)), uint8_t(255 - (g[1] >> 8))}));
}

TEST_F(PixelConversionTest, CurvesNegativeAndMaskScaling) {
    // Curves: channel j adds j + 1 at 8 bits; at 16 bits the high byte picks the entry.
    std::vector<uint8_t> curves(3 * 256);
    // Curves lie one channel after another, 256 entries each. The sample 10 of channel 1 reads
    // entry 256 + 10 and gives 12, and 254 + 3 in channel 2 is held at 255.
    for (int j = 0; j < 3; ++j)
        for (int v = 0; v < 256; ++v) curves[size_t(j * 256 + v)] = uint8_t(std::min(255, v + j + 1));
    const uint8_t rgb[] = {0, 10, 254};
    List eight(format(kRgbModel, 1, 1, 8), bytesHandle(rgb, sizeof rgb), format(kRgbModel, 1, 1, 8),
               {withData(kStepCurves, kRgbModel, 8, curves.data(), int32_t(curves.size()))});
    runPictureConversionSteps(&eight.l);
    EXPECT_EQ(contents<uint8_t>(eight.l.data, 3), (std::vector<uint8_t>{1, 12, 255}));
    std::vector<uint16_t> wordCurves(3 * 256);
    // The low byte of an entry is its channel number, so a result tells which curve it came from:
    // 0x1234 takes entry 0x12 of curve 0 and gives 0x1200, while 0xFFFF in channel 1 gives 0xFF01.
    for (int j = 0; j < 3; ++j)
        for (int v = 0; v < 256; ++v) wordCurves[size_t(j * 256 + v)] = uint16_t(v * 256 + j);
    const uint16_t words[] = {0x1234, 0xFFFF, 0};
    List sixteen(format(kRgbModel, 1, 1, 16), bytesHandle(words, sizeof words), format(kRgbModel, 1, 1, 16),
                 {withData(kStepCurves, kRgbModel, 16, wordCurves.data(), int32_t(wordCurves.size() * 2))});
    runPictureConversionSteps(&sixteen.l);
    EXPECT_EQ(contents<uint16_t>(sixteen.l.data, 3), (std::vector<uint16_t>{0x1200, 0xFF01, 2}));

    // Negative: CMYK becomes RGB first and stays RGB.
    const uint8_t cmyk[] = {0, 0, 0, 0};
    PixelConversionStep negative;
    negative.kind = kStepNegative;
    List neg(format(kCmykModel, 1, 1, 8), bytesHandle(cmyk, sizeof cmyk), format(kRgbModel, 1, 1, 8), {negative});
    EXPECT_TRUE(neg.writeSeed("cmyk-negative"));
    runPictureConversionSteps(&neg.l);
    EXPECT_EQ(neg.l.model, kRgbModel);
    uint16_t none[4] = {0, 0, 0, 0}, white[3];
    convertColourValue(kCmykModel, none, kRgbModel, white, 1);
    EXPECT_EQ(contents<uint8_t>(neg.l.data, 3),
              (std::vector<uint8_t>{uint8_t(~(white[0] >> 8)), uint8_t(~(white[1] >> 8)), uint8_t(~(white[2] >> 8))}));

    // Mask scaling: one factor halves the first extra sample; per-pixel factors scale by
    // factor / 255.
    PixelFormat masked = format(kGreyModel, 2, 1, 8);
    masked.extraChannels = 1;
    masked.extraPlacement = kExtraAfterColour;
    const uint8_t pixels[] = {9, 200, 9, 101};
    const float half = 0.5f;
    // The grey samples of 9 stay as they are; 200 becomes 100, and 101 x 0.5 = 50.5 is stored as
    // 50.
    List one(masked, bytesHandle(pixels, sizeof pixels), masked,
             {withData(kStepScaleMask, 0, 0, &half, sizeof half)});
    runPictureConversionSteps(&one.l);
    EXPECT_EQ(contents<uint8_t>(one.l.data, 4), (std::vector<uint8_t>{9, 100, 9, 50}));
    const uint8_t factors[] = {255, 0};
    List each(masked, bytesHandle(pixels, sizeof pixels), masked,
              {withData(kStepScaleMaskPerPixel, 0, 0, factors, sizeof factors)});
    runPictureConversionSteps(&each.l);
    EXPECT_EQ(contents<uint8_t>(each.l.data, 4), (std::vector<uint8_t>{9, 200, 9, 0}));
    // Fewer factors than pixels: the step leaves the mask alone.
    List short_(masked, bytesHandle(pixels, sizeof pixels), masked,
                {withData(kStepScaleMaskPerPixel, 0, 0, factors, 1)});
    runPictureConversionSteps(&short_.l);
    EXPECT_EQ(contents<uint8_t>(short_.l.data, 4), (std::vector<uint8_t>{9, 200, 9, 101}));
}

TEST_F(PixelConversionTest, AFailedFinalConversionLeavesTheBufferInItsFormat) {
    const uint8_t rgb[] = {1, 2, 3};
    // Six bytes for each of 2^20 x 2^12 pixels come to 6 x 2^32 bytes, more than a 32-bit size can
    // hold.
    PixelFormat huge = format(kRgbModel, 1 << 20, 1 << 12, 16);
    List list(format(kRgbModel, 1, 1, 8), bytesHandle(rgb, sizeof rgb), huge, {});
    runPictureConversionSteps(&list.l);
    // The current format must go on describing the bytes in the handle; at 16 bits, a reader would
    // expect six bytes where there are three.
    EXPECT_EQ(list.l.current.depth, 8);
    EXPECT_EQ(contents<uint8_t>(list.l.data, 3), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
