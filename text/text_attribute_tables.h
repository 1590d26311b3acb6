// The paragraph and character format records of a document's model, and the program-wide
// pointer to the tables that text code is working with.
#pragma once

class TextAttributeTables;

// The tables of the model that text code is working with; null when none. Cleared when
// the document whose model holds them closes.
extern TextAttributeTables* currentTextAttributeTables;
