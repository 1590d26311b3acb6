// The printer data of a PPD file read for the printer list: records A to D of the 'SALJ'
// store filled from the printer information, through the record layouts of
// output/printer_data.h and the page size and screen writers shared with the printer data
// of compiled descriptions.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "output/ppd/description_printer_data.h"
#include "output/ppd/ppd_printer_info.h"
#include "output/printer_data.h"
#include "toolbox/block_store.h"

namespace {

constexpr uint8_t kGrayPrinter = 1;
constexpr uint8_t kColourPrinter = 2;
constexpr uint8_t kCmykPrinter = 3;
constexpr int16_t kCmykColourSpaceWord = 2;
constexpr int16_t kCmykFeatureBit = 1 << 1;
constexpr uint16_t kLanguageAboveOne = 1u << 0;
constexpr uint16_t kLanguageClearedBits = (1u << 1) | (1u << 2);
// Covers the low 13 bits, so the top three bits of the word keep what the record already held.
constexpr uint16_t kMoreFlagsCleared = 0x1FFF;
constexpr uint16_t kDefaultResolution = 300;

// Dereferences the shared parse state without a check, so the state must exist before any writer
// here is called.
PpdParseState& st() { return *ppdParseState; }

// A null text adds nothing and gives id 0, while an empty but non-null text is still added to the
// store.
uint16_t addText(Handle store, const char* text) { return text ? BlockStoreAdd(store, text, 1) : 0; }

const char* labelOf(const char* translation, const char* name) {
    return translation && *translation ? translation : name ? name : "";
}

}  // namespace

// Fills record A from the printer information. The existing record is read first and then changed,
// so fields not set here keep their values. If no name is present, the path of the PPD file serves
// as the display name.
void writePpdPrinterRecord(Handle store, const PpdPrinterInfo& info) {
    const char* name = ppdDisplayName(info);
    const uint16_t nameId = addText(store, name ? name : st().filePath);
    uint16_t aId = 0;
    PrinterRecordA a;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a, &aId)) return;
    a.displayNameText = nameId;
    // A device without colour is gray whatever its colour space says. For a colour device, either
    // the default colour space word or the feature bit is enough to make it CMYK.
    if (!info.colourDevice) a.colourKind = kGrayPrinter;
    else if (info.defaultColourSpace == kCmykColourSpaceWord || (info.languageFeatures & kCmykFeatureBit)) a.colourKind = kCmykPrinter;
    else a.colourKind = kColourPrinter;
    // Option 1 stands unless the default option's name starts with a number from 1 to 255. The cap
    // at 1000 keeps long digit strings from overflowing: "12x" gives 12, while "300" is out of
    // range and leaves 1.
    a.defaultOption = 1;
    if (const PpdInfoOption* o = info.blackSubstitution.defaultOption; o && o->name) {
        const char* at = o->name;
        uint32_t value = 0;
        while (*at >= '0' && *at <= '9') value = std::min<uint32_t>(value * 10 + uint32_t(*at++ - '0'), 1000);
        if (value >= 1 && value <= 255) a.defaultOption = uint8_t(value);
    }
    const PpdInfoOption* resolution = info.resolutions.defaultOption;
    a.defaultResolution = resolution && resolution->name ? resolutionOfOptionName(resolution->name) : kDefaultResolution;
    // Clears the three low bits and then sets bit 0 again for language level 2 and above; the
    // higher bits of the word are kept.
    a.languageFlags = uint16_t((a.languageFlags & ~(kLanguageAboveOne | kLanguageClearedBits)) |
                               (info.languageLevel >= 2 ? kLanguageAboveOne : 0));
    a.moreFlags = uint16_t(a.moreFlags & ~kMoreFlagsCleared);
    writePrinterRecord(store, aId, a);
}

void writePpdPaperRecords(Handle store, const PpdPrinterInfo& info) {
    uint16_t bId = 0;
    PrinterRecordB b;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b, &bId)) return;
    b.maxMediaWidth = printerWholePoints(info.maxMediaWidth);
    b.maxMediaHeight = printerWholePoints(info.maxMediaHeight);
    // The custom size counts only when each of its parameters was read with a valid order number;
    // one that is missing or invalid turns the whole feature off.
    const bool custom = info.customPageSize && std::all_of(std::begin(info.parameters), std::end(info.parameters),
                                                           [](const PpdInfoCustomParameter& p) { return p.valid != 0; });
    b.customPageSize = custom ? 1 : 0;
    if (custom) {
        b.customCodeText = addText(store, info.customPageSizeCode ? info.customPageSizeCode : "");
        for (int n = 0; n < kCustomPageParameters; ++n) {
            b.parameters[n].minimum = info.parameters[n].minimum;
            b.parameters[n].maximum = info.parameters[n].maximum;
            b.parameters[n].order = uint8_t(info.parameters[n].order & 0xFF);
        }
    } else {
        b.customCodeText = uint16_t(b.maxMediaWidth);
    }
    PageSizeChainWriter chain(store);
    for (const PpdInfoPageSize* p = info.pageSizes; p; p = p->next) {
        // A size needs both codes to be usable; one known only from a default statement or from
        // its dimensions is left out and not counted.
        if (!p->pageSizeCode || !p->pageRegionCode) continue;
        // Only bit 0 of the suffix flags goes into the geometry, and both flag values set by the
        // reader, 1 and 3, contain it.
        const PageSizeGeometry g{{p->imageableArea[0], p->imageableArea[1], p->imageableArea[2], p->imageableArea[3]},
                                 p->paperDimension[0], p->paperDimension[1], uint8_t(p->suffixFlags & 1)};
        chain.add(labelOf(p->translation, p->name), p->pageRegionCode, p->pageSizeCode, g);
    }
    b.firstPageSize = chain.first();
    b.pageSizeCount = chain.count();
    writePrinterRecord(store, bId, b);
}

// Writes the default screen, the separation screen sets and the file's own screens. Record A must
// already be written, because its default resolution fills in for sets that name none. That
// filling changes the sets themselves, which is why info is not const.
void writePpdScreenRecords(Handle store, PpdPrinterInfo& info) {
    PrinterRecordA a;
    readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a);
    for (PpdInfoScreenSet* set = info.screenSets; set; set = set->next) {
        // Moves whole dots per inch into the upper half of the Fixed: 300 becomes 300 * 65536 =
        // 19660800.
        if (set->dotsPerInch == 0) set->dotsPerInch = Fixed(uint32_t(a.defaultResolution) << 16);
    }
    uint16_t dId = 0;
    PrinterRecordD d;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &d, &dId)) return;
    const PpdInfoOption* procedure = info.screenProcedures.defaultOption;
    d.defaultScreenText = procedure && procedure->code ? addText(store, procedure->code) : 0;
    writePrinterRecord(store, dId, d);

    // The sets as the shared screen writer takes them, inks in the order of each set's list.
    ScreenSetNode* first = nullptr;
    // Points at the link to fill next, so nodes are appended without walking the list and the set
    // order is kept.
    ScreenSetNode** end = &first;
    bool complete = true;
    for (const PpdInfoScreenSet* set = info.screenSets; set && complete; set = set->next) {
        ScreenSetNode* node = new (std::nothrow) ScreenSetNode;
        if (!node) {
            complete = false;
            break;
        }
        node->lineScreen = set->linesPerInch;
        node->resolution = set->dotsPerInch;
        *end = node;
        // The node is already linked before its inks are made, so freeScreenSets reaches it even
        // when an ink allocation fails halfway.
        end = &node->next;
        ScreenInkNode** inkEnd = &node->firstInk;
        for (const PpdInfoInkScreen* ink = set->inks; ink; ink = ink->next) {
            ScreenInkNode* i = new (std::nothrow) ScreenInkNode;
            if (!i) {
                complete = false;
                break;
            }
            i->angle = ink->angle;
            i->frequency = ink->frequency;
            i->screenProcedure = ink->spotFunction;
            i->inkName = ink->inkName;
            *inkEnd = i;
            inkEnd = &i->next;
            for (int k = 0; k < 4; ++k) {
                // The process slots must point at the new ink nodes, not at the parsed ones, so
                // each copied ink is matched by address against the four slots of its set.
                if (set->process[k] == ink) node->slots[k] = i;
            }
        }
    }
    // The sets are written all or not at all: after a failed allocation nothing goes to the store,
    // last stays 0 and the loop over the own screens is skipped.
    uint16_t last = complete ? writeScreenSetRecords(store, first, 0) : 0;
    freeScreenSets(first);
    if (!complete) st().error = kPpdReadNoMemory;

    for (const PpdInfoOption* o = info.ownScreens.first; o && complete; o = o->next) {
        if (!o->name || !o->code) continue;
        const uint16_t label = addText(store, labelOf(o->translation, o->name));
        // Each call gets the id of the previous screen and returns the new last one, so the own
        // screens continue the chain begun by the separation sets.
        last = appendScreenOption(store, last, label, addText(store, o->code));
    }
    // The ink names added above rewrote record D's third word: read it again.
    readPrinterRecord(store, dId, &d);
    d.lastScreen = last;
    writePrinterRecord(store, dId, d);
}

void writePpdOptionRecords(Handle store, const PpdPrinterInfo& info) {
    uint16_t cId = 0;
    PrinterRecordC c;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordC), &c, &cId)) return;
    uint16_t last = 0;
    for (const PpdInfoOption* o = info.ownOptions.first; o; o = o->next) {
        // Skips options without code and those whose name had no usable place in the word table; a
        // position above 8 is refused even if the table were longer.
        if (!o->code || o->position < 1 || o->position > ppdWordCount(kPpdOwnOptionWords) || o->position > 8) continue;
        PrinterOptionRecord r;
        r.codeText = addText(store, o->code);
        const uint16_t id = BlockStoreAddZeroed(store, sizeof(PrinterOptionRecord));
        if (!id) continue;
        // The records are chained backwards: the first has previous 0, and record C keeps the id
        // of the last. An option whose record could not be added is passed over without breaking
        // the chain.
        r.previous = last;
        r.position = uint8_t(o->position);
        writePrinterRecord(store, id, r);
        last = id;
    }
    c.lastOption = last;
    writePrinterRecord(store, cId, c);
}

// Builds the store anew, disposing of the earlier one first. The order of the writers matters, as
// the screen records use the resolution put into record A. An error already set, from reading or
// from an earlier writer, skips the remaining ones, yet the store is still handed to the state, so
// the caller has to look at the returned code.
int16_t buildPrinterData() {
    PpdParseState& s = st();
    HandleDisposeClear(&s.printerData);
    if (!s.description) return kPpdReadNoMemory;
    Handle store = newPrinterData();
    if (!store) return s.error = kPpdReadNoMemory;
    PpdPrinterInfo& info = *s.description;
    if (s.error == 0) writePpdPrinterRecord(store, info);
    if (s.error == 0) writePpdPaperRecords(store, info);
    if (s.error == 0) writePpdScreenRecords(store, info);
    if (s.error == 0) writePpdOptionRecords(store, info);
    // The block store keeps no spare room: once its records are written it is finished.
    s.printerData = store;
    return s.error;
}
