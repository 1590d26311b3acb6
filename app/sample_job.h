// The program's main job until documents can be opened and printed: a sample layout made
// in memory, the outline of its two overlapping boxes, a document file holding a layout
// with pages and items (saved, opened again and compared), the story of its text chain
// composed, a picture of the sample page with the chain's composed lines, and the
// layout's pages recorded as a metafile picture, all written as new files into an output
// folder.
// The job is a list of steps (app/main.cpp) over one SampleJob record.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/sample_text.h"
#include "document/document_index.h"
#include "geometry/shape_handle.h"
#include "toolbox/bitmaps.h"

class DocumentRecord;

struct SampleJob {
    std::string outputFolder;  // where the files go; it exists

    DocumentIndex index = -1;       // the sample layout, once made
    DocumentRecord* doc = nullptr;
    FixedRect textBox{}, pictureBox{};  // the page's two boxes, in points
    ShapeHandle outline = nullptr;      // their union

    // The picture of the sample page while it is drawn, and what the text chain came to.
    HDC pageDc = 0;
    HBITMAP pageBitmap = 0;
    HGDIOBJ pageOldBitmap = 0;
    ComposedChain chain;
    OutlinedWord outlined;  // a word of the chain's text turned into a picture box

    // The files made, each opened when made: the document file, the picture of the sample
    // page, then the recorded picture of the layout's pages.
    std::vector<int16_t> refs;
    std::vector<std::string> paths;
    int32_t documentBytes = 0;
    std::string savedLayout;  // the name of the layout the document file holds
    // The recorded picture of that layout's pages: its size in bytes and points, its pages.
    int32_t metafileBytes = 0, metafileWidth = 0, metafileHeight = 0, metafilePages = 0;
    // The PostScript file of that layout printed to a file: its size and pages.
    long long postScriptBytes = 0;
    int32_t postScriptPages = 0;

    // What failed, for the user: "cannot write /x/galley-sample-1.gdoc: disk full (-34)".
    std::string error;
    bool fail(const std::string& what);
};

// The steps, in the order the main job runs them; each answers false with job.error set.
bool makeSampleLayout(SampleJob& job);
bool makeBoxOutline(SampleJob& job);
bool createSampleFiles(SampleJob& job);
// Saves a layout into the job's document file, opens the file again into a layout of its
// own and compares the two field by field, saying what it saved, where, and whether it
// read back equal (a difference fails the job).
bool saveAndReopenLayout(SampleJob& job, DocumentRecord& layout);
// Draws the sample page's paper and boxes, to be written once the text is on it.
bool drawSamplePage(SampleJob& job);
// Marks the sample page as the layout view shows the layout's first page: its shadow and
// frame on the pasteboard, and its margin and column guides behind the page's boxes.
bool markSamplePage(SampleJob& job, DocumentRecord& layout);
// Types a sentence at the end of the layout's text chain, key by key through the text
// box's key handler, undoes the typing and redoes it, saying what it did.
bool typeSampleText(SampleJob& job, DocumentRecord& layout);

// Composes the layout's text chain, turns one of its words into a picture box shaped as
// the word's letters, and draws the chain's boxes, lines and that box onto the sample page,
// below the page's own boxes, saying how many lines went into how many boxes and what the
// word became. The layout must be the current document.
bool composeSampleText(SampleJob& job, DocumentRecord& layout);
bool writeSamplePicture(SampleJob& job);
// Gives the first picture box of the layout a colour of the colour books shipped with the
// program as its background, found by name, and says which; says nothing when the books
// are not there.
bool colourSampleBox(SampleJob& job, DocumentRecord& layout);
// Records the layout's pages as its layout view draws them into a picture, writes the
// picture into the job's metafile file and reads the file back through the metafile
// walker, saying what the picture holds. The layout must be open.
bool recordSamplePages(SampleJob& job, DocumentRecord& layout);

// Prints the layout to the job's PostScript file through the print kind, as printing to
// a file does, and says how many pages went into how many bytes.
bool printSamplePages(SampleJob& job, DocumentRecord& layout);

// Says what was made and where; the files stay for the user to look at.
bool reportSampleFiles(SampleJob& job);
// Closes the layout and the files. After a failure the files the job made are removed:
// they are incomplete, and nothing else was ever in them.
void finishSampleJob(SampleJob& job, bool succeeded);
