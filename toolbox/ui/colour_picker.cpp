/*
 * Runs a modal dialog that edits a colour's three 16-bit components as whole numbers from 0 to
 * 255. PickColour copies the caller's colour into a pane; the set-up event fills the fields from
 * that copy, the OK check vets them and the OK event writes changed ones back. The copy reaches
 * the caller only when the run ends with item 1 and the pane heard the OK event.
 */
#include "toolbox/ui/colour_picker.h"

#include "toolbox/fixed_math.h"
#include "toolbox/ui/dialog_manager.h"

namespace {

constexpr int16_t kComponentItems[3] = {kPickerRed, kPickerGreen, kPickerBlue};

// A 16-bit component as the 0-255 value shown, and back (255 is full scale).
int32_t shownOf(uint16_t component) { return (int32_t(component) * 255 + 32767) / 65535; }
// 255 * 257 is 65535, so full scale maps to full scale and shownOf gives each shown number back.
// The other way loses bits: 4660 is shown as 18, which comes back as 4626.
uint16_t componentOf(int32_t shown) { return static_cast<uint16_t>(shown * 257); }

class ColourPickerPane : public DialogPane {
public:
    ColourPickerPane(const std::string& prompt, const PickerColour& start)
        : DialogPane(kColourPickerDialogId), working(start), prompt_(prompt.substr(0, kPickerPromptLimit)) {}
    PickerColour working;

    int32_t handleEvent(DialogEvent& event) override {
        switch (event.code) {
        case kDlgEventTitle: return describe(event, prompt_, true);
        case kDlgEventDefineItems:
            DlgDefineItem(1, DlgItemKind::button);
            DlgDefineItem(2, DlgItemKind::button);
            DlgDefineItem(kPickerPrompt, DlgItemKind::label);
            for (int16_t item : kComponentItems) DlgDefineNumericItem(item, 0, 255 * kFixedOne, 0);
            return 1;
        case kDlgEventSetUp:
            DlgSetItemText(kPickerPrompt, prompt_);
            for (int i = 0; i < 3; ++i) DlgSetItemFixed(kComponentItems[i], shownOf(*component(i)) << 16);
            return 1;
        case kDlgEventCheckOk:
            // A field that holds no whole number from 0 to 255 keeps the picker open.
            for (int16_t item : kComponentItems) {
                Fixed v = 0;
                // Numbers outside the defined range make DlgGetItemFixed answer nonzero; the low
                // 16 bits are the fraction, so 12.5 (0xC8000) is refused here.
                if (DlgGetItemFixed(item, &v) != 0 || (v & 0xFFFF)) event.result = kDlgRefuse;
            }
            return 1;
        case kDlgEventOk:
            for (int i = 0; i < 3; ++i) {
                Fixed v = 0;
                if (DlgGetItemFixed(kComponentItems[i], &v) != 0) continue;
                const int32_t shown = v >> 16;
                // Writing back an unchanged field would round its component, so only a different
                // number is stored.
                if (shown != shownOf(*component(i))) *component(i) = componentOf(shown);
            }
            picked_ = true;
            return 1;
        default: return 0;
        }
    }
    bool picked() const { return picked_; }

private:
    uint16_t* component(int i) { return i == 0 ? &working.red : i == 1 ? &working.green : &working.blue; }

    std::string prompt_;
    bool picked_ = false;
};

}  // namespace

bool PickColour(const std::string& prompt, PickerColour* colour) {
    if (!colour) return false;
    ColourPickerPane pane(prompt, *colour);
    if (DlgRunModal(&pane) != 1 || !pane.picked()) return false;
    *colour = pane.working;
    return true;
}
