#include "pictures/picture_registry.h"

PictureRegistry::~PictureRegistry() = default;
