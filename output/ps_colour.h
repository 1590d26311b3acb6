// Colour setting while PostScript is written: the colour service hands each change of the
// drawing colour (a colour id and its shade) to psSetColour, which writes it as a grey
// level on a plate, or as the composite job's CMYK, RGB, Lab or grey value, a named colour
// with its alternate or a colour of named inks, remembering the colour last set, whether a
// registration or spot colour's state is open and whether the text's colour is current.
// Window thread only.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "colour/colour_model.h"
#include "toolbox/memory.h"
#include "toolbox/types.h"

class ColourTable;

struct PsColourState {
    int16_t colourId = 0;
    Fixed shade = -1;        // -1: no colour set since the page began
    int16_t spotState = 0;   // 0 none, 1 after a registration colour, 2 after a named spot colour
    // The text's colour id while the colour the text writer set last is current; -2 once
    // any other colour was set (or the page began).
    int16_t textColourMark = -2;
    // The job's output-mode words (outputOptions, printFlags).
    uint32_t outputOptions = 0, printFlags = 0;
    // The job's output colour space (0 none), in which plates are separated while the
    // current space is the display's.
    uint32_t colourSpace = 0;
    // The colour resources defined on the page.
    std::set<uint32_t> writtenResources;
};
PsColourState& psColourState();
// The start of a page: no colour set, no colour resource defined.
void resetPsColourState();
// A graphics state's restore (a text's own colour ended): no colour set. The page's colour
// resources stay defined, as its dictionary is not restored.
void forgetPsColour();
// The end of a job: its output-mode words and colour go with it, so that what is drawn
// after it (another job, a picture written on its own) is not taken for a plate of it.
void clearPsColourJob();

// Whether colours go out as grey inks: on plates (separations or spot plates) and in grey
// output. A colour's ink there: on the plate being written its ink on it, in grey output
// the complement of its grey; the registration colour its shade word everywhere.
bool psWritesGreyInks();
// Whether a separated plate is being written (its colours go out as that plate's inks).
bool psWritesSeparatedPlate();
uint16_t psGreyInkOf(int16_t colourId, Fixed shade);
// The model a composite job in colour writes the document's colours in: the output colour
// space's when colours are managed, RGB when the job asks for RGB, else CMYK.
uint32_t psCompositeColourModel();

// A colour's components at the shade in RGB or CMYK (the model's four words), as a composite
// job's fills write them.
void psProcessComponentsOf(ColourTable* table, int16_t colourId, Fixed shade, uint32_t model, uint16_t* out);
// The output colour space the job's colours are converted for: the current one, or the
// job's own while the current one is the display's.
uint32_t psOutputColourSpace();
// The colour's PostScript name as a string literal ("(All)" for the registration colour).
std::string psColourNameLiteral(int16_t colourId);
// Lab components as fractions: L raised by one unit above half, a and b as they are.
void psWriteLabComponents(const uint16_t* lab);

// The colour at the shade (1.0 = 100 %); the last write's result (the writer's error word).
int16_t psSetColour(int16_t colourId, Fixed shade);
// The same for text: nothing is written while the colour is the one the text set last and no
// other colour was set since, so that pieces of text in one colour set it once.
int16_t psSetTextColour(int16_t colourId, Fixed shade);
constexpr int16_t kTextColourNotCurrent = -2;
void psWriteRegistrationColour(Fixed shade);

// The colour's PostScript name into the buffer (zero-terminated): "All" for the registration
// colour, the process colours' names, else the colour's own. Its length plus one, or 0 when
// the buffer is too small (nothing is written then).
int32_t psColourName(int16_t colourId, int32_t size, char* buffer);
// The colour's Lab value for the colour space: L, a and b as fractions, and their operator.
void psWriteLabColour(int16_t colourId, Fixed shade, uint32_t colourSpace);
// A named colour with its alternate value (Lab or RGB components) at the shade as its tint.
void psWriteSpotWithAlternate(int16_t colourId, Fixed shade, uint32_t model, const uint16_t* components);
// A colour of named inks: the shade, each ink's value, each ink's CMYK equivalent and its
// name; a single colour (a spot colour printed as process) is its own one ink.
void psWriteInkColour(int16_t colourId, Fixed shade);

// Colours by index (outputOptions bits 14 and 18): a module gives a colour the colour space
// it is written in, as a resource of the page (hook 772). The 40-byte request: the module's
// answer at 4 (non-zero: none), the request's words at 8, 20 and 24 (here the colour id,
// the colour's own model and the job's output colour space), at 12 what is asked (4 the
// resource, whose data names it; 0 its definition), 1 at 16, at 28 the object reference of
// a handle the module fills with PostScript (a colour space), at 36 a word the name takes
// in (here the job's output model).
constexpr int16_t kHookColourResource = 772;
constexpr uint32_t kOptionsColourByIndex = 1u << 18;
struct ColourResourceRequest {
    uint32_t head = 0;
    int32_t answer = 0;
    uint32_t word8 = 0;
    uint32_t asked = 0;
    uint32_t word16 = 0;
    uint32_t word20 = 0, word24 = 0;
    uint32_t data = 0;
    uint32_t spare = 0;
    uint32_t extra = 0;
};
static_assert(sizeof(ColourResourceRequest) == 40);
// The resource of the request for colours of the model: its id (the CRC-32 of its data and
// the extra word) into *id, its definition written the first time on the page. 0, or 12
// (id 0) when no module gives it.
int32_t moduleColourResource(ColourResourceRequest& request, uint32_t model, uint32_t* id);
// In colours-by-index mode, the colour's resource made the colour space (with the operator,
// set; without, left for an image); false, with nothing written, when the mode is off, the
// colour is a six-colour one or no module gives it a resource.
bool psWriteColourIndex(ColourTable* table, int16_t colourId, bool withOperator);
// The colour space of a module's resource (moduleColourResource's id) made current.
void psWriteColourResourceSpace(uint32_t id);
// The colour's value in its own model, set in the current colour space: Lab as three
// components, RGB three fractions, CMYK four, grey one (its raw value / 65536); a
// six-colour colour by its inks.
void psWriteModelColour(Fixed shade, int16_t colourId, ColourTable* table);

// A colour's inks for a model (JCMK here): its process components in the model and, in the
// ink list (a plate list, made by the caller), its spot inks with their tints. The
// registration colour puts the shade on every process plate of the model (the list's
// (plate, shade) pairs, its components 0); other colours give their value for the job's
// colour space, converted into the model unless they are a spot colour of several inks; in
// the colour-managed mode a spot colour's components are cleared, so that it goes by its own
// inks only. Spots printed as process give their process inks. 1, or 0 without a colour
// (the outputs are then empty).
struct ColourPlateValues {
    uint32_t model = 0;
    uint16_t components[kMaxColourComponents] = {};
};
// A shade's value where every ink takes the same word (the registration colour): the
// shade word on each component in grey, CMYK and six-colour output, 0xFFFF less it in RGB.
// Any other model leaves the value as it was.
void plainColourValue(Fixed shade, uint32_t model, ColourPlateValues* out);
int32_t colourPlateValues(int16_t colourId, Fixed shade, uint32_t model, ColourPlateValues* out, Handle inkList);
// A picture colour's value on the plate being written: on a separated plate its ink there
// (one component, as psGreyInkOf, the registration colour at its shade word); without
// separations and without colour output (unless `inColour`) the shade word (0 for the
// paper); the registration colour its shade word on every ink of the output model; any
// other colour its value in the job's output colour space, as CMYK when the job writes its
// colours as process inks. The value's model (grey for a plate's ink), or 0 when the colour
// has none (the components are then cleared).
uint32_t colourValueForPlate(ColourTable* table, int16_t colourId, Fixed shade, bool inColour,
                             uint16_t components[kMaxColourComponents]);

// The inks of a blend between two colours (a colour id below 0 is the paper): each ink either
// colour puts down (at most 250), its value in the first colour and in the second, its CMYK
// equivalent and its name, framed as a colour of named inks is ("[ first values ] [ second
// values ] [ [ c m y k ] ... ] [ (name) ... ]"). The registration colour is full on every ink
// the blend uses. When neither colour puts down any ink, one unit of a black that mixes to
// nothing stands in. Options: none yet (0).
void psWriteBlendInks(int16_t firstColour, Fixed firstShade, int16_t secondColour, Fixed secondShade,
                      uint32_t options);
// The inks two colours put down (a colour id below 0 is the paper), at most 250, in the
// order of first use: each ink's colour id (5, 6, 7 and 1 the process inks) and its value in
// the first and in the second colour; the registration colour is full on every one. Empty
// when neither puts down ink.
struct PsInkPair {
    int16_t id;
    uint16_t value[2];
};
std::vector<PsInkPair> psInksOfTwoColours(int16_t firstColour, Fixed firstShade, int16_t secondColour,
                                          Fixed secondShade);
// One colour of a two-colour picture or blend and the inks it puts down: each ink's colour
// id with its 16-bit value (its CMYK components as the process inks, then the inks of a
// colour of several inks or a spot's own plate), and whether it is the registration colour,
// which prints on every ink of the pair at its shade.
struct TwoColourComponents {
    int16_t colourId = -1;
    Fixed shade = 0;
    std::vector<std::pair<int16_t, uint16_t>> inks;
    bool everyInk = false;
};
// Fills the record's inks from its colour and shade; false (no inks) for a colour that puts
// down none or is not known, and when the plate list cannot be had (the output error word
// then says so).
bool buildTwoColourComponents(TwoColourComponents* record, ColourTable* table);
// The inks of both colours in the order of first use, each with its value in the first and
// in the second, at most 250; the registration colour's shade on every ink.
std::vector<PsInkPair> mergeInkMaps(const TwoColourComponents& first, const TwoColourComponents& second);
// The colour space of image samples in named inks: the inks' CMYK equivalents and names and
// the operator that makes the space of them (one sample component an ink) current.
void psWriteCustomColourList(const std::vector<int16_t>& colours);
// The same for one colour: its value in the model (CMYK as an array, Lab or else RGB as
// components), its name and the operator that makes it the current one-ink space.
void psWriteCustomColourDefinition(int16_t colourId, uint32_t model);
// Whether a blend or a two-colour picture of the two colours goes by named inks in composite
// colour output: either is a spot colour that is not printed as process, the registration
// colour or a colour of several inks.
bool psColoursUseNamedInks(int16_t firstColour, int16_t secondColour);
