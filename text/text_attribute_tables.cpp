#include "text/text_attribute_tables.h"

TextAttributeTables* currentTextAttributeTables = nullptr;
