#include "toolbox/char_classes.h"

bool CharIsClassB(uint16_t c) { return c == 32 || (c >= 9 && c <= 13); }
