/*
 * Raises the shared picture preview preference for the drawing of one picture box and puts it
 * back. The guard made by raisePreviewResolution keeps the old value, and its destructor undoes
 * both the preference and the preview made from it. Guards must not overlap out of order: one made
 * while another is raised saves the raised value as its own starting point.
 */
#include "output/device_pictures.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "modules/app_preferences.h"
#include "output/print_settings.h"
#include "pictures/boxes/picture_box_changes.h"
#include "pictures/boxes/picture_images.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/usage/picture_link_status.h"

int16_t pictureOutputResolution(uint32_t printFlags, const PrintSettings& settings) {
    // Flags of 0x00400000 give mode 1 and the settings' word; 0x00800000 gives mode 2 and the
    // default.
    return ((printFlags >> 22) & 3) == 1 ? settings.resolution : kDefaultPictureOutputResolution;
}

int16_t fileNameNumber(ItemObject* box) {
    PictureContent* content = box && box->kind == kItemPictureBox ? pictureContentOf(box) : nullptr;
    const PictureFileRecord* record = content ? content->fileRecord() : nullptr;
    if (!record) return 0;
    const char* path = record->path;
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    // Every digit adds a place; a name of many digits is held at the largest resolution.
    int32_t number = 0;
    // The array's end also stops the scan, so a path without a zero byte is not overrun. Digits of
    // the extension count too: "a12.mp3" gives 1, 12, 123.
    for (const char* c = name; c < path + sizeof record->path && *c; ++c)
        if (*c >= '0' && *c <= '9') number = std::min<int32_t>(number * 10 + (*c - '0'), INT16_MAX);
    return int16_t(number);
}

std::unique_ptr<PreviewResolutionGuard> raisePreviewResolution(ItemObject* item, int16_t resolution) {
    std::unique_ptr<PreviewResolutionGuard> guard(new PreviewResolutionGuard);
    Handle preferences = appPreferences();
    guard->savedResolution_ = preferences ? preferenceWord(preferences, kPrefPicturePreviewResolution) : 0;
    if (!preferences || !item || item->kind != kItemPictureBox || !pictureContentOf(item)) return guard;
    const int16_t status = pictureLinkStatus(item, false);
    if (status != 0 && status != 2) return guard;
    if (resolution == 0) resolution = fileNameNumber(item);
    // The preference 0 stands for 72.
    const uint16_t current = guard->savedResolution_ ? guard->savedResolution_ : 72;
    if (resolution <= 0 || uint16_t(resolution) <= current) return guard;
    setPreferenceWord(preferences, kPrefPicturePreviewResolution, uint16_t(resolution));
    // Set before the preview is made again, so that an exception there still puts the preference
    // back.
    guard->box_ = item;
    refreshPictureScreenPreview(item);
    return guard;
}

void restorePreviewResolution(PreviewResolutionGuard& guard) {
    if (!guard.box_) return;
    if (Handle preferences = appPreferences())
        setPreferenceWord(preferences, kPrefPicturePreviewResolution, guard.savedResolution_);
    refreshPictureScreenPreview(guard.box_);
    guard.box_ = nullptr;
}

PreviewResolutionGuard::~PreviewResolutionGuard() { restorePreviewResolution(*this); }
