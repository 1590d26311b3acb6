/*
 * Turns named CMYK, Lab or RGB values into colours of a document's colour list. An import walks a
 * scan's packed definitions, parses each one and, for a name the list lacks, calls the API form,
 * which tests the list and passes on to the function that builds and adds the colour. That
 * function notes the id of a colour built from RGB in a program-wide record. The import reads the
 * record when a later Lab definition has the same name, and clears it on leaving its loop.
 */
#include "output/eps_custom_colours.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "colour/colour_objects.h"
#include "colour/colour_table_queries.h"
#include "colour/colour_value_text.h"
#include "document/current_document.h"
#include "document/document_record.h"
#include "output/eps_comments.h"
#include "resources/colour_list_exchange.h"
#include "resources/colour_store.h"
#include "resources/colour_table_access.h"
#include "resources/resource_list.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/text_string.h"

namespace {

// Colour names are kept to 63 characters.
constexpr size_t kColourNameLimit = 63;
// The property of a colour set aside that a definition of its name brings back.
constexpr uint32_t kRevivedProperty = 4;

// The colours made from RGB values since the last import ended.
std::vector<int16_t>& rgbMadeColours() {
    static std::vector<int16_t> ids;
    return ids;
}

bool rgbMade(int16_t id) {
    const auto& ids = rgbMadeColours();
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Still null when no table is given and no document is current, so callers test the result.
ColourTable* tableOrCurrent(ColourTable* table) {
    if (table) return table;
    DocumentRecord* document = currentDocument();
    return document ? colourTableOfDocument(document->documentIndex) : nullptr;
}

// A colour of the model with the values under the name.
OrdinaryColour colourOf(const std::string& name, uint32_t model, const uint16_t* values, int32_t count) {
    // The model fills bytes 0 to 3 in host byte order, so the components are encoded from offset
    // 4. The count must fit the model: 4 for CMYK, 3 for Lab and RGB.
    char value[kColourValueTextBytes] = {};
    std::memcpy(value, &model, 4);
    int32_t offset = 4;
    encodeTextValues16(value, &offset, count, values);
    OrdinaryColour colour;
    colour.setName(name.c_str());
    int32_t which = kColourValueFirst;
    colour.setValue(&which, &model, value);
    return colour;
}

// The length is counted in bytes: 63 pass and 64 fail, so a name with multi-byte characters may
// hold fewer characters.
bool validColourName(const char* name) {
    return name && *name && std::strlen(name) <= kColourNameLimit;
}

}  // namespace

bool newColourFromCustomColour(ColourTable* table, const char* name, const uint16_t* cmyk, const uint16_t* rgb,
                               const uint16_t* lab) {
    if (!validColourName(name)) return false;
    table = tableOrCurrent(table);
    ColourListExchange* colours = table ? colourListOf(table) : nullptr;
    if (!colours || colours->isLocked()) return false;
    if (!cmyk && !lab && !rgb) return false;
    // A colour of the name that was set aside (property 4) is revived, not made again.
    if (const int16_t found = colours->findColourIdByName(name, 0); found >= 0) {
        // A live colour of the name is left alone. A revived one keeps the values it had, as the
        // given ones are not applied.
        if (colourHasProperty(table, found, kRevivedProperty) != 1) return false;
        setColourProperty(table, found, kRevivedProperty, 0);
        return true;
    }
    const uint32_t model = cmyk ? kCmykModel : lab ? kLabModel : kRgbModel;
    const uint16_t* values = cmyk ? cmyk : lab ? lab : rgb;
    int16_t id = kNoColour;
    colours->addColourDefinition(colourOf(name, model, values, cmyk ? 4 : 3), &id);
    if (id < 0) return false;
    // Exports that call this function directly add to the record too; their ids stay until an
    // import clears it.
    if (model == kRgbModel) rgbMadeColours().push_back(id);
    return true;
}

// Tests the table and the lock itself, because the plain function answers false for these as well
// as for a refused name.
int32_t apiNewColourFromCustomColour(ColourTable* table, StringRef name, const uint16_t* cmyk, const uint16_t* rgb,
                                     const uint16_t* lab, uint8_t* changed) {
    ApiCall call;
    const String* text = String::fromRef(name);
    if (!text) return call.fail(kApiOutOfRange);
    table = tableOrCurrent(table);
    ColourListExchange* colours = table ? colourListOf(table) : nullptr;
    if (!colours) return call.fail(kApiNoObject);
    if (colours->isLocked()) return call.fail(kApiLocked);
    if (!changed) return 0;
    *changed = newColourFromCustomColour(table, std::string(text->view()).c_str(), cmyk, rgb, lab) ? 1 : 0;
    return 0;
}

int32_t apiWasRgbCustomColourCreated(int16_t colourId, uint8_t* out) {
    ApiCall call;
    if (colourId < 0) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    *out = rgbMade(colourId) ? 1 : 0;
    return 0;
}

int16_t importEpsCustomColours(const EpsCommentScan& scan, ColourTable* table, uint32_t answeredModel) {
    const Handle names = scan.lists[kEpsCustomNames], definitions = scan.lists[kEpsCustomColours];
    if (!names || !definitions) return 0;
    // Without a model of its own the picture's colours are taken only when it carries
    // plate comments.
    const bool plainModel = answeredModel == 0 || answeredModel == kRgbModel || answeredModel == kCmykModel ||
                            answeredModel == kGreyModel;
    // The low byte reaches 0x40 only with bit 0x40 or 0x80 set: flags 0x23 stop here and 0x80 goes
    // on, while 0x100 alone masks to 0 and stops.
    if (plainModel && (scan.info.flags & 0xFF) < kEpsSinglePlates) return 0;
    table = tableOrCurrent(table);
    ColourListExchange* colours = table ? colourListOf(table) : nullptr;
    int16_t result = 0;
    // The record is emptied however the import ends.
    struct EmptiedAtEnd {
        ~EmptiedAtEnd() { rgbMadeColours().clear(); }
    } emptied;
    const size_t size = size_t(HandleSize(definitions));
    for (size_t from = 0; from < size && result == 0;) {
        const char* at = reinterpret_cast<const char*>(*definitions + from);
        // The bounded length copes with a last text that has no terminator. The step then passes
        // the zero byte: "0 1 0 0 (A)" at 0 has 11 characters, so the next text starts at 12.
        const std::string entry(at, strnlen(at, size - from));
        from += entry.size() + 1;
        uint16_t cmyk[4] = {}, lab[3] = {}, rgb[3] = {};
        std::string name;
        bool isLab = false;
        const uint16_t *givenCmyk = nullptr, *givenLab = nullptr, *givenRgb = nullptr;
        // Lab comes before RGB because both hold three numbers and a name, and only the closing
        // "#" tells them apart. A text without it gives error 0 too, hence the test of isLab.
        if (readCmykCustomColour(entry.c_str(), cmyk, &name, true)) givenCmyk = cmyk;
        else if (readLabCustomColour(entry.c_str(), lab, &name, true, &isLab) == 0 && isLab) givenLab = lab;
        else if (readRgbCustomColour(entry.c_str(), rgb, &name, true)) givenRgb = rgb;
        else return kEpsCustomColourMalformed;
        // Tested after parsing, so a malformed definition gives 69 even without a table, and an
        // empty list gives 0.
        if (!colours) return kApiNoObject;
        const int16_t found = colours->findColourIdByName(name, 0);
        if (found >= 0) {
            // A Lab definition replaces the colour an RGB definition of its name made.
            ColourResource* entryOfName = colours->colourById(found);
            if (givenLab && entryOfName && rgbMade(found)) {
                colours->replaceColourDefinition(*entryOfName, colourOf(entryOfName->name(), kLabModel, lab, 3), 1);
                auto& ids = rgbMadeColours();
                // With the id gone, a second Lab definition of the name leaves the first one's
                // values in place.
                ids.erase(std::remove(ids.begin(), ids.end(), found), ids.end());
            }
            continue;
        }
        const String given(name);
        uint8_t changed = 0;
        // A refused name, such as one of 64 bytes, gives 0 with changed at 0, so the import goes
        // on to the next definition.
        const int32_t made = apiNewColourFromCustomColour(table, given.ref(), givenCmyk, givenRgb, givenLab, &changed);
        if (made == kApiLocked) {
            const std::string text = programListString(kColourListBusyList, kColourListBusyText);
            AlertParamText(1000, 0, intptr_t(text.c_str()), 0, 0);
            ShowAlert(kColourListBusyAlert);
        }
        // Anything but 0 ends the loop; colours made before it stay in the list.
        result = int16_t(made);
    }
    return result;
}
