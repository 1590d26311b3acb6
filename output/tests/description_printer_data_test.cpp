/*
 * Builds printer data stores from printer descriptions and checks their records field by field. In
 * the PPD tests the text is compiled, written as a description file, read back and then given to
 * buildPrinterDataStore, so an error in any of these steps shows up in the records; other tests
 * fill descriptions directly. Records refer to each other by 16-bit ids, where 0 ends a chain, and
 * the checks follow next or previous to that 0. The last test builds a second store from the same
 * PPD through the printer list's reader and compares both.
 */
#include "output/ppd/description_printer_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <string>
#include <vector>

#include "output/ppd/ppd_compiler.h"
#include "output/ppd/ppd_reader.h"
#include "output/printer_data.h"
#include "output/ps_stream.h"
#include "output/tests/printer_data_text.h"
#include "output/tests/ppd_fixture.h"
#include "toolbox/block_store.h"
#include "toolbox/memory.h"

namespace {

// Turns a whole number into a 16.16 fixed-point value: 612 becomes 612 * 65536 = 0x02640000. The
// argument has to fit in 16 signed bits for the product to fit.
constexpr Fixed fx(int v) { return Fixed(v * 65536); }

// A PPD with every kind of record the printer data holds: page sizes sharing a
// translation (larger, smaller and equal areas, codes that differ or agree), a page size
// without a region code, separations that share a set, one without a resolution, one
// without a line screen, a spot colour and a cyan that takes an earlier cyan's slot.
const char* const kDataPpd =
    "*PPD-Adobe: \"4.3\"\n"
    "*FormatVersion: \"4.3\"\n"
    "*FileVersion: \"1.0\"\n"
    "*PCFileName: \"PDTEST.PPD\"\n"
    "*ModelName: \"Data Test 1200\"\n"
    "*NickName: \"Data Test\"\n"
    "*ColorDevice: True\n"
    "*DefaultColorSpace: RGB\n"
    "*Extensions: DPS\n"
    "*LanguageLevel: \"2\"\n"
    "*DefaultResolution: 600x1200dpi\n"
    "*Resolution 300dpi: \"300 res\"\n"
    "*Resolution 600x1200dpi: \"1200 res\"\n"
    "*DefaultBlackSubstitution: 3\n"
    "*BlackSubstitution 3/Three: \"3 setblack\"\n"
    "*DefaultScreenProc: Dot\n"
    "*ScreenProc Line: \"{line}\"\n"
    "*ScreenProc Dot: \"{dot}\"\n"
    "*ColorSepScreenAngle ProcessCyan.85lpi.1200dpi/85 lpi: \"15\"\n"
    "*ColorSepScreenFreq ProcessCyan.85lpi.1200dpi/85 lpi: \"85\"\n"
    "*ColorSepScreenProc ProcessCyan.85lpi.1200dpi: \"{cyan}\"\n"
    "*ColorSepScreenAngle ProcessBlack.85lpi.1200dpi/85 lpi: \"45\"\n"
    "*ColorSepScreenFreq ProcessBlack.85lpi.1200dpi/85 lpi: \"85.5\"\n"
    "*ColorSepScreenAngle ProcessMagenta.85lpi/85 lpi: \"75\"\n"
    "*ColorSepScreenFreq ProcessMagenta.85lpi/85 lpi: \"85\"\n"
    "*ColorSepScreenAngle CustomColor.85lpi.1200dpi/85 lpi: \"30\"\n"
    "*ColorSepScreenAngle ProcessCyan.85.0lpi.1200dpi/85 lpi: \"20\"\n"
    "*ColorSepScreenFreq ProcessCyan.85.0lpi.1200dpi/85 lpi: \"86\"\n"
    "*ColorSepScreenAngle ProcessYellow.60lpi.600dpi/60 lpi: \"0\"\n"
    "*ColorSepScreenFreq ProcessYellow.60lpi.600dpi/60 lpi: \"60\"\n"
    "*ColorSepScreenProc ProcessYellow.60lpi.600dpi: \"{yellow}\"\n"
    "*ColorSepScreenAngle ProcessBlack/none: \"45\"\n"
    "*DefaultPageSize: Letter\n"
    "*PageSize Letter/US Letter: \"ps-letter\"\n"
    "*PageRegion Letter/US Letter: \"pr-letter\"\n"
    "*ImageableArea Letter/US Letter: \"18 36 594 756\"\n"
    "*PaperDimension Letter/US Letter: \"612 792\"\n"
    "*PageSize Letter.Big/US Letter: \"big\"\n"
    "*PageRegion Letter.Big/US Letter: \"big\"\n"
    "*ImageableArea Letter.Big/US Letter: \"0 0 612 792\"\n"
    "*PaperDimension Letter.Big/US Letter: \"612 792\"\n"
    "*PageSize LetterSmall/US Letter: \"small\"\n"
    "*PageRegion LetterSmall/US Letter: \"small-r\"\n"
    "*ImageableArea LetterSmall/US Letter: \"100 100 200 200\"\n"
    "*PaperDimension LetterSmall/US Letter: \"612 792\"\n"
    "*PageSize A4: \"a4code\"\n"
    "*PageRegion A4: \"a4code\"\n"
    "*ImageableArea A4: \"12.5 12.5 582.5 829.5\"\n"
    "*PaperDimension A4: \"595 842\"\n"
    "*PageSize A4Same/A4: \"same\"\n"
    "*PageRegion A4Same/A4: \"same-r\"\n"
    "*ImageableArea A4Same/A4: \"12 12 582 829\"\n"
    "*PaperDimension A4Same/A4: \"595 842\"\n"
    "*PageSize A4Wide/A4: \"wide-ps\"\n"
    "*PageRegion A4Wide/A4: \"wide-pr\"\n"
    "*ImageableArea A4Wide/A4: \"0 0 595 842\"\n"
    "*PaperDimension A4Wide/A4: \"595 842\"\n"
    "*PageSize A5/A5: \"a5 only\"\n"
    "*ImageableArea A5/A5: \"0 0 420 595\"\n"
    "*MaxMediaWidth: \"864\"\n"
    "*MaxMediaHeight: \"1296.6\"\n"
    "*CustomPageSize True: \"custom code\"\n"
    "*ParamCustomPageSize Width: 2 points 36 864\n"
    "*ParamCustomPageSize Height: 1 points 36 1296\n"
    "*ParamCustomPageSize WidthOffset: 3 points 0 10\n"
    "*ParamCustomPageSize HeightOffset: 4 points 0 20\n"
    "*ParamCustomPageSize Orientation: 5 int 0 3\n"
    "*End\n";


// The ink names of record D's list, in order.
std::vector<std::string> inkNames(Handle store) {
    std::vector<std::string> names;
    PrinterRecordD d;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d)) return names;
    InkNameRecord entry;
    // The limit of 100 names ends the walk if the chain links back into itself, so the caller sees
    // a wrong list and the test run does not hang. An id that cannot be read also ends the list
    // early.
    for (uint16_t id = d.firstInkName; id && names.size() < 100; id = entry.next) {
        if (!readPrinterRecord(store, id, &entry)) break;
        names.push_back(storeText(store, entry.nameText));
    }
    return names;
}

class DescriptionPrinterDataTest : public PpdFixture {
protected:
    void TearDown() override {
        // The store belongs to the fixture and is released before the base class tears down. It is
        // still null here in tests that keep their stores in local variables.
        BlockStoreDispose(store);
        PpdFixture::TearDown();
    }
    // Compiles the PPD, writes its description file and reads it back, as the description
    // folder and the table do.
    PrinterDescription compiled(const std::string& ppd) {
        PrinterDescription d;
        // EXPECT is used throughout this helper because the ASSERT macros return without a value
        // and so do not compile in a function that returns a description.
        EXPECT_EQ(newPrinterDescription(&d), 0);
        EXPECT_TRUE(compilePpdFile(&d, open(ppd)));
        const int16_t out = create("data.desc");
        EXPECT_EQ(writeDescriptionFile(&d, out), 0);
        // The output is closed before readFile opens the same file by path, so that the complete
        // contents are there to read.
        close(out);
        // Reading into a second description means that a value lost in the file is missing from
        // the result; the compiled description cannot supply it.
        PrinterDescription back;
        const int16_t in = open(readFile("data.desc"), "read.desc");
        EXPECT_EQ(readDescriptionFile(&back, in), 0);
        return back;
    }
    std::string readFile(const std::string& name) {
        std::ifstream file(folder.pathOf(name), std::ios::binary);
        // Takes the bytes unchanged up to the end of the file. A file that could not be opened
        // gives an empty string.
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    Handle store = nullptr;
};

TEST_F(DescriptionPrinterDataTest, EveryRecordReadsBackWithThePpdValues) {
    PrinterDescription d = compiled(kDataPpd);
    store = buildPrinterDataStore(&d);
    ASSERT_NE(store, nullptr);
    EXPECT_TRUE(BlockStoreValid(store));
    EXPECT_EQ(BlockStoreType(store), kPrinterDataType);

    PrinterRecordA a;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a));
    EXPECT_EQ(a.colourKind, 2) << "a colour RGB printer";
    // The number comes from *DefaultBlackSubstitution; a description without such a default gives
    // 1, as the later tests show.
    EXPECT_EQ(a.defaultOption, 3);
    // Of the two numbers in 600x1200dpi the larger is kept.
    EXPECT_EQ(a.defaultResolution, 1200);
    EXPECT_EQ(a.languageFlags, 1);
    EXPECT_EQ(a.moreFlags, 0);
    // The PPD gives both a model name and a nickname, and the model name wins.
    EXPECT_EQ(storeText(store, a.displayNameText), "Data Test 1200");

    PrinterRecordB b;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b));
    EXPECT_EQ(b.maxMediaWidth, 864);
    // 1296.6 points is rounded to the nearest whole point, not cut off to 1296.
    EXPECT_EQ(b.maxMediaHeight, 1297);
    EXPECT_EQ(b.customPageSize, 1);
    EXPECT_EQ(storeText(store, b.customCodeText), "custom code");
    const struct {
        Fixed minimum, maximum;
        // The first number of the *ParamCustomPageSize line. The records hold the parameters in
        // the sequence width, height, width offset, height offset, orientation, whatever their
        // order value: width comes first here with order 2. Orientation is given as an int but its
        // limits are held as 16.16 values too.
        uint8_t order;
    } parameters[] = {{fx(36), fx(864), 2}, {fx(36), fx(1296), 1}, {0, fx(10), 3}, {0, fx(20), 4}, {0, fx(3), 5}};
    for (int n = 0; n < kCustomPageParameters; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(b.parameters[n].minimum, parameters[n].minimum);
        EXPECT_EQ(b.parameters[n].maximum, parameters[n].maximum);
        EXPECT_EQ(b.parameters[n].order, parameters[n].order);
    }

    // Two labels: the larger US Letter replaces the first and drops its size code, the
    // smaller one is dropped; the wider A4 replaces the first and gains a size code, the
    // A4 of equal area is dropped; A5 has no region code.
    ASSERT_EQ(b.pageSizeCount, 2);
    struct Page {
        const char *label, *region, *size;
        int16_t left, top, right, bottom, width, height;
        uint8_t suffix;
    };
    // The imageable area decides between sizes with one label. US Letter: 576 x 720 = 414720 loses
    // to 612 x 792 = 484704, and 100 x 100 is dropped. A4: 570 x 817 = 465690 occurs twice, so the
    // second is dropped, then 595 x 842 = 500990 wins. A size code is stored only when it differs
    // from the region code: "big" equals "big" and gives none, "wide-ps" differs from "wide-pr"
    // and stays. The suffix is 1 for the winner Letter.Big and 0 for A4Wide.
    const Page pages[] = {
        {"US Letter", "big", "<none>", 0, 0, 612, 792, 612, 792, 1},
        {"A4", "wide-pr", "wide-ps", 0, 0, 595, 842, 595, 842, 0},
    };
    uint16_t id = b.firstPageSize;
    for (const Page& want : pages) {
        SCOPED_TRACE(want.label);
        PageSizeRecord r;
        ASSERT_TRUE(readPrinterRecord(store, id, &r));
        EXPECT_EQ(storeText(store, r.labelText), want.label);
        EXPECT_EQ(storeText(store, r.regionCodeText), want.region);
        EXPECT_EQ(storeText(store, r.sizeCodeText), want.size);
        EXPECT_EQ(r.left, want.left);
        EXPECT_EQ(r.top, want.top);
        EXPECT_EQ(r.right, want.right);
        EXPECT_EQ(r.bottom, want.bottom);
        EXPECT_EQ(r.imageableWidth, want.width);
        EXPECT_EQ(r.imageableHeight, want.height);
        EXPECT_EQ(r.suffixFlag, want.suffix);
        EXPECT_EQ(r.reserved1[0], 0);
        EXPECT_EQ(r.reserved1[1], 0);
        id = r.next;
    }
    // After the two expected pages the link must be 0, which shows that no third record hangs on
    // the chain.
    EXPECT_EQ(id, 0);
    // The index in a chain selector counts from 0: 1 finds the second page, and 2 is past the end
    // and gives id 0.
    EXPECT_NE(printerRecordId(store, printerSelector(kPrinterPageSizeChain, 1)), 0);
    EXPECT_EQ(printerRecordId(store, printerSelector(kPrinterPageSizeChain, 2)), 0);

    // Record C and its chain stay empty.
    PrinterRecordC c;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordC), &c));
    EXPECT_EQ(c.lastOption, 0);

    PrinterRecordD rd;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &rd));
    // The record holds the procedure's text, not the name Dot that *DefaultScreenProc gives.
    EXPECT_EQ(storeText(store, rd.defaultScreenText), "{dot}");
    // The magenta without a resolution joined the 1200 dpi set; the black without a line
    // screen gave a set that is not stored, and its name is not in the list.
    EXPECT_EQ(inkNames(store), (std::vector<std::string>{"ProcessCyan.85lpi.1200dpi", "ProcessBlack.85lpi.1200dpi",
                                                         "ProcessMagenta.85lpi", "ProcessCyan.85.0lpi.1200dpi",
                                                         "ProcessYellow.60lpi.600dpi"}));
    struct Ink {
        Fixed frequency, angle;
        const char* procedure;
        // Position in the ink name list above, counted from 1: ProcessBlack.85lpi.1200dpi is the
        // second name, so its ink carries 2.
        uint16_t name;
        // 0 is cyan, 1 magenta, 2 yellow and 3 black. An ink whose place was taken by a later one
        // of the same colour stays in the chain with -1, as the 85 lpi cyan at 15 degrees does
        // once the one at 20 degrees arrives.
        int16_t kind;
    };
    struct Set {
        int16_t dots, lines;
        std::vector<Ink> inksLastFirst;
    };
    // Sets are listed as the chain yields them, latest first, so the 600 dpi set from the end of
    // the PPD leads. The keyword's 85.0lpi is the same line screen as 85lpi, which is why both
    // cyans are in one set although their own frequencies are 86 and 85. The CustomColor line adds
    // no ink.
    const Set sets[] = {
        {600, 60, {{fx(60), 0, "{yellow}", 5, 2}}},
        {1200,
         85,
         {{fx(86), fx(20), "<none>", 4, 0},
          {fx(85), fx(75), "<none>", 3, 1},
          {Fixed(85.5 * 65536), fx(45), "<none>", 2, 3},
          {fx(85), fx(15), "{cyan}", 1, -1}}},
    };
    // The screen procedures come last, as screen options a job can be set to by name.
    uint16_t screenId = rd.lastScreen;
    // The chain runs backwards through previous, so Dot comes before Line although the PPD states
    // Line first. In the stored code, currentscreen pushes frequency, angle and procedure; pop
    // removes the old procedure, and setscreen takes the new one with the frequency and angle left
    // on the stack.
    for (const auto& [label, code] : {std::pair{"Dot", "currentscreen pop {dot} setscreen"}, std::pair{"Line", "currentscreen pop {line} setscreen"}}) {
        SCOPED_TRACE(label);
        ScreenChainRecord s;
        ASSERT_TRUE(readPrinterRecord(store, screenId, &s));
        EXPECT_EQ(s.kind, kScreenOptionRecord);
        EXPECT_EQ(storeText(store, s.labelText), label);
        // In a screen option record link is the id of a text; in a screen set record it is the id
        // of the set's last ink. The kind has to be checked before link is followed.
        EXPECT_EQ(storeText(store, s.link), code);
        screenId = s.previous;
    }
    // The names the halftoning choice lists; a job set to one writes its code.
    Handle names = collectOptionNames(store);
    ASSERT_NE(names, nullptr);
    // The block starts with a two-byte count, low byte first, followed by zero-terminated names: 2
    // + 4 + 5 = 11 bytes. The length is passed because the text contains zero bytes, and the
    // literal is split so that the D of Dot is not read as another hex digit of the escape.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(*names), size_t(HandleSize(names))), std::string("\x02\x00" "Dot\0Line\0", 11));
    HandleDispose(names);
    PsStream stream;
    // findOptionByName does more than search: on a match it writes the option's code to the
    // current stream. The stream therefore has to be in place, and the error word cleared, before
    // the calls.
    setCurrentPsStream(&stream);
    outputErrorWord() = 0;
    EXPECT_EQ(findOptionByName(store, "Line"), 0);
    // Names are matched with regard to case. The failed search writes nothing, as the single line
    // in the stream shows below.
    EXPECT_EQ(findOptionByName(store, "line"), -1);
    // The stream is a local object, so the global pointer to it is cleared before it goes out of
    // scope.
    setCurrentPsStream(nullptr);
    EXPECT_EQ(stream.bytes, "\ncurrentscreen pop {line} setscreen\n");
    for (const Set& want : sets) {
        SCOPED_TRACE(want.dots);
        ScreenChainRecord s;
        ASSERT_TRUE(readPrinterRecord(store, screenId, &s));
        EXPECT_EQ(s.kind, kScreenSetRecord);
        EXPECT_EQ(s.dotsPerInch, want.dots);
        EXPECT_EQ(s.linesPerInch, want.lines);
        EXPECT_EQ(s.labelText, 0);
        uint16_t inkId = s.link;
        for (const Ink& ink : want.inksLastFirst) {
            InkScreenRecord r;
            ASSERT_TRUE(readPrinterRecord(store, inkId, &r));
            EXPECT_EQ(r.frequency, ink.frequency);
            EXPECT_EQ(r.angle, ink.angle);
            EXPECT_EQ(storeText(store, r.spotFunctionText), ink.procedure);
            EXPECT_EQ(r.inkName, ink.name);
            EXPECT_EQ(r.inkKind, ink.kind);
            inkId = r.previous;
        }
        // Reaching 0 exactly after the expected inks shows that the set holds no further one, such
        // as the spot colour.
        EXPECT_EQ(inkId, 0);
        screenId = s.previous;
    }
    EXPECT_EQ(screenId, 0);
    // The description itself got the default resolution.
    EXPECT_EQ(d.separation->separations.entries[2].resolution, fx(1200));
}

TEST_F(DescriptionPrinterDataTest, WithoutCustomSizeOrDefaultsTheRecordsStayPlain) {
    const std::string ppd =
        "*PPD-Adobe: \"4.3\"\n*ShortNickName: \"Plain\"\n*ColorDevice: False\n*LanguageLevel: \"1\"\n"
        "*Resolution 300dpi: \"r\"\n*CustomPageSize True: \"code\"\n"
        "*ParamCustomPageSize Width: 1 points 36 864\n*MaxMediaWidth: \"40000\"\n*End\n";
    PrinterDescription d = compiled(ppd);
    store = buildPrinterDataStore(&d);
    ASSERT_NE(store, nullptr);
    PrinterRecordA a;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a));
    EXPECT_EQ(a.colourKind, 1);
    EXPECT_EQ(a.defaultOption, 1);
    // The lone *Resolution line is not a default. 300 is also the value for a description that
    // gives no resolution at all.
    EXPECT_EQ(a.defaultResolution, 300);
    EXPECT_EQ(a.languageFlags, 0);
    EXPECT_EQ(storeText(store, a.displayNameText), "Plain");
    PrinterRecordB b;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b));
    // Not every parameter is given: no custom page size, and the parameter area stays zero.
    EXPECT_EQ(b.customPageSize, 0);
    EXPECT_EQ(b.customCodeText, 0);
    const PrinterRecordB zero{};
    EXPECT_EQ(std::memcmp(b.parameters, zero.parameters, sizeof b.parameters), 0);
    // 40000 points is more than a signed 16-bit field can hold, so the largest value, 32767, is
    // stored.
    EXPECT_EQ(b.maxMediaWidth, 0x7FFF) << "beyond 16 bits saturates";
    EXPECT_EQ(b.pageSizeCount, 0);
    EXPECT_EQ(b.firstPageSize, 0);
    PrinterRecordD rd;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &rd));
    EXPECT_EQ(rd.defaultScreenText, 0);
    EXPECT_EQ(rd.lastScreen, 0);
    EXPECT_EQ(rd.firstInkName, 0);
}

// Record A's choices, on descriptions made directly.
TEST_F(DescriptionPrinterDataTest, PrinterRecordFollowsTheHeaderDeviceAndScreenBlocks) {
    struct Case {
        const char* why;
        // A plain function pointer, which a lambda converts to only if it captures nothing.
        void (*fill)(PrinterDescription*);
        uint8_t colour, option;
        uint16_t resolution;
        const char* name;
    };
    // Static, so that the capture-free lambdas below can use it. It appends an option and marks it
    // as the default, setting both the index and the found flag.
    static void (*addDefault)(DescriptionOptionList*, const char*) = [](DescriptionOptionList* list, const char* name) {
        DescriptionOption o;
        o.name = name;
        list->entries.push_back(o);
        list->defaultIndex = uint16_t(list->entries.size() - 1);
        list->defaultFound = 1;
    };
    // An empty model name is passed over, while an empty PC file name is used as it is and so
    // differs from no name. For resolutions, text without digits gives 0 but a number too large
    // for 16.16 falls back to 300. For options, leading blanks and trailing characters are
    // ignored, so " \t255x" gives 255; values outside 1 to 255 and text such as True give 1.
    const Case cases[] = {
        {"nothing given", [](PrinterDescription*) {}, 1, 1, 300, "<none>"},
        {"pc file name even when empty", [](PrinterDescription* d) { d->header->pcFileName = ""; }, 1, 1, 300, ""},
        {"product before the pc file name",
         [](PrinterDescription* d) {
             d->header->modelName = "";
             d->header->product = "(P)";
             d->header->pcFileName = "F";
         },
         1, 1, 300, "(P)"},
        {"nickname before the short one",
         [](PrinterDescription* d) {
             d->header->shortNickname = "S";
             d->header->nickname = "N";
         },
         1, 1, 300, "N"},
        {"CMYK colour space", [](PrinterDescription* d) { d->device->colourDevice = 1; d->device->defaultColourSpace = 38; }, 3, 1, 300, "<none>"},
        {"CMY colour space", [](PrinterDescription* d) { d->device->colourDevice = 1; d->device->defaultColourSpace = 39; }, 3, 1, 300, "<none>"},
        {"CMYK feature", [](PrinterDescription* d) { d->device->colourDevice = 1; d->device->features = 2; }, 3, 1, 300, "<none>"},
        {"RGB", [](PrinterDescription* d) { d->device->colourDevice = 1; d->device->defaultColourSpace = 40; }, 2, 1, 300, "<none>"},
        {"gray ignores the colour space", [](PrinterDescription* d) { d->device->defaultColourSpace = 38; }, 1, 1, 300, "<none>"},
        {"600x1200dpi", [](PrinterDescription* d) { addDefault(&d->screen->resolutions, "600x1200dpi"); }, 1, 1, 1200, "<none>"},
        {"1200x600dpi", [](PrinterDescription* d) { addDefault(&d->screen->resolutions, "1200x600dpi"); }, 1, 1, 1200, "<none>"},
        {"72dpi", [](PrinterDescription* d) { addDefault(&d->screen->resolutions, "72dpi"); }, 1, 1, 72, "<none>"},
        {"32767dpi fits", [](PrinterDescription* d) { addDefault(&d->screen->resolutions, "32767dpi"); }, 1, 1, 32767, "<none>"},
        {"beyond a 16.16 value", [](PrinterDescription* d) { addDefault(&d->screen->resolutions, "99999999999dpi"); }, 1, 1, 300, "<none>"},
        {"no digits", [](PrinterDescription* d) { addDefault(&d->screen->resolutions, "high"); }, 1, 1, 0, "<none>"},
        {"option 255", [](PrinterDescription* d) { addDefault(&d->screen->secondOptions, " \t255x"); }, 1, 255, 300, "<none>"},
        {"option 256", [](PrinterDescription* d) { addDefault(&d->screen->secondOptions, "256"); }, 1, 1, 300, "<none>"},
        {"option 0", [](PrinterDescription* d) { addDefault(&d->screen->secondOptions, "0"); }, 1, 1, 300, "<none>"},
        {"option True", [](PrinterDescription* d) { addDefault(&d->screen->secondOptions, "True"); }, 1, 1, 300, "<none>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PrinterDescription d;
        // This has to succeed before fill runs, because the cases write straight into the header,
        // device and screen blocks.
        ASSERT_EQ(newPrinterDescription(&d), 0);
        c.fill(&d);
        Handle s = buildPrinterDataStore(&d);
        ASSERT_NE(s, nullptr);
        PrinterRecordA a;
        ASSERT_TRUE(readPrinterRecordAt(s, printerSelector(kPrinterRecordA), &a));
        EXPECT_EQ(a.colourKind, c.colour);
        EXPECT_EQ(a.defaultOption, c.option);
        EXPECT_EQ(a.defaultResolution, c.resolution);
        EXPECT_EQ(storeText(s, a.displayNameText), c.name);
        // Each case has a store of its own, released here; the fixture's store member is not used
        // in this test.
        BlockStoreDispose(s);
    }
}

TEST_F(DescriptionPrinterDataTest, WholePointsRoundAndSaturate) {
    // Results match adding one half and rounding down: 0x8000 is 0.5 and gives 1, -0x8000 is -0.5
    // and gives 0, and -0x8001 lies just below and gives -1. The input is 64 bits wide so that
    // values past the 16.16 range arrive whole and can be limited to -32768 and 32767. The cast
    // comes before the minus sign because 0x80000000 is unsigned and would negate to itself.
    const struct {
        int64_t value;
        int16_t want;
    } cases[] = {{0, 0}, {0x8000, 1}, {0x7FFF, 0}, {-0x8000, 0}, {-0x8001, -1}, {fx(612), 612},
                 {0x7FFEFFFF, 0x7FFF}, {0x7FFF0000, 0x7FFF}, {int64_t(0x7FFFFFFF) * 2, 0x7FFF},
                 {-int64_t(0x80000000), -0x8000}, {-int64_t(0x80000000) * 2, -0x8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(printerWholePoints(c.value), c.want);
    }
}

TEST_F(DescriptionPrinterDataTest, ScreenSetsGroupEntriesByScreenAndResolution) {
    DescriptionSeparationBlock block;
    auto add = [&](uint16_t kind, Fixed lines, Fixed dots, const char* name) {
        DescriptionSeparation e;
        e.colourKind = kind;
        e.lineScreen = lines;
        e.resolution = dots;
        e.name = name;
        block.separations.entries.push_back(e);
    };
    // Two blacks share a screen and resolution to show which one holds the slot, and the spot
    // colour has a line screen of its own so that its set ends up without inks.
    add(kSeparationBlack, fx(60), fx(600), "k1");
    add(kSeparationOther, fx(70), fx(600), "spot");
    add(kSeparationBlack, fx(60), fx(600), "k2");
    add(kSeparationCyan, fx(60), fx(600), "c");
    ScreenSetNode* sets = collectScreenSets(block);
    ASSERT_NE(sets, nullptr);
    ScreenSetNode* first = findScreenSet(sets, fx(60), fx(600));
    // The set made first stays at the head of the list.
    EXPECT_EQ(first, sets);
    ScreenSetNode* spot = findScreenSet(sets, fx(70), fx(600));
    ASSERT_NE(spot, nullptr);
    EXPECT_EQ(spot->firstInk, nullptr) << "a spot colour gives no ink";
    // Both values have to match: 60 lpi exists, but not at 300 dpi.
    EXPECT_EQ(findScreenSet(sets, fx(60), fx(300)), nullptr);
    std::vector<std::string> chain;
    // These nodes are linked oldest first through next, unlike the stored ink records, which run
    // latest first through previous.
    for (const ScreenInkNode* ink = first->firstInk; ink; ink = ink->next) chain.push_back(ink->inkName);
    EXPECT_EQ(chain, (std::vector<std::string>{"k1", "k2", "c"}));
    // A slot holds the latest ink of its colour, so k2 takes black's slot from k1, while k1 stays
    // in the chain. Magenta was never added and its slot is null.
    EXPECT_STREQ(first->slots[3]->inkName, "k2");
    EXPECT_STREQ(first->slots[0]->inkName, "c");
    EXPECT_EQ(first->slots[1], nullptr);
    EXPECT_EQ(first->firstInk->defined, 1);
    // Frees the nodes that first and spot point to, so all checks on them come before this.
    freeScreenSets(sets);
    EXPECT_EQ(collectScreenSets(DescriptionSeparationBlock{}), nullptr);
}

TEST_F(DescriptionPrinterDataTest, DamagedOrEmptyDescriptionsGiveNoStore) {
    // An empty description file reads as a description without blocks.
    PrinterDescription empty;
    const int16_t in = open("", "empty.desc");
    ASSERT_EQ(readDescriptionFile(&empty, in), 0);
    // Clears any code left by the read, so that the one checked below must come from the build.
    clearPpdError();
    EXPECT_EQ(buildPrinterDataStore(&empty), nullptr);
    EXPECT_EQ(ppdErrorCode(), kPpdDamagedFile);
    EXPECT_EQ(buildPrinterDataStore(nullptr), nullptr);

    // A file with some blocks only.
    PrinterDescription part;
    ASSERT_EQ(newPrinterDescription(&part), 0);
    // Encodes the header block alone. Read back, it gives a description that has its header and
    // still cannot be turned into a store, so the presence of a header does not show that a
    // description is complete.
    const std::vector<uint8_t> header = encodeDescriptionBlock(&part, kHeaderBlockType);
    PrinterDescription back;
    const int16_t ref = open(std::string(header.begin(), header.end()), "part.desc");
    ASSERT_EQ(readDescriptionFile(&back, ref), 0);
    ASSERT_TRUE(back.header);
    clearPpdError();
    EXPECT_EQ(buildPrinterDataStore(&back), nullptr);
    EXPECT_EQ(ppdErrorCode(), kPpdDamagedFile);

    // A damaged file frees the description, which then gives no store either.
    PrinterDescription damaged;
    std::string bytes(header.begin(), header.end());
    // Changes one byte of the otherwise readable header block, so the failure can only come from
    // that byte.
    bytes[4] = char(0xFF);
    const int16_t bad = open(bytes, "bad.desc");
    EXPECT_EQ(readDescriptionFile(&damaged, bad), kPpdDamagedFile);
    EXPECT_EQ(buildPrinterDataStore(&damaged), nullptr);
}

}  // namespace

namespace {

// The process inks of every screen set record: {dots, lines, kind} -> {frequency, angle}.
std::map<std::tuple<int16_t, int16_t, int16_t>, std::pair<Fixed, Fixed>> processInks(Handle store) {
    std::map<std::tuple<int16_t, int16_t, int16_t>, std::pair<Fixed, Fixed>> out;
    PrinterRecordD d;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d)) return out;
    ScreenChainRecord s;
    // The record is read in the loop condition, so previous is taken from the record just read,
    // and an id that cannot be read ends the walk.
    for (uint16_t id = d.lastScreen; id && readPrinterRecord(store, id, &s); id = s.previous) {
        // Screen options sit on the same chain, but their link is a text id and must not be
        // followed as an ink.
        if (s.kind != kScreenSetRecord) continue;
        InkScreenRecord r;
        for (uint16_t ink = s.link; ink && readPrinterRecord(store, ink, &r); ink = r.previous) {
            // Leaves out inks of kind -1, those replaced by a later one. From the test PPD the key
            // {1200, 85, 0} thus maps to 86 lpi at 20 degrees, not to the earlier 85 lpi at 15.
            if (r.inkKind >= 0) out.emplace(std::tuple{s.dotsPerInch, s.linesPerInch, r.inkKind}, std::pair{r.frequency, r.angle});
        }
    }
    return out;
}

}  // namespace

// The printer list's reader and the compiler read one PPD into printer data that agree
// record by record wherever both fill a field.
TEST_F(DescriptionPrinterDataTest, ThePrinterListReaderAgreesWithTheCompiledDescription) {
    PrinterDescription d = compiled(kDataPpd);
    store = buildPrinterDataStore(&d);
    ASSERT_NE(store, nullptr);
    writeFile("list.ppd", kDataPpd);
    const std::vector<std::string> folders{folder.path()};
    Handle keywords = nullptr, listed = nullptr;
    int32_t version = 0;
    int16_t error = 0;
    std::string name;
    ASSERT_EQ(buildPrinterDataFromPpd(&keywords, &folders, 1, "list.ppd", &listed, &version, &error, &name), 0);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(name, "Data Test 1200");
    // File version 1.0 as a 16.16 value, which is 65536.
    EXPECT_EQ(version, 1 << 16);

    PrinterRecordA a1, a2;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a1));
    ASSERT_TRUE(readPrinterRecordAt(listed, printerSelector(kPrinterRecordA), &a2));
    EXPECT_EQ(a2.colourKind, a1.colourKind);
    EXPECT_EQ(a2.defaultOption, a1.defaultOption);
    EXPECT_EQ(a2.defaultResolution, a1.defaultResolution);
    EXPECT_EQ(a2.languageFlags, a1.languageFlags);
    EXPECT_EQ(a2.moreFlags, a1.moreFlags);
    // Text ids belong to the store they come from, so each is looked up in its own store and the
    // texts are compared, not the ids.
    EXPECT_EQ(storeText(listed, a2.displayNameText), storeText(store, a1.displayNameText));

    PrinterRecordB b1, b2;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b1));
    ASSERT_TRUE(readPrinterRecordAt(listed, printerSelector(kPrinterRecordB), &b2));
    EXPECT_EQ(b2.maxMediaWidth, b1.maxMediaWidth);
    EXPECT_EQ(b2.maxMediaHeight, b1.maxMediaHeight);
    EXPECT_EQ(b2.customPageSize, b1.customPageSize);
    EXPECT_EQ(storeText(listed, b2.customCodeText), storeText(store, b1.customCodeText));
    for (int n = 0; n < kCustomPageParameters; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(b2.parameters[n].minimum, b1.parameters[n].minimum);
        EXPECT_EQ(b2.parameters[n].maximum, b1.parameters[n].maximum);
        EXPECT_EQ(b2.parameters[n].order, b1.parameters[n].order);
    }
    ASSERT_EQ(b2.pageSizeCount, b1.pageSizeCount);
    PageSizeRecord p1, p2;
    // Runs while either chain has a record left, so a chain that is longer on one side is not
    // passed over.
    for (uint16_t i1 = b1.firstPageSize, i2 = b2.firstPageSize; i1 || i2; i1 = p1.next, i2 = p2.next) {
        ASSERT_TRUE(readPrinterRecord(store, i1, &p1));
        ASSERT_TRUE(readPrinterRecord(listed, i2, &p2));
        SCOPED_TRACE(storeText(store, p1.labelText));
        EXPECT_EQ(storeText(listed, p2.labelText), storeText(store, p1.labelText));
        EXPECT_EQ(storeText(listed, p2.regionCodeText), storeText(store, p1.regionCodeText));
        EXPECT_EQ(storeText(listed, p2.sizeCodeText), storeText(store, p1.sizeCodeText));
        // Compares 18 bytes in one piece from left onwards, so this length depends on the layout
        // of PageSizeRecord and has to follow any change to it.
        EXPECT_EQ(std::memcmp(&p2.left, &p1.left, 20 - 2), 0) << "geometry and suffix flag";
    }

    PrinterRecordD d1, d2;
    ASSERT_TRUE(readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d1));
    ASSERT_TRUE(readPrinterRecordAt(listed, printerSelector(kPrinterRecordD), &d2));
    EXPECT_EQ(storeText(listed, d2.defaultScreenText), storeText(store, d1.defaultScreenText));
    // The compiler keeps an earlier ink of a kind apart; the reader's latest statement fills
    // the one screen of that kind, as the compiler's latest does.
    const auto inks1 = processInks(store), inks2 = processInks(listed);
    // Without this check an empty map would let the loop below pass with nothing compared. The
    // loop goes from the compiler's inks to the reader's, so it asks that each of the former is
    // found among the latter with the same frequency and angle.
    EXPECT_FALSE(inks1.empty());
    for (const auto& [key, screen] : inks1) {
        SCOPED_TRACE(std::get<2>(key));
        const auto found = inks2.find(key);
        ASSERT_NE(found, inks2.end());
        EXPECT_EQ(found->second, screen);
    }
    // Only this second store is released here; the first is in the fixture's member and goes in
    // TearDown.
    BlockStoreDispose(listed);
}
