// Picture files on disk for the update tests: grey TIFFs that ImageMagick writes at 72
// per inch (one point a pixel) unless asked otherwise, boxes of a UsageDocument that show
// one as imported now, and a test module that keeps one box from being updated (hook 446).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "items/picture_content.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/tests/usage_document.h"
#include "pictures/usage/picture_update.h"
#include "toolbox/tests/run_program.h"

class PictureFiles {
public:
    PictureFiles() : convert_(findTool({"convert-im6.q16", "magick", "convert"})) {}
    bool ready() const { return !convert_.empty(); }

    // A TIFF of width x height pixels ("8x6") at the path at so many per inch, its folders
    // made.
    void makeTiff(const std::string& path, const char* size, const char* perInch = "72") const {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ProgramRun r = runProgram({convert_,
                                   {"-size", size, "gradient:white-black", "-depth", "8", "-units", "PixelsPerInch",
                                    "-density", perInch, "tiff:" + path},
                                   ".",
                                   {}});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // A TIFF of the ImageMagick image type ("Grayscale", "TrueColor", "Bilevel", "Palette").
    void makeTiffOfType(const std::string& path, const char* size, const char* type) const {
        ProgramRun r = runProgram({convert_,
                                   {"-size", size, "gradient:red-blue", "-depth", std::string(type) == "Bilevel" ? "1" : "8",
                                    "-type", type, "-units", "PixelsPerInch",
                                    "-density", "72", "tiff:" + path},
                                   ".",
                                   {}});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    // A file at the path that holds no picture.
    static void writeNoPicture(const std::string& path) {
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("no picture", f);
        std::fclose(f);
    }
    // A box on the document spread showing the TIFF as it is now.
    static ItemObject* putImported(UsageDocument& doc, const std::string& path) {
        ItemObject* box = doc.putFiled(1, path, kTiffFileType);
        const PictureFileRef file{1, path};
        PictureTypeInfoBlock block{};
        EXPECT_EQ(PictureTypeInfo(file, kTiffFileType, &block), noErr);
        EXPECT_EQ(setFromImport(*pictureContentOf(box)->fileRecord(), &file, block, 0), noErr);
        return box;
    }
    static PictureFileRecord& record(ItemObject* box) { return *pictureContentOf(box)->fileRecord(); }

private:
    std::string convert_;
};

// The test module's veto: the box it keeps from updates (0 none; tests set it each time).
inline uint32_t vetoedPictureBox = 0;
inline int32_t vetoPictureBox(void* block) {
    auto* b = static_cast<MayUpdatePictureBlock*>(block);
    if (b->box == vetoedPictureBox) b->skip = 1;
    return 0;
}
