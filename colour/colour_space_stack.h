// The two program-wide stacks that tell the colour code for which destination it makes
// colours: the colour-space stack (the display 'VDSP' at the bottom, pushed at start-up;
// drawing and output push their destination's code around their work) and the output
// set-up stack, which also keeps the registry of output kinds and their owners. The
// colour-space entries report through the error pair.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "modules/hook_bus.h"
#include "toolbox/memory.h"
#include "toolbox/record_layout.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"

struct OutputDeviceRecord;
struct PrintSettings;

constexpr FourCharCode kDisplayColourSpace = fourCC("VDSP");
constexpr FourCharCode kNoColourSpace = fourCC("VNON");
constexpr int16_t kHookColourSpaceModel = 786;

// What a colour space wants: its model, its separation mode (0 whole colours, 1 composite
// separation, 2 per plate), its kind (7 forces composite separation) and a module's word.
struct ColourSpaceModel {
    uint32_t model = 0;
    int32_t separationMode = 0;
    int32_t kind = 0;
    int32_t extra = 0;
};

// The colour-space codes, used as a stack at the back of the queue; one program-wide
// instance, which the entries below work on.
class ColourSpaceStack {
public:
    std::deque<FourCharCode> codes;
};

int32_t pushColourSpace(FourCharCode code);
int32_t currentColourSpace(FourCharCode* code);
// Removes the top entry, which must be `code`; the last entry stays.
int32_t popColourSpace(FourCharCode code);
// Holds a colour space pushed for its life and pops it at its end (nothing when the push
// was refused).
class ColourSpaceGuard {
public:
    explicit ColourSpaceGuard(FourCharCode code) : code_(code), pushed_(pushColourSpace(code) == 0) {}
    ~ColourSpaceGuard() {
        if (pushed_) popColourSpace(code_);
    }
    ColourSpaceGuard(const ColourSpaceGuard&) = delete;
    ColourSpaceGuard& operator=(const ColourSpaceGuard&) = delete;

private:
    FourCharCode code_;
    bool pushed_;
};
// Modules answer through hook 786; without them the display wants RGB and every other
// space the record's own model, or CMYK when it names none.
int32_t colourSpaceModel(FourCharCode code, ColourSpaceModel* record);
uint32_t currentColourSpaceModel();
// Start-up: pushes the display. Clearing empties the stack (the program's end, and tests).
void startColourSpaceStack();
void clearColourSpaceStack();
int32_t colourSpaceDepth();

// What the colour code reads of an output job's set-up, in the order of its words: the
// plate word, a word the colour code leaves alone, the flag word, and the colour-space code
// that the job pushes on the colour-space stack while it runs. The output code owns the
// record and pushes it on the set-up stack around its job.
struct OutputSetup {
    uint16_t plateWord = 0;
    uint16_t secondWord = 0;
    uint16_t flagWord = 0;
    FourCharCode colourSpace = 0;
    // What the output code keeps beside for its job: the job's settings, the printer data
    // store of its printer description, the screens of its spot plates (a 32-bit count,
    // then 20-byte screen records) and the screen presets built from the printer data on
    // first need. The colour code reads none of them; the set-up's owner disposes the
    // presets (disposeScreenPresets).
    PrintSettings* printSettings = nullptr;
    Handle printerData;
    Handle spotScreens;
    Handle screenPresets;
    bool screenPresetsBuilt = false;
    // The built-in printer description number that the description loading chose.
    int16_t builtinDescription = 0;
    uint16_t jobFlags = 0;  // the job record's flags
    // The chosen printer's device record, which the job owns; the placement reads it.
    const OutputDeviceRecord* device = nullptr;
    // The separators of page-range texts (range, then list); 0 takes the preferences'.
    uint8_t rangeSeparator = 0;
    uint8_t listSeparator = 0;
    // What modules set on the job in progress: the clip shape (the set-up's owner disposes
    // it) and its option byte, the page range the job's pages came from, and a value pair
    // of their own.
    Handle clipShape;
    uint8_t clipOption = 0;
    uint8_t allPages = 1;
    int16_t rangeFirst = 1, rangeLast = 32767;
    int32_t valuePair[2] = {};
};
// Job flag: no alert for a printer description that is missing.
constexpr uint16_t kSetupJobNoMissingDescriptionAlert = 1u << 3;
constexpr uint16_t kSetupPlateBits = 0xD000;       // plate word: plates chosen for separations
constexpr uint16_t kSetupSeparations = 0x0002;     // flag word: separations are written
constexpr uint16_t kSetupValuesThroughSpace = 0x4000;  // colour values through the colour space
constexpr uint16_t kSetupNoSeparations = 0x8000;   // flag word: no separations whatever else says
// True when the set-up writes separations: flag 0x2 or a plate bit, and never with 0x8000.
bool setupSeparates(const OutputSetup* setup);

// The plate being written (a colour id) while separations are written, -4 otherwise; the
// output code sets it for each plate.
int16_t currentPlate();
void setCurrentPlate(int16_t colourId);
// The two mode words of the print job in progress; null when no print job runs. The print
// code keeps the record and names it here for the length of its job.
struct PrintJobModes {
    int16_t first = 0;
    int16_t second = 0;
};
const PrintJobModes* printJobModes();
void setPrintJobModes(const PrintJobModes* modes);

// Output kinds mapped to the id of the module (or the program's own) that handles them,
// and the set-ups of the output jobs in progress (the back is the current one). It owns
// neither.
class OutputSetupStack {
public:
    std::map<uint32_t, uint32_t> kinds;
    std::deque<OutputSetup*> setups;
};

// Message 740 to the owner of an output kind: its display name, a new String whose
// reference the owner puts into answer (the asker deletes it).
#define KIND_NAME_BLOCK_FIELDS(FIELD)  \
    FIELD(zero0, 0, int32_t, swap)     \
    FIELD(zero4, 4, int32_t, swap)     \
    FIELD(kind, 8, uint32_t, swap)     \
    FIELD(answer, 12, uint32_t, swap)  \
    FIELD(flag, 16, uint8_t, keep)     \
    FIELD(rest, 17, uint8_t[7], keep)
GALLEY_RECORD(KindNameBlock, 24, KIND_NAME_BLOCK_FIELDS)
constexpr int16_t kMessageKindName = 740;

// Built on first use and destroyed by the clean-up list at exit.
OutputSetupStack* outputSetupStack();
// The kind and the id of the module that serves it: false, and nothing added, for kind 0
// or a kind registered already (the first module stays).
bool registerOutputKindModule(uint32_t kindCode, uint32_t moduleId);
// The kind for the module of the owner code: 0 when added, 12 when not (as above).
int32_t registerOutputKind(uint32_t kindCode, uint32_t ownerCode);
// A new handle of every kind code in ascending order (32 bits each); 4 for a null pointer.
int32_t listOutputKinds(Handle* handle);
// The display name that the kind's owner gives (message 740, the flag byte travelling with
// it), put into out; empty when the kind has no owner or the owner gives none.
void moduleNameOfKey(const OutputSetupStack* stack, String* out, uint32_t kindCode, uint8_t flag);
// A new String, the caller's, with the kind's display name: its reference in *nameOut (0
// first). Error pair: 5 for a null out, 4 for kind 0 or VNON.
int32_t outputKindName(uint32_t kindCode, int32_t flag, StringRef* nameOut);
OutputSetup* currentOutputSetup();
void pushOutputSetup(OutputSetup* setup);
// Takes the set-up off when it is the current one; whether it did.
bool popOutputSetup(OutputSetup* setup);
