// The OpenType phases of a composition job: glyph substitution (state 18) and glyph
// positioning (state 19) of each run's glyph entries by the features of the run, through
// the OpenType layout service; and the write-back of their results into the job's
// LineItemList, which the phases and their tests share.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "text/composition/composition_phases.h"
#include "toolbox/opentype_service.h"
#include "toolbox/types.h"

class LineItemList;

// Writes a run's substituted glyphs back into its entries first to first + count - 1, by
// each output glyph's source entry: a changed glyph is stored with the advance that
// advanceOf (source entry, new glyph) gives; a ligature of n components takes the
// characters of the n - 1 entries after its source (each counted only when its text
// position differs from the one before) and flag 12, and those entries go; a further glyph
// of a one-to-many substitution gets a new entry after its source, at the same text
// position, with no characters and flag 1. Answers the change in the number of entries.
int32_t writeBackSubstitution(LineItemList& list, int32_t first, int32_t count, const std::vector<OpenTypeGlyph>& out,
                              const std::function<Fixed(int32_t entry, uint16_t glyph)>& advanceOf);

// Writes a run's positions back into its entries first to first + count - 1; an entry
// before the range start (firstInRange) without flag 1 keeps its offset.
void writeBackPositions(LineItemList& list, int32_t first, int32_t count, const std::vector<OpenTypePosition>& positions,
                        int32_t firstInRange);

// State 18: substitutes each run's glyphs by the features of its attributes (feature bits
// 0, 1 and 8 only while options 16, 17 and 24 allow them; bit 5 through the positional
// forms). Registered for its state by this file.
class OpenTypeSubstitutionPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};

// State 19: positions each run's glyphs by the features of its attributes, and by 'kern'
// when the job uses OpenType kerning.
class OpenTypePositioningPhase : public CompositionPhaseHandler {
public:
    void run(CompositionJob& job) override;
};
