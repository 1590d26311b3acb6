// Colours appended from another document: the by-name merge of one colour list into another
// (a multi-ink colour's inks become the target's colours of the same names), the appender
// that the document-to-document append uses for the colour kind, and the name lookup of a
// list. The Colours dialog's Append adds colours through the same merge. Window thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolbox/memory.h"

class ColourResourceList;
class DocumentRecord;

// Adds the source's colours to the target by name, the ordinary colours first so that the
// multi-ink colours find their inks: a colour of a name the target holds replaces the
// target's definition when it differs, any other is added (under its own id when the
// target has it free). A multi-ink colour whose ink the target lacks by name is skipped.
// Answers the ids of the target's colours added or changed.
std::vector<int16_t> appendColoursByName(ColourResourceList& target, const ColourResourceList& source);

// Brings the target into line with the source by name: the target's colours whose names the
// source lacks go, the others are added or updated as appendColoursByName does, and the
// target takes the source's header word. 13 when the target is locked or a colour may not
// go; 0 else (also for a list merged with itself).
int32_t mergeColourListByName(ColourResourceList& target, const ColourResourceList& source);

// Writes the list's colours into the destination as a whole: 13 when the destination is
// locked, 0 else.
int32_t copyColourListTo(const ColourResourceList& list, ColourResourceList& destination);

// Reads the list's colours from the first size bytes of the handle, the colour block of a
// list's stored form: 0, also for a null handle (nothing read); -39 when the size is not
// within the handle; 12 when the block fails its check; the list is kept on any failure.
int32_t readColourListFromHandle(ColourResourceList& list, Handle handle, int32_t size);

// The position of the first colour of the list whose name equals the name, -1 when none.
int32_t indexOfNamedColour(const ColourResourceList& list, const std::string& name);

class ColourAppender {
public:
    // sourceView: the document whose colours come, null for the application's default
    // colours; target: the list the colours are written into.
    ColourAppender(DocumentRecord* sourceView, ColourResourceList& target, int32_t word);
    virtual ~ColourAppender() = default;

    // The stream form of the source's colours, read when the source document has no
    // colour table of its own; not owned.
    void setStreamHandle(Handle handle, int32_t size) {
        streamHandle_ = handle;
        streamSize_ = size;
    }

    // The operation for a colour-list resource: its list is filled from the source (the
    // source document's table by name, else the stream handle; the application's default
    // colours without a source view) and then written into the target. Answers 0.
    virtual int32_t appendColourList(ColourResourceList& resourceList);
    // Adds the resource's colours into the target list by name. Answers 0.
    virtual int32_t registerAppendedColour(const ColourResourceList& resourceList);

    int32_t word() const { return word_; }

private:
    DocumentRecord* sourceView_;
    ColourResourceList& target_;
    int32_t word_;
    Handle streamHandle_ = nullptr;
    int32_t streamSize_ = 0;
};
