#include "output/colour_comments.h"

#include <string>

#include "colour/colour_model.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "output/ink_usage.h"
#include "output/job_plates.h"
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

std::string number(uint16_t component) { return fixedDecimalText(psComponentFraction(component), 3); }

std::string colourName(ColourTable* table, int16_t id) {
    char name[1024] = {};
    getColourInfo(table, id, 0, int32_t(sizeof name) - 1, name);
    return name;
}

// One comment: its head and each entry, a line per entry after the first behind the
// continuation head, so that no line grows past its room.
class Comment {
public:
    Comment(std::string& text, int16_t head) : text_(text), head_(head) {}
    void entry(const std::string& words) {
        text_ += std::string(psListString(kPsLineParts, first_ ? head_ : kContinuation)) + " " + words + "\n";
        first_ = false;
    }

private:
    std::string& text_;
    int16_t head_;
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
    std::string text;
    std::vector<int16_t> custom;
    const bool asProcess = job.printFlags & kSpotsAsProcess;
    if (job.colourIds) {
        Comment names(text, kCustomHead);
        for (int16_t id : *job.colourIds) {
            for (int i = 0; i < 4; ++i)
                if (id == kProcessInks[i].id) process[i] = true;
            if (isProcessOrPaper(id)) continue;
            if (asProcess || !printsOnOwnPlate(table, id)) {
                // A colour mixed of process inks puts ink on the plates of its components.
                uint16_t cmyk[4] = {};
                if (componentsInModel(table, id, kFullShade, kCmykModel, cmyk))
                    for (int i = 0; i < 4; ++i) process[i] = process[i] || cmyk[i] != 0;
                continue;
            }
            names.entry(escapePsString(colourName(table, id), true));
            custom.push_back(id);
        }
    }
    std::string processText;
    for (int i = 0; i < 4; ++i)
        if (process[i]) processText += " " + std::string(psListString(kPsOperators, kProcessInks[i].name));
    if (!processText.empty())
        text += std::string(psListString(kPsLineParts, kProcessHead)) + processText + "\n";
    // The custom colours' values: CMYK for every one, then RGB and Lab for those defined so.
    Comment cmykValues(text, kCmykHead);
    std::string rgbText, labText;
    Comment rgbComment(rgbText, kRgbHead), labComment(labText, kLabHead);
    for (int16_t id : custom) {
        const std::string name = escapePsString(colourName(table, id), true);
        uint16_t c[4] = {};
        if (componentsInModel(table, id, kFullShade, kCmykModel, c))
            cmykValues.entry(number(c[0]) + " " + number(c[1]) + " " + number(c[2]) + " " + number(c[3]) + " " + name);
        uint32_t model = 0;
        char value[256] = {};
        getColourValue(table, id, 0, &model, value);
        if (model == kLabModel && componentsInModel(table, id, kFullShade, kLabModel, c))
            labComment.entry(number(c[0]) + " " + number(c[1]) + " " + number(c[2]) + " " + name);
        if ((model == kLabModel || model == kRgbModel || model == kHsbModel) &&
            componentsInModel(table, id, kFullShade, kRgbModel, c))
            rgbComment.entry(number(c[0]) + " " + number(c[1]) + " " + number(c[2]) + " " + name);
    }
    text += labText + rgbText;
    // Inks the lists above cannot name (a colour or a placed EPS picture that gives no
    // plates of its own).
    if (job.usageFlags & kUsageUnlistedPlates) text += std::string(psListString(kPsLineParts, kUnlistedInks)) + "\n";
    // An EPS file names the registration colour, which prints on every plate, as a process
    // colour of full ink (black in RGB) under its bracketed name, so that a reader takes it
    // for no custom colour of its own.
    if (epsExportMode()) {
        const std::string name = escapePsString(std::string(psListString(kPsOperators, kNameOpen)) +
                                                    colourName(table, kRegistration) +
                                                    std::string(psListString(kPsOperators, kNameClose)),
                                                true);
        if (cmykOutput) Comment(text, kCmykProcessHead).entry("1.000 1.000 1.000 1.000 " + name);
        else Comment(text, kRgbProcessHead).entry("0.000 0.000 0.000 " + name);
    }
    psWriteBytes(text.data(), int32_t(text.size()), collect);
}

int32_t apiDocumentColourComments(const char** out) {
    const std::string& text = documentColourComments();
    if (out) *out = text.c_str();
    return int32_t(text.size());
}
