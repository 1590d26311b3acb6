#include "items/item_object.h"

ItemObject::~ItemObject() = default;
