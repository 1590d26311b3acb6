// Stretches of character runs that a composition state treats alike: two runs belong to
// one stretch when their attributes are equal once the attributes the state does not care
// about are set to a neutral value. One RunAttributeMask per state, held by the
// program-wide RunMaskSet; a RunWalker made for a state extends a stretch run by run.
// The masks of the OpenType states also neutralise the features the run's font lacks for
// script 'latn' and language 'ENG '. Window thread only.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>

#include "resources/resource_records.h"
#include "toolbox/types.h"

class CompositionJob;
class Story;
namespace registry {
class FontObject;
}

// An attribute mask: up to 30 attribute codes to neutralise, the style bits forced on in
// the block's style word and the feature bits forced on in its feature word.
class RunAttributeMask {
public:
    static constexpr int32_t kMaxCodes = 30;
    RunAttributeMask(std::initializer_list<int32_t> codes, uint16_t styleBits, uint32_t featureSet);
    virtual ~RunAttributeMask() = default;
    // The feature bits code 27 ORs into the block's feature word.
    virtual uint32_t neutralFeatures(const StyleCharacterAttributes& block) const;
    // Whether the font offers the feature for the script and language.
    virtual bool featureQuery(const registry::FontObject* font, FourCharCode script, FourCharCode language,
                              FourCharCode feature) const;

    std::array<int32_t, kMaxCodes> codes{};
    uint16_t count = 0;
    uint16_t styleBits = 0;
    uint32_t featureSet = 0;
};

// A mask whose neutral features are those the block's font lacks (of the 25): runs that
// differ only in such a feature are alike.
class FeatureCheckedMask : public RunAttributeMask {
public:
    using RunAttributeMask::RunAttributeMask;
    uint32_t neutralFeatures(const StyleCharacterAttributes& block) const override;
};

// The seven masks, one per state that walks stretches (A state 4, B 5, C and D 7, E 18,
// F 19, G 20).
struct RunMaskSet {
    std::array<std::unique_ptr<RunAttributeMask>, 7> masks;
};
enum RunMaskIndex : int32_t { kRunMaskA, kRunMaskB, kRunMaskC, kRunMaskD, kRunMaskE, kRunMaskF, kRunMaskG };
// The program-wide set, made on first use and kept until exit.
RunMaskSet& runMaskSet();

struct RunWalker {
    Story* story = nullptr;
    int32_t limit = 0;
    const RunAttributeMask* mask = nullptr;
};
// A walker for state 4, 5, 7, 18, 19 or 20 (state 7: mask C from document value 13, D
// below, the value taken as a signed 16-bit number); null for any other state.
std::unique_ptr<RunWalker> newRunWalker(RunMaskSet& set, Story* story, int32_t limit, int32_t state,
                                        int32_t documentValue);

// Writes the neutral value of each of the mask's codes into the block and the run's
// 16-bit value, in the mask's order.
void neutraliseAttributes(const RunAttributeMask& mask, StyleCharacterAttributes* block, uint16_t* value);
// The features the block enables that the mask's featureQuery finds in the block's font
// (at scale 1.0) for 'latn' and 'ENG '.
void supportedFeatureSet(const RunAttributeMask& mask, uint32_t* out, const StyleCharacterAttributes& block);

// From the run that holds position p, the runs that follow while they equal it under the
// walker's mask, never past the paragraph of p; answers the stretch's end (at most the
// limit), with the first run's index and the number of whole runs taken.
int32_t extendRun(const RunWalker& walker, int32_t p, int32_t* runIndex, int32_t* runCount, int32_t* endPosition);

// What a composition job's state asks of the stretches of its story: a walker for the
// job's story, the state and the document value the job reports (its composition
// version). Null for a job without a story or a state that walks no stretches.
class CompositionFacet {
public:
    explicit CompositionFacet(const CompositionJob& job) : job_(job) {}
    std::unique_ptr<RunWalker> runWalker(int32_t limit, int32_t state) const;

private:
    const CompositionJob& job_;
};
