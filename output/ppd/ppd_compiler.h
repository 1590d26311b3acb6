// The PPD statement interpreter: reads an open PPD file statement by statement and fills
// an empty compiled printer description, then decodes the separation and page size names
// and locates each list's default entry.
#pragma once

#include <cstdint>

#include "output/ppd/printer_description.h"

// True when the file was read to its end or to an error found in a statement (the error
// word says which: 10001 after a normal end); false when reading could not start.
bool compilePpdFile(PrinterDescription* description, int16_t fileRef);

template <class Entry>
Entry* findListOption(DescriptionList<Entry>* list, const char* name);
// Adds an entry with the statement's option keyword and translation at the end of the
// list; null with the error in the error word when the list cannot grow.
template <class Entry>
Entry* appendListEntry(DescriptionList<Entry>* list, const PpdStatement* statement);
// The same for an option list; offered to add-on modules, so that a module that supplies
// a description through hook 605 can fill option lists from its own statements.
DescriptionOption* appendListOption(DescriptionOptionList* list, const PpdStatement* statement);

void parseCustomParameter(const char* value, DescriptionCustomParameter* parameter);
template <class Entry>
void resolveListDefault(DescriptionList<Entry>* list, bool moveToFront);
void decodeSeparationNames(DescriptionSeparationList* list);
void decodePaperNames(DescriptionPaperList* list);
