/*
 * Fills a printer data store from a compiled description. buildPrinterDataStore checks that all
 * five blocks exist, makes the store and runs three writers, for record A, for record B with its
 * page size chain, and for record D with its screen chain. Record A has to be written first,
 * because the screen writer reads the default resolution back from it. Records refer to one
 * another by 16-bit ids, with 0 for none. Each writer works on a copy of its record, so nothing
 * reaches the store until writePrinterRecord puts the copy back.
 */
#include "output/ppd/description_printer_data.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "output/printer_data.h"
#include "toolbox/block_store.h"

namespace {

constexpr uint16_t kDefaultResolution = 300;
// Line screens below this raw value (0 among them) give no screen record.
constexpr uint32_t kLeastLineScreen = 15;

// Record A's colour kinds and flag words.
constexpr uint8_t kGrayPrinter = 1;
constexpr uint8_t kColourPrinter = 2;
constexpr uint8_t kCmykPrinter = 3;
// The second feature bit; the compiler shifts kFeatureFirst by a word's distance from the first
// feature word.
constexpr uint32_t kCmykFeature = kFeatureFirst << 1;
constexpr uint16_t kLanguageAboveOne = 1u << 0;
constexpr uint16_t kLanguageClearedBits = (1u << 1) | (1u << 2);
constexpr uint16_t kMoreFlagsCleared = 0x1FFF;

// The pointer is borrowed and holds only while the description keeps that text unchanged.
const char* textOf(const PpdText& text) { return text ? text->c_str() : nullptr; }
bool nonEmpty(const PpdText& text) { return text && !text->empty(); }

uint16_t addText(Handle store, const std::string& text) { return BlockStoreAdd(store, text.c_str(), 1); }

// Replaces a text record's bytes with text, keeping its id.
void rewriteText(Handle store, uint16_t id, const std::string& text) {
    // One byte more than the text, for its closing zero. If the resize fails nothing is written,
    // so a longer text cannot run past the record.
    if (BlockStoreResizeRecord(store, id, int32_t(text.size() + 1)) == noErr) {
        BlockStoreWrite(store, id, text.c_str(), 0);
    }
}

// The default entry of a list, or null.
template <class Entry>
const Entry* listDefault(const DescriptionList<Entry>& list) {
    // Index 0 is also a real entry, so the found flag has to tell a default from none; the range
    // test covers an empty list.
    if (!list.defaultFound || list.defaultIndex >= list.entries.size()) return nullptr;
    return &list.entries[list.defaultIndex];
}

bool isDigitChar(char c) { return c >= '0' && c <= '9'; }

// The decimal digits at *at, moving past them; saturates far above any 16-bit value.
uint32_t readDigits(const char** at) {
    uint32_t value = 0;
    // Capped at 16777216 before the next step, so value * 10 + 9 still fits 32 bits. Every digit
    // is consumed even after the cap, which leaves *at on the first other character.
    for (; isDigitChar(**at); ++*at) value = std::min<uint32_t>(value * 10 + uint32_t(**at - '0'), 0x1000000);
    return value;
}

// The slot of a separation colour kind: 0 cyan, 1 magenta, 2 yellow, 3 black, -1 others.
int inkSlot(uint16_t colourKind) {
    // The slot number is also what writeScreenSetRecords stores as inkKind, so the order here is
    // part of the stored data.
    switch (colourKind) {
    case kSeparationCyan: return 0;
    case kSeparationMagenta: return 1;
    case kSeparationYellow: return 2;
    case kSeparationBlack: return 3;
    default: return -1;
    }
}

// The writers dereference these blocks without testing them, so this has to hold before any of
// them runs.
bool hasEveryBlock(const PrinterDescription& d) {
    return d.header && d.device && d.screen && d.separation && d.paper;
}

// The geometry of a page size record: the imageable area (lower-left x, y, upper-right x,
// y) and the paper's size, 16.16 values taken in 64 bits.
void writePageGeometry(PageSizeRecord* r, const PageSizeGeometry& g) {
    // The paper's rectangle is stored as seen from the top left corner of the imageable area, with
    // y growing downwards. A 612 by 792 sheet with the area 18, 36, 594, 756 gives left -18, top
    // -36, right 594, bottom 756 and an imageable size of 576 by 720.
    const int64_t llx = g.area[0], lly = g.area[1], urx = g.area[2], ury = g.area[3];
    r->left = printerWholePoints(-llx);
    r->top = printerWholePoints(ury - g.height);
    r->right = printerWholePoints(g.width - llx);
    r->bottom = printerWholePoints(ury);
    r->reserved1[0] = r->reserved1[1] = 0;
    r->imageableWidth = printerWholePoints(urx - llx);
    r->imageableHeight = printerWholePoints(ury - lly);
    r->suffixFlag = g.suffixFlag;
    r->reserved2 = 0;
}

// Measured in rounded points, as the record stores them, so that PageSizeChainWriter::add compares
// like with like.
int64_t imageableArea(const PageSizeGeometry& g) {
    const int64_t llx = g.area[0], lly = g.area[1], urx = g.area[2], ury = g.area[3];
    return int64_t(printerWholePoints(urx - llx)) * printerWholePoints(ury - lly);
}

}  // namespace

int16_t printerWholePoints(int64_t value) {
    if (value >= 0x7FFF0000) return 0x7FFF;
    // Adding a half before the shift rounds halves upwards: 1.5 gives 2 and -1.5 gives -1. The
    // test above keeps the rounded result from passing 0x7FFF and turning negative.
    const int64_t points = (value + 0x8000) >> 16;
    return points < INT16_MIN ? int16_t(INT16_MIN) : int16_t(points);
}

uint16_t defaultResolutionOf(const DescriptionOptionList& resolutions) {
    const DescriptionOption* chosen = listDefault(resolutions);
    if (!chosen || !chosen->name) return kDefaultResolution;
    return resolutionOfOptionName(*chosen->name);
}

uint16_t resolutionOfOptionName(const std::string& name) {
    const char* at = name.c_str();
    // For "600x1200dpi" this reads 600 and stops at the x; the second run gives 1200, which wins.
    // In "600dpi" the d follows at once, so 600 stands.
    uint32_t value = readDigits(&at);
    if (*at == 'x') {
        ++at;
        value = std::max(value, readDigits(&at));
    }
    // The resolution is also written as a 16.16 value: one that does not fit is no usable
    // default rather than a cut number.
    return value > uint32_t(INT16_MAX) ? kDefaultResolution : uint16_t(value);
}

void writeDescriptionPrinterRecord(Handle store, const PrinterDescription& d) {
    uint16_t aId = 0;
    PrinterRecordA a;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a, &aId)) return;
    const DescriptionHeaderBlock& h = *d.header;
    const PpdText* name = nullptr;
    // The first name with any characters in it wins, in this order; the PC file name is the last
    // resort.
    for (const PpdText* candidate : {&h.modelName, &h.nickname, &h.shortNickname, &h.product}) {
        if (nonEmpty(*candidate)) {
            name = candidate;
            break;
        }
    }
    if (!name && h.pcFileName) name = &h.pcFileName;
    a.displayNameText = name ? addText(store, **name) : 0;

    const DescriptionDeviceBlock& dev = *d.device;
    // A device without colour is gray whatever its colour space or features say. Otherwise either
    // of the first two colour space words, or the CMYK feature bit, is enough for CMYK.
    if (dev.colourDevice == 0) {
        a.colourKind = kGrayPrinter;
    } else if (dev.defaultColourSpace == kPpdFirstColourSpace || dev.defaultColourSpace == kPpdFirstColourSpace + 1 ||
               (dev.features & kCmykFeature)) {
        a.colourKind = kCmykPrinter;
    } else {
        a.colourKind = kColourPrinter;
    }

    // Stays 1 unless the default's name begins with a number from 1 to 255: "2" gives 2, while
    // "300" leaves 1.
    a.defaultOption = 1;
    if (const DescriptionOption* second = listDefault(d.screen->secondOptions); second && second->name) {
        const char* at = second->name->c_str();
        while (*at == ' ' || *at == '\t') ++at;
        // The cap in readDigits matters here: a very long run of digits stays large and cannot
        // wrap round into the accepted range.
        const uint32_t value = readDigits(&at);
        if (value >= 1 && value <= 255) a.defaultOption = uint8_t(value);
    }
    a.defaultResolution = defaultResolutionOf(d.screen->resolutions);
    // Bits 0 to 2 are cleared and bit 0 is set again for a level above 1; the others are kept. Old
    // flags 0x000F with level 2 become 0x0009.
    a.languageFlags = uint16_t((a.languageFlags & ~(kLanguageAboveOne | kLanguageClearedBits)) |
                               (dev.languageLevel > 1 ? kLanguageAboveOne : 0));
    // Only the top three bits keep their old values.
    a.moreFlags = uint16_t(a.moreFlags & ~kMoreFlagsCleared);
    writePrinterRecord(store, aId, a);
}

PageSizeChainWriter::PageSizeChainWriter(Handle store) : store_(store) {}

// A new label gets a record at the end of the chain. A known label keeps its record and place, and
// only its codes and geometry are replaced when the new size is larger.
void PageSizeChainWriter::add(const std::string& label, const std::string& regionCode, const std::string& sizeCode,
                              const PageSizeGeometry& g) {
    Handle store = store_;
    const bool sameCodes = sizeCode == regionCode;
    // The chain's records by label, so that a list of many sizes is not walked again for
    // each one.
    const auto known = labels_.find(label);
    const uint16_t found = known == labels_.end() ? 0 : known->second;
    PageSizeRecord r;
    if (found && !readPrinterRecord(store, found, &r)) return;
    uint16_t recordId = found;
    if (!found) {
        // The count is a 16-bit field, so a further label is refused before anything is added for
        // it.
        if (count_ == UINT16_MAX) return;
        r = PageSizeRecord{};
        r.regionCodeText = addText(store, regionCode);
        r.labelText = addText(store, label);
        recordId = BlockStoreAddZeroed(store, sizeof(PageSizeRecord));
        // Nothing has been linked yet, so a failure here leaves first_, last_, count_ and the
        // chain as they were.
        if (!recordId) return;
        // Equal codes are stored once, as the region code, with 0 in place of the size code.
        r.sizeCodeText = sameCodes ? 0 : addText(store, sizeCode);
        // The chain runs forwards, so the record that was last has to be read, pointed at the new
        // one and written back.
        if (last_) {
            PageSizeRecord previous;
            readPrinterRecord(store, last_, &previous);
            previous.next = recordId;
            writePrinterRecord(store, last_, previous);
        } else {
            first_ = recordId;
        }
        last_ = recordId;
        labels_.emplace(label, recordId);
        ++count_;
    } else {
        // A stored 576 by 720 (414720) gives way to 612 by 792 (484704); an equal area keeps the
        // earlier size.
        if (int64_t(r.imageableWidth) * r.imageableHeight >= imageableArea(g)) return;
        rewriteText(store, r.regionCodeText, regionCode);
        if (!sameCodes) {
            if (r.sizeCodeText) {
                rewriteText(store, r.sizeCodeText, sizeCode);
            } else {
                r.sizeCodeText = addText(store, sizeCode);
            }
        } else if (r.sizeCodeText) {
            // The new codes are equal, so the separate text goes, and its id with it, or the
            // record would name a deleted text.
            BlockStoreDeleteRecord(store, r.sizeCodeText);
            r.sizeCodeText = 0;
        }
    }
    // For a known label r was read from the store, so its next id is written back unchanged and
    // the chain stays whole.
    writePageGeometry(&r, g);
    writePrinterRecord(store, recordId, r);
}

void writeDescriptionPaperRecords(Handle store, const PrinterDescription& d) {
    uint16_t bId = 0;
    PrinterRecordB b;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordB), &b, &bId)) return;
    const DescriptionPaperBlock& paper = *d.paper;
    b.customCodeText = 0;
    b.maxMediaWidth = printerWholePoints(paper.maxMediaWidth);
    b.maxMediaHeight = printerWholePoints(paper.maxMediaHeight);
    // Custom sizes need the code and every parameter valid; a single invalid parameter turns the
    // whole feature off.
    const bool custom = paper.customPageSizeCode &&
                        std::all_of(std::begin(paper.custom), std::end(paper.custom),
                                    [](const DescriptionCustomParameter& p) { return p.valid != 0; });
    b.customPageSize = custom ? 1 : 0;
    if (custom) {
        b.customCodeText = addText(store, *paper.customPageSizeCode);
        for (int n = 0; n < kCustomPageParameters; ++n) {
            b.parameters[n].minimum = paper.custom[n].minimum;
            b.parameters[n].maximum = paper.custom[n].maximum;
            b.parameters[n].order = uint8_t(paper.custom[n].order & 0xFF);
        }
    }

    PageSizeChainWriter chain(store);
    for (const DescriptionPaperSize& e : paper.pageSizes.entries) {
        if (!e.pageSizeCode || !e.pageRegionCode) continue;
        // One branch yields a temporary, so the whole expression is a copy; binding it to a const
        // reference keeps it alive to the end of the loop body.
        const std::string& label = nonEmpty(e.translation) ? *e.translation : e.name ? *e.name : std::string();
        // The rectangle's left and top carry the lower-left x and y here, its right and bottom the
        // upper-right ones.
        const PageSizeGeometry g{{e.imageableArea.left, e.imageableArea.top, e.imageableArea.right, e.imageableArea.bottom},
                                 e.width, e.height, uint8_t(e.variantFlags & kPaperWordSuffix)};
        chain.add(label, *e.pageRegionCode, *e.pageSizeCode, g);
    }
    const uint16_t first = chain.first(), count = chain.count();
    b.firstPageSize = first;
    b.pageSizeCount = count;
    writePrinterRecord(store, bId, b);
}

ScreenSetNode* findScreenSet(ScreenSetNode* list, Fixed lineScreen, Fixed resolution) {
    for (ScreenSetNode* set = list; set; set = set->next) {
        if (set->lineScreen == lineScreen && set->resolution == resolution) return set;
    }
    return nullptr;
}

ScreenSetNode* collectScreenSets(const DescriptionSeparationBlock& block) {
    ScreenSetNode* first = nullptr;
    ScreenSetNode* lastSet = nullptr;
    for (const DescriptionSeparation& e : block.separations.entries) {
        ScreenSetNode* set = findScreenSet(first, e.lineScreen, e.resolution);
        if (!set) {
            set = new (std::nothrow) ScreenSetNode;
            if (!set) break;
            set->lineScreen = e.lineScreen;
            set->resolution = e.resolution;
            (lastSet ? lastSet->next : first) = set;
            lastSet = set;
        }
        const int slot = inkSlot(e.colourKind);
        // An entry of another colour still makes its set, but adds no ink to it.
        if (slot < 0) continue;
        ScreenInkNode* ink = new (std::nothrow) ScreenInkNode;
        if (!ink) break;
        ink->angle = e.angle;
        ink->frequency = e.frequency;
        // These texts are not copied, so the separation entries must stay untouched until
        // freeScreenSets has run.
        ink->screenProcedure = textOf(e.screenProcedure);
        ink->transfer = textOf(e.transfer);
        ink->inkName = textOf(e.name);
        ScreenInkNode** end = &set->firstInk;
        while (*end) end = &(*end)->next;
        *end = ink;
        // A later ink of the same kind takes the slot, while the earlier one stays in the list.
        // This happens when one cyan entry names 60 lpi alone and is given the default 300, and
        // another names 60 lpi and 300 dpi.
        set->slots[slot] = ink;
    }
    return first;
}

void freeScreenSets(ScreenSetNode* list) {
    while (list) {
        ScreenSetNode* next = list->next;
        // The slots point at nodes of this same list, so deleting along it frees each ink once;
        // the texts belong to the description.
        for (ScreenInkNode* ink = list->firstInk; ink;) {
            ScreenInkNode* following = ink->next;
            delete ink;
            ink = following;
        }
        delete list;
        list = next;
    }
}

void writeDescriptionScreenRecords(Handle store, PrinterDescription* d) {
    PrinterRecordA a;
    readPrinterRecordAt(store, printerSelector(kPrinterRecordA), &a);
    for (DescriptionSeparation& e : d->separation->separations.entries) {
        // Has to come before the sets are collected, so that entries without a resolution join
        // those that name the default one. 600 becomes 0x02580000.
        if (e.resolution == 0) e.resolution = Fixed(uint32_t(a.defaultResolution) << 16);
    }

    uint16_t dId = 0;
    PrinterRecordD record;
    if (!readPrinterRecordAt(store, printerSelector(kPrinterRecordD), &record, &dId)) return;
    const DescriptionOption* procedure = listDefault(d->screen->screenProcedures);
    record.defaultScreenText = procedure && procedure->value ? addText(store, *procedure->value) : 0;
    record.lastScreen = 0;
    // Written before any ink name is added, so that reading the record again below brings back the
    // default screen text as well.
    writePrinterRecord(store, dId, record);

    ScreenSetNode* sets = collectScreenSets(*d->separation);
    uint16_t lastScreen = writeScreenSetRecords(store, sets, 0);
    // The description's screen procedures follow as screen options: their names are the
    // screens a job can be set to (the halftoning choice). A procedure is a spot function,
    // not a call: the code written sets it as the screen at the device's own frequency and
    // angle (alone it would be left on the operand stack, breaking the page's restore).
    for (const DescriptionOption& option : d->screen->screenProcedures.entries) {
        if (!option.name || option.name->empty() || !option.value || option.value->empty()) continue;
        const uint16_t label = addText(store, *option.name);
        const uint16_t code = addText(store, "currentscreen pop " + *option.value + " setscreen");
        if (label && code) lastScreen = appendScreenOption(store, lastScreen, label, code);
    }
    // The ink names added above rewrote record D's third word: read it again.
    readPrinterRecord(store, dId, &record);
    record.lastScreen = lastScreen;
    writePrinterRecord(store, dId, record);
    freeScreenSets(sets);
}

uint16_t writeScreenSetRecords(Handle store, const ScreenSetNode* sets, uint16_t lastScreen) {
    for (const ScreenSetNode* set = sets; set; set = set->next) {
        // The comparison is on the raw 16.16 value: 60 lines is 0x003C0000 and passes, while an
        // entry whose name gave no line screen has 0 and is passed over.
        if (uint32_t(set->lineScreen) < kLeastLineScreen) continue;
        const uint16_t screenId = BlockStoreAddZeroed(store, sizeof(ScreenChainRecord));
        // lastScreen is unchanged here, so the next record links past the set that was skipped.
        if (!screenId) continue;
        ScreenChainRecord screen;
        // This chain runs backwards: each record names the one before it, and the caller keeps the
        // id of the last.
        screen.previous = lastScreen;
        screen.kind = kScreenSetRecord;
        screen.dotsPerInch = printerWholePoints(set->resolution);
        screen.linesPerInch = printerWholePoints(set->lineScreen);
        uint16_t lastInk = 0;
        for (const ScreenInkNode* ink = set->firstInk; ink; ink = ink->next) {
            InkScreenRecord inkRecord;
            inkRecord.spotFunctionText = ink->screenProcedure ? BlockStoreAdd(store, ink->screenProcedure, 1) : 0;
            inkRecord.inkName = uint16_t(inkNamePositionOfText(store, ink->inkName ? ink->inkName : "", kAddInkName));
            const uint16_t inkId = BlockStoreAddZeroed(store, sizeof(InkScreenRecord));
            if (!inkId) continue;
            inkRecord.frequency = ink->frequency;
            inkRecord.angle = ink->angle;
            inkRecord.previous = lastInk;
            // Looked up by node, not by colour, so an ink that lost its slot to a later one is
            // written with kind -1.
            const auto slot = std::find(std::begin(set->slots), std::end(set->slots), ink);
            inkRecord.inkKind = slot == std::end(set->slots) ? int16_t(-1) : int16_t(slot - std::begin(set->slots));
            writePrinterRecord(store, inkId, inkRecord);
            lastInk = inkId;
        }
        // The inks are chained backwards too. If two inks get ids 10 and 12, link is 12, record 12
        // names 10, and record 10 names 0.
        screen.link = lastInk;
        writePrinterRecord(store, screenId, screen);
        lastScreen = screenId;
    }
    return lastScreen;
}

Handle buildPrinterDataStore(PrinterDescription* description) {
    if (!description || !hasEveryBlock(*description)) {
        setPpdError(kPpdDamagedFile);
        return nullptr;
    }
    // The store with its root and records A to D; the block store keeps no spare room, so
    // the store is finished once its records are written.
    Handle store = newPrinterData();
    if (!store) {
        setPpdError(memFullErr);
        return nullptr;
    }
    writeDescriptionPrinterRecord(store, *description);
    writeDescriptionPaperRecords(store, *description);
    writeDescriptionScreenRecords(store, description);
    return store;
}
