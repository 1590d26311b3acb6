#include "pictures/picture_registry.h"

PictureRegistry::~PictureRegistry() = default;

int32_t loadPictureData(ItemObject*) { return 0; }
