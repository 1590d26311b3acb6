// The plates a placed EPS picture carries (a DCS file: one file per plate, or its plates
// as sections of the picture's own file after the composite), chosen for the plate being
// separated. Plate file names come from the picture's comments: a name is taken only as a
// plain name in the picture's own folder, and only a regular file is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/layout_view.h"
#include "toolbox/text_string.h"

#include "output/eps_comments.h"

// The full path of a plate file named by a picture in folder: 0, or -43 (missing) for a
// name that is empty, has a '/', is "." or "..", makes a path too long for a record's
// name, or is not a regular file there (a link is not followed).
int16_t locatePlateFile(const std::string& folder, const char* name, std::string* path);
// Hook 224 (raised in module order): the folder of a plate file. Its block holds references
// to the plate file's name and to the picture's folder; a module that keeps the plate files
// elsewhere puts a reference to its folder's text in folder (0 or the given one keep the
// picture's). The name is looked up there as locatePlateFile allows, a plain name only.
constexpr int16_t kHookPlateFileFolder = 224;
#pragma pack(push, 1)
struct PlateFileFolderBlock {
    uint32_t unused = 0;
    int32_t result = 0;
    StringRef name = 0;
    StringRef folder = 0;
    int16_t volume = 0;
    int16_t unused2 = 0;
};
#pragma pack(pop)
static_assert(sizeof(PlateFileFolderBlock) == 20);
// The folder the plate file of that name is looked up in: the picture's, or a module's.
std::string plateFileFolder(const std::string& pictureFolder, const char* name);
// For plates in files of their own (a first record with neither start nor end): each
// record's name becomes the file's full path, or its lookup error is set. 0 when every
// plate file was found, else the last error.
int16_t resolveEpsPlateFiles(const std::string& picturePath, EpsPlateFileRecord* records, size_t count);

// A plate's bytes: the source to read and the section of it.
struct EpsPlateData {
    std::unique_ptr<EpsByteSource> source;
    uint64_t start = 0, end = 0;
};
// The record's data: its section of the picture (picture, when the record has a start or
// end), or its plate file (opened as locatePlateFile allows): the whole file, or the PostScript
// section of its DOS EPS binary header. 0, or -43 (also for a damaged binary header).
int16_t selectEpsPlateData(const EpsPlateFileRecord& record, std::unique_ptr<EpsByteSource> picture,
                           EpsPlateData* out);

// The kind of printing device of the job being written (3 PostScript, 0 none): the
// program-wide drawing target.
int16_t printingDeviceKind();

// What a plate-file picture's records give the plate being written (classifyEpsPlates): 0 a
// record whose colour the document lacks, 1 a record the output cannot separate, 2 spot
// records only, 3 the record of the plate's colour, 4 process plates only.
enum : int16_t { kEpsPlatesUnknownColour = 0, kEpsPlatesUnseparable = 1, kEpsPlatesSpots = 2,
                 kEpsPlatesOwnRecord = 3, kEpsPlatesProcess = 4 };
// Classifies the records for the current plate in the output colour model; *record is the
// record of kinds 0, 1 and 3 (-1 none). A record of the plate's colour is remembered only
// while a printing device writes; the program-wide skip index then holds it, so that a
// second call passes over the records up to it and a picture with two records of one
// colour gives each of them in turn.
void classifyEpsPlates(const EpsPlateFileRecord* records, size_t count, int16_t* kind, uint32_t outputModel,
                       int32_t* record, uint32_t outputOptions);
// The program-wide skip index of classifyEpsPlates (-1 none).
int16_t& epsPlateSkipIndex();

// What the plate header tells a picture's own PostScript of the spot colours it names:
// PostScript arrays of their string forms, the spots that print on plates of their own
// and those of them that print on the current plate; hexachrome when one of its colours
// is an ink of the six-colour model.
struct EpsPlateNames {
    std::string spots = "[]", current = "[]";
    bool hexachrome = false;
};
// The picture's custom-colour names (packed C texts, read only within the handle) walked
// for the current plate in the output model into names.
void collectEpsPlateNames(Handle customNames, uint32_t outputModel, uint32_t outputOptions, EpsPlateNames* names);

// A picture as the comment scan gives it for the plate being prepared.
struct EpsPlatePicture {
    uint32_t flags = 0;
    EpsPlateFileRecord* records = nullptr;
    size_t count = 0;
    uint32_t headerBytes = 0;  // the header lines before the end of the comments
    Handle customNames;        // packed C texts, or null
};
// Prepares a picture (its comment flags, its records, its file) for the current plate:
// 0 with *data the section to print (the plate's own with *usePlateData, else the
// composite's, left as given), 2 when nothing prints on this plate (a picture whose scan
// flags have 0x20 and that gives the plate nothing), or the plate files' lookup error
// (the composite prints). A picture printing its composite gets names (when given): the
// spot names its plate header tells it.
int16_t prepareEpsPlates(const std::string& picturePath, const EpsPlatePicture& picture, uint32_t outputOptions,
                         uint32_t outputModel, bool* usePlateData, EpsPlateData* data, EpsPlateNames* names = nullptr);

// The record of the plate being written (a colour id: 1 black, 5 cyan, 6 magenta, 7 yellow,
// or a spot colour's) among count records: the record whose colour, or whose colour's base
// colour, is the plate's; with
// none, in a picture of exactly the four process plates that says its plates were made
// for it (kEpsPlateCreatorPlates), the black record; else -1 (the composite prints).
int32_t epsPlateRecordFor(uint32_t flags, const EpsPlateFileRecord* records, size_t count, int16_t plateColour);

// A source reading an open regular file; null when path is not one (links not followed).
std::unique_ptr<EpsByteSource> epsRegularFileSource(const std::string& path);
// A source reading a file already opened as a regular file, which it closes; null (the file
// closed) when its size cannot be had.
std::unique_ptr<EpsByteSource> epsOpenFileSource(int16_t ref);

// printFlags bit 15: named inks print as process colours.
constexpr uint32_t kEpsSpotsAsProcess = 0x8000;
// The comment flag of the process plate a colour id is (cyan, magenta, yellow, black), 0
// for a spot plate.
uint32_t epsProcessPlateBit(int16_t plateColour);
// The plate header of a picture printing its composite on a separated plate: the plate
// colour and the spot names its PostScript is told, so that the job's procedures turn the
// picture's own colour operators into the plate's grey for its whole run.
void psEpsPlateHeader(int16_t plateColour, const std::string& spots, const std::string& current);

// One plate of a CMYK image that a placed EPS file carries after the line that begins with
// its image-data text (the scan's %ImageData: comment): its samples are rewritten in place,
// chunk by chunk as they are copied, so that the data keeps its length (the job reads the
// file by its exact count) and the file's own image operator draws the plate. The plate's
// channel (cyan 0, magenta 1, yellow 2, black 3; none on a spot plate) moves into the black
// channel, the other process channels become 0 (a fifth channel stays as it is); hex
// samples keep their characters' places (characters that are no hex digits are not samples).
// Interleaved data (block size 1) groups a pixel's channels; planar data (block size equal
// to the columns) gives each row a run of the columns per channel.
class EpsImagePlateFilter {
public:
    EpsImagePlateFilter(const EpsColourInfo& info, int16_t plateColour);
    // False when the picture has no image data that this can separate.
    bool active() const { return active_; }
    void filter(uint8_t* bytes, size_t length);

private:
    // The channel of the sample at position_, and the value the plate gives it (-1: its own).
    int32_t channelHere() const;
    int32_t plateValueHere(int32_t channel) const;
    void keep(int32_t channel, uint8_t value);

    bool active_ = false;
    std::string text_;  // the line start that the data follows
    int32_t channel_ = -1;  // the plate's channel, -1 none
    int32_t channels_ = 4, columns_ = 0;
    bool binary_ = false, planar_ = false;
    uint64_t samples_ = 0;  // in the whole image
    // Looking for the text at a line's start, in that line (or another), past its end, in the data.
    enum class State { lineStart, inLine, otherLine, afterLine, data, done } state_ = State::lineStart;
    size_t matched_ = 0;
    uint64_t position_ = 0;  // the sample's index in the data
    bool lowDigit_ = false;  // hex: the sample's second digit comes next
    uint8_t high_ = 0;
    std::vector<uint8_t> held_;  // the plate's samples of a pixel (or a planar row)
};
