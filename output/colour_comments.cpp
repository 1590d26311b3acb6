#include "output/colour_comments.h"

#include <string>

#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "output/ink_usage.h"
#include "output/job_plates.h"
#include "output/print_settings.h"
#include "output/ps_draw_procs.h"
#include "output/ps_stream.h"

namespace {

constexpr int16_t kContinuation = 1, kCmykHead = 10, kCustomHead = 13, kProcessHead = 15, kUnlistedInks = 40,
                  kRgbHead = 44, kCmykProcessHead = 45, kRgbProcessHead = 46, kLabHead = 57;
constexpr int16_t kNameOpen = 31, kNameClose = 17;
constexpr int16_t kBlackName = 25, kCyanName = 28, kMagentaName = 29, kYellowName = 30;
constexpr uint32_t kColourOutput = 0x1, kCmykBits = kPsCmykOutputBits, kRgbBits = kPsRgbOutputBits;
constexpr uint32_t kSeparations = 0x2, kSpotsAsProcess = 1u << 15, kSeparationComments = 0x80000;
constexpr uint32_t kPlateBitsShift = 7;
constexpr Fixed kFullShade = 0x10000;
constexpr int16_t kRegistration = 8;
// The process colours by id and the flag each sets: cyan, magenta, yellow, black.
struct ProcessInk {
    int16_t id;
    int16_t name;
};
constexpr ProcessInk kProcessInks[4] = {{5, kCyanName}, {6, kMagentaName}, {7, kYellowName}, {1, kBlackName}};

bool isProcessOrPaper(int16_t id) { return id == 0 || id == 1 || (id >= 5 && id <= 8); }

std::string colourName(ColourTable* table, int16_t id) {
    char name[1024] = {};
    getColourInfo(table, id, 0, int32_t(sizeof name) - 1, name);
    return name;
}

// One comment: its head before the first entry and the continuation head before each
// further one, each entry on a line of its own so that no line grows past its room.
// Everything goes to the stream with the writer's collect flag.
class Comment {
public:
    Comment(int16_t head, bool collect) : head_(head), collect_(collect) {}
    // The head of the next line; the caller writes the values and then ends the line.
    void start() {
        psWriteListString(kPsLineParts, first_ ? head_ : kContinuation, kPsSpaceAfter, collect_);
        first_ = false;
    }
    void end(const std::string& name) { psWriteLineEx(name, collect_); }

private:
    int16_t head_;
    bool collect_;
    bool first_ = true;
};

}  // namespace

void writeDocumentColourComments(const ColourCommentJob& job, bool collect) {
    if (collect) documentColourComments().clear();
    ColourTable* table = job.table;
    const bool separations = job.printFlags & kSeparations;
    // Composite colour output names its inks; separations only when the settings ask.
    const bool composite = (job.outputOptions & kColourOutput) && !separations;
    if (!composite && !(job.extraFlags & kSeparationComments)) {
        return;
    }
    const bool cmykOutput = !(job.outputOptions & kRgbBits) || (job.outputOptions & kCmykBits) || separations;
    bool process[4] = {};
    for (int i = 0; i < 4; ++i) process[i] = job.usageFlags & (1u << (kPlateBitsShift + i));
    if (!cmykOutput)
        for (bool& p : process) p = true;
    std::vector<int16_t> custom;
    // Spot colours printed as process colours are process ink here, as the job's colour
    // writer makes them in every output (separated or not).
    const bool asProcess = job.printFlags & kSpotsAsProcess;
    std::vector<std::string> names;
    if (job.colourIds) {
        for (int16_t id : *job.colourIds) {
            for (int i = 0; i < 4; ++i)
                if (id == kProcessInks[i].id) process[i] = true;
            if (isProcessOrPaper(id)) continue;
            if (asProcess || !printsOnOwnPlate(table, id)) {
                // A colour mixed of process inks puts ink on the plates of its components.
                uint16_t cmyk[4] = {};
                if (colourCmykValues(table, id, kFullShade, cmyk))
                    for (int i = 0; i < 4; ++i) process[i] = process[i] || cmyk[i] != 0;
                continue;
            }
            custom.push_back(id);
        }
    }
    Comment customNames(kCustomHead, collect);
    for (int16_t id : custom) {
        customNames.start();
        customNames.end(escapePsString(colourName(table, id), true));
    }
    bool anyProcess = false;
    for (int i = 0; i < 4; ++i) anyProcess = anyProcess || process[i];
    if (anyProcess) {
        psWriteListString(kPsLineParts, kProcessHead, 0, collect);
        for (int i = 0; i < 4; ++i)
            if (process[i]) psWriteListString(kPsOperators, kProcessInks[i].name, kPsSpaceBefore, collect);
        psWriteLineEx("", collect);
    }
    // The custom colours' values: CMYK for every one (its output value when that is CMYK,
    // else its conversion), then Lab and RGB for those defined so.
    const bool keepPlates = (separations || (job.outputOptions & kGeneralPlateListBits)) && !asProcess;
    Comment cmykValues(kCmykHead, collect);
    for (int16_t id : custom) {
        uint16_t c[kMaxColourComponents + 2] = {};
        uint32_t model = 0;
        if (!(colourOutputValue(table, keepPlates, id, kFullShade, &model, c) && model == kCmykModel) &&
            !componentsInModel(table, id, kFullShade, kCmykModel, c))
            continue;
        cmykValues.start();
        psWriteCmykComponentsEx(c, false, collect);
        cmykValues.end(escapePsString(colourName(table, id), true));
    }
    auto definedIn = [&](int16_t id) {
        uint32_t model = 0;
        char value[256] = {};
        getColourValue(table, id, 0, &model, value);
        return model;
    };
    Comment labComment(kLabHead, collect);
    for (int16_t id : custom) {
        uint16_t c[4] = {};
        if (definedIn(id) != kLabModel || !componentsInModel(table, id, kFullShade, kLabModel, c)) continue;
        labComment.start();
        psWriteThreeComponents(c, collect);
        labComment.end(escapePsString(colourName(table, id), true));
    }
    Comment rgbComment(kRgbHead, collect);
    for (int16_t id : custom) {
        const uint32_t model = definedIn(id);
        uint16_t c[4] = {};
        if ((model != kLabModel && model != kRgbModel && model != kHsbModel) ||
            !componentsInModel(table, id, kFullShade, kRgbModel, c))
            continue;
        rgbComment.start();
        psWriteRgbComponentsEx(c, false, false, collect);
        rgbComment.end(escapePsString(colourName(table, id), true));
    }
    // Inks the lists above cannot name (a colour or a placed EPS picture that gives no
    // plates of its own).
    if (job.usageFlags & kUsageUnlistedPlates) psWriteListString(kPsLineParts, kUnlistedInks, kPsLineEndAfter, collect);
    // An EPS file names the registration colour, which prints on every plate, as a process
    // colour of full ink (black in RGB) under its bracketed name, so that a reader takes it
    // for no custom colour of its own. The name goes inside a string literal.
    if (epsExportMode()) {
        const std::string name = escapePsString(std::string(psListString(kPsOperators, kNameOpen)) +
                                                    colourName(table, kRegistration) +
                                                    std::string(psListString(kPsOperators, kNameClose)),
                                                true);
        Comment registration(cmykOutput ? kCmykProcessHead : kRgbProcessHead, collect);
        registration.start();
        const uint16_t full[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, black[3] = {0, 0, 0};
        if (cmykOutput) psWriteCmykComponentsEx(full, false, collect);
        else psWriteRgbComponentsEx(black, false, false, collect);
        psWriteCStringEx(name, collect);
        psWriteLineEx("", collect);
    }
}

int32_t apiDocumentColourComments(const char** out) {
    const std::string& text = documentColourComments();
    if (out) *out = text.c_str();
    return int32_t(text.size());
}
