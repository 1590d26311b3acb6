// Pictures drawn on a printer that is not driven with PostScript: each picture box is drawn
// from a preview made at the output resolution, the preview preference raised for the time
// of its drawing and the picture's preview made again, both put back afterwards.
#pragma once

#include <cstdint>
#include <memory>

class ItemObject;
struct PrintSettings;

// The resolution a device pass asks of its pictures: with picture mode 1 (printFlags bits
// 22-23) the settings' resolution word, else kDefaultPictureOutputResolution.
constexpr int16_t kDefaultPictureOutputResolution = 300;
int16_t pictureOutputResolution(uint32_t printFlags, const PrintSettings& settings);

// The number that the digits of the picture file's name make, in order (other characters
// skipped); 0 without digits, without a file, or for another item. A number past 32,767 is
// held there.
int16_t fileNameNumber(ItemObject* box);

// The preview preference as it was before raisePreviewResolution, given back when the guard
// goes (restorePreviewResolution); nothing changed and nothing to give back when the item is
// no picture box, its picture is not linked as 0 or 2, or the resolution is not above the
// preference.
class PreviewResolutionGuard {
public:
    ~PreviewResolutionGuard();
    PreviewResolutionGuard(const PreviewResolutionGuard&) = delete;
    PreviewResolutionGuard& operator=(const PreviewResolutionGuard&) = delete;
    bool raised() const { return box_ != nullptr; }

private:
    friend std::unique_ptr<PreviewResolutionGuard> raisePreviewResolution(ItemObject*, int16_t);
    friend void restorePreviewResolution(PreviewResolutionGuard&);
    PreviewResolutionGuard() = default;
    uint16_t savedResolution_ = 0;
    ItemObject* box_ = nullptr;  // the box whose preview was made again; null: nothing changed
};
// A resolution of 0 is taken from the picture file's name (fileNameNumber).
std::unique_ptr<PreviewResolutionGuard> raisePreviewResolution(ItemObject* item, int16_t resolution);
void restorePreviewResolution(PreviewResolutionGuard& guard);
