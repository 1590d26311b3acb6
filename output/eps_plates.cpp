/*
 * Works out what a placed EPS picture prints on the plate being written, and can rewrite the
 * samples of a CMYK image for that plate. prepareEpsPlates drives the choice: it resolves plate
 * file names to paths, picks a record through epsPlateRecordFor or classifyEpsPlates, and has
 * selectEpsPlateData open that record's bytes; otherwise it keeps the composite and collects the
 * spot names for its plate header. The current plate, the current colour table and the skip index
 * are program-wide, so the plate and table must be set before these calls. EpsImagePlateFilter
 * works apart from this choice, on bytes passed to it in file order.
 */
#include "output/eps_plates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "colour/colour_lookup.h"
#include "colour/colour_objects.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "colour/colour_model.h"
#include "modules/hook_bus.h"
#include "output/job_plates.h"
#include "output/ps_colour.h"
#include "output/ps_stream.h"
#include "toolbox/files.h"

namespace {

// Used for a refused name, a section out of range and a damaged plate file as well as for a
// missing one, so callers can't tell these apart.
constexpr int16_t kFileNotFound = -43;
constexpr int16_t kBlackPlateColour = 1;

// An open regular file read by offset; it was opened only as a regular file that is no
// link (nor a pipe, which is never waited on).
class RegularFileSource : public EpsByteSource {
public:
    // Takes over ref, which the destructor closes; copying is deleted because two owners would
    // close the same file twice. The size is the one taken at opening and bounds each read.
    RegularFileSource(int16_t ref, uint64_t size) : ref_(ref), size_(size) {}
    ~RegularFileSource() override { FileClose(ref_); }
    RegularFileSource(const RegularFileSource&) = delete;
    RegularFileSource& operator=(const RegularFileSource&) = delete;
    uint64_t size() const override { return size_; }
    // Cuts the request to what is left of the file: with size 100, offset 90 and length 32 it asks
    // for 10 bytes. At or past the end it gives 0. Error -39 is the end of the file and still
    // returns the count; another error gives -1.
    int64_t read(uint64_t offset, void* into, size_t length) override {
        if (offset >= size_) return 0;
        int32_t count = int32_t(std::min<uint64_t>({length, size_ - offset, uint64_t(INT32_MAX)}));
        const OSErr error = FileReadAt64(ref_, int64_t(offset), &count, into);
        return error != 0 && error != -39 ? -1 : int64_t(count);
    }

private:
    int16_t ref_;
    uint64_t size_;
};

// locatePlateFile appends the name to the folder as it is, so a separator or ".." here would let a
// picture's comment reach outside that folder.
bool plainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

// "/pics/a.eps" gives "/pics", "a.eps" gives ".", and "/a.eps" gives "/", since cutting at a slash
// in first place would leave an empty text.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The colour id a plate record names: the document's colour of that name, or the process
// colour of a process plate's name.
int16_t plateColourOf(const EpsPlateFileRecord& record) {
    // The name field may be filled to its last byte without a NUL, so the length is bounded by the
    // field.
    const std::string name(record.colourName, strnlen(record.colourName, sizeof record.colourName));
    // The document's colours come first, so the fixed process ids below serve only a name that the
    // document's table lacks, or a missing table. The process names must match exactly, capitals
    // included; with no match the result is -1.
    if (ColourTable* table = currentColourTable()) {
        const int16_t id = colourIdByName(name.c_str(), table);
        if (id > 0) return id;
    }
    static constexpr std::pair<std::string_view, int16_t> kProcess[] = {
        {"Black", kBlackPlateColour}, {"Cyan", 5}, {"Magenta", 6}, {"Yellow", 7}};
    for (const auto& [processName, id] : kProcess)
        if (name == processName) return id;
    return -1;
}

// Whether a record's colour prints on the plate: it is the plate's colour, or its base
// colour (the one spot ink of a multi-ink colour) is.
bool printsOnPlate(int16_t colour, int16_t plate) {
    if (colour == plate) return true;
    PlateInfo info;
    if (colour < 0 || !colourPlateInfo(currentColourTable(), colour, &info)) return false;
    // A colour 20 whose base is 12 prints on plate 20 by the first test and on plate 12 by this
    // one. A negative base means there is none and must not match a negative plate.
    const int16_t base = info.plateId;
    return base >= 0 && base == plate;
}

}  // namespace

std::unique_ptr<EpsByteSource> epsRegularFileSource(const std::string& path) {
    int16_t ref = 0;
    if (FileOpenRegularNoLinkForReading(path.c_str(), &ref) != 0) return nullptr;
    // The opened ref now belongs to epsOpenFileSource, which closes it on failure too, so nothing
    // is closed here.
    return epsOpenFileSource(ref);
}

std::unique_ptr<EpsByteSource> epsOpenFileSource(int16_t ref) {
    // Offsets of the file are 64-bit; a file whose size cannot be had is refused.
    FileStatus status;
    if (FileRefStatus(ref, &status) != 0 || status.size < 0) {
        FileClose(ref);
        return nullptr;
    }
    return std::make_unique<RegularFileSource>(ref, uint64_t(status.size));
}

int16_t locatePlateFile(const std::string& folder, const char* name, std::string* path) {
    if (!name) return kFileNotFound;
    // The name may come straight from a record's fixed field, so it is read no further than that
    // field's size.
    const std::string_view plain(name, strnlen(name, sizeof(EpsPlateFileRecord::fileName)));
    if (!plainName(plain)) return kFileNotFound;
    std::string full = folder;
    if (full.empty() || full.back() != '/') full += '/';
    full += plain;
    // resolveEpsPlateFiles writes the path back into the record's name field, so the path must
    // leave one byte there for the NUL.
    if (full.size() >= sizeof(EpsPlateFileRecord::fileName)) return kFileNotFound;
    // Opening the file is the test. The temporary source closes it at the end of the condition,
    // and selectEpsPlateData opens it again when the plate is needed.
    if (!epsRegularFileSource(full)) return kFileNotFound;
    if (path) *path = std::move(full);
    return 0;
}

std::string plateFileFolder(const std::string& pictureFolder, const char* name) {
    if (countHookHandlers(kHookPlateFileFolder) == 0) return pictureFolder;
    // The block carries only references, so both texts must stay alive until the handlers have run
    // and the answer has been compared and copied.
    const String plain(std::string(name, strnlen(name, sizeof(EpsPlateFileRecord::fileName)))), folder(pictureFolder);
    PlateFileFolderBlock block;
    block.name = plain.ref();
    block.folder = folder.ref();
    callHookHandlers(kHookModuleOrder, kHookPlateFileFolder, &block, 0, nullptr);
    // A folder left alone, set to 0 or naming an empty text keeps the picture's folder. Another
    // text is copied into the result before the local strings go.
    if (block.folder == folder.ref() || block.folder == 0) return pictureFolder;
    const std::string_view given = StringRefText(block.folder);
    return given.empty() ? pictureFolder : std::string(given);
}

// Records must still hold plain names: a resolved name contains a '/', so a second run over the
// same records would refuse it and set its lookup error.
int16_t resolveEpsPlateFiles(const std::string& picturePath, EpsPlateFileRecord* records, size_t count) {
    // Only the first record is examined: if it has a start or an end, the plates are taken to be
    // sections of the picture's own file and no record is changed.
    if (!records || count == 0 || records[0].start != 0 || records[0].end != 0) return 0;
    const std::string pictureFolder = folderOf(picturePath);
    int16_t error = 0;
    for (size_t i = 0; i < count; ++i) {
        EpsPlateFileRecord& record = records[i];
        // A module may keep plate files in a folder of its own; the name stays a plain name.
        const std::string folder = plateFileFolder(pictureFolder, record.fileName);
        std::string path;
        const int16_t found = locatePlateFile(folder, record.fileName, &path);
        record.lookupError = found;
        record.volume = 0;
        record.folder = 0;
        if (found != 0) {
            // The loop goes on after a miss so that each record gets its own lookup error. Results
            // of 0, -43, 0 return -43, although the first and third records now hold usable paths.
            error = found;
            continue;
        }
        // The path fits without being cut, because locatePlateFile refuses one that would fill the
        // whole field.
        std::snprintf(record.fileName, sizeof record.fileName, "%s", path.c_str());
    }
    return error;
}

// The picture's source is consumed whatever the outcome: it moves into *out for a section, and is
// destroyed on return for a plate file or a failure.
int16_t selectEpsPlateData(const EpsPlateFileRecord& record, std::unique_ptr<EpsByteSource> picture,
                           EpsPlateData* out) {
    if (!out) return -50;
    const uint64_t start = record.start, end = record.end;
    if (start != 0 || end != 0) {
        // The section must lie within the file, as the offsets come from the record. Equal start
        // and end pass and give an empty section.
        if (!picture || end < start || end > picture->size()) return kFileNotFound;
        *out = {std::move(picture), start, end};
        return 0;
    }
    // Set by resolveEpsPlateFiles, which must therefore run before this for plates in files of
    // their own. A name without a '/' was never resolved and is refused below.
    if (record.lookupError != 0) return kFileNotFound;
    const std::string path(record.fileName, strnlen(record.fileName, sizeof record.fileName));
    // The resolved name is a path in the picture's folder; it is opened as strictly again.
    std::unique_ptr<EpsByteSource> file = path.find('/') != std::string::npos ? epsRegularFileSource(path) : nullptr;
    if (!file) return kFileNotFound;
    // A plate file with a DOS EPS binary header prints only the PostScript section the
    // header gives; a damaged header (its checksum, or a section outside the file) is a
    // plate that cannot be had.
    uint64_t size = file->size(), begin = 0;
    uint8_t header[32] = {};
    const int64_t got = file->read(0, header, sizeof header);
    if (got < 0) return kFileNotFound;
    // size goes in as the file's size and may come back changed; from here on it is the offset
    // where the data ends, not a length.
    const int16_t dos = epsDosSection(header, got, size, &begin, &size);
    if (dos < 0) return kFileNotFound;
    *out = {std::move(file), begin, size};
    return 0;
}

int16_t printingDeviceKind() { return drawingTarget; }

// The index outlives a single picture, and the reference lets a caller reset it. classifyEpsPlates
// itself clears it when the current plate changes.
int16_t& epsPlateSkipIndex() {
    static int16_t index = -1;
    return index;
}

// An unknown or unseparable colour ends the walk and decides the kind, even after a record of the
// plate's own colour was met. Without such a colour, the plate's own record wins over spot
// records, unless spots print as process colours.
void classifyEpsPlates(const EpsPlateFileRecord* records, size_t count, int16_t* kind, uint32_t outputModel,
                       int32_t* record, uint32_t outputOptions) {
    constexpr uint32_t kSeparable = 106, kInk = 107, kSpotsAsProcess = 0x8000;
    int16_t result = kEpsPlatesProcess;
    int32_t found = -1, remembered = -1, last = -1, firstMatch = -1;
    bool others = false;
    int16_t& skip = epsPlateSkipIndex();
    ColourTable* table = currentColourTable();
    const int16_t plate = currentPlate();
    // The index holds for the plate it was taken on: on another plate the records of that
    // plate's colour are not passed over for it.
    static int16_t skipPlate = -1;
    if (plate != skipPlate) skip = -1;
    skipPlate = plate;
    // Take records Black, Gold, Gold on the Gold plate while a device writes. The first call
    // remembers record 1. The second passes over up to 1 and remembers 2. The third passes over up
    // to 2, finds nothing later and starts again at 1.
    bool passing = skip >= 0;
    // The skip index is 16-bit, so records from INT16_MAX on are not looked at.
    for (size_t i = 0; records && i < count && i < size_t(INT16_MAX); ++i) {
        const int16_t colour = plateColourOf(records[i]);
        // Without a colour table the first record already counts as unknown, as does a colour
        // whose kind is 0.
        if (colour < 0 || !table || colourKind(table, colour) == 0) {
            result = kEpsPlatesUnknownColour, found = int32_t(i);
            break;
        }
        // A record for this plate skips the separability tests below, since its data is meant for
        // this very plate.
        if (printsOnPlate(colour, plate)) {
            if (firstMatch < 0) firstMatch = int32_t(i);
            if (passing) {
                if (int16_t(i) == skip) skip = -1, passing = false;
            } else if (printingDeviceKind() != 0 && remembered < 0) {
                skip = int16_t(i);
                remembered = int32_t(i);
            }
            continue;
        }
        // The colour's own process colour decides, for a colour made of one.
        PlateInfo info;
        const int16_t resolved = colourPlateInfo(table, colour, &info) && info.plateId >= 0 ? info.plateId : colour;
        // The document's own process colours are the process inks of the CMYK model.
        const bool process = resolved == kBlackPlateColour || (resolved >= 5 && resolved <= 7);
        if (process) continue;
        if (colourHasProperty(table, resolved, kSeparable) != 1) {
            result = kEpsPlatesUnseparable, found = int32_t(i);
            break;
        }
        if (colourHasProperty(table, resolved, kInk) == 1) {
            uint32_t model = 0;
            char value[kColourValueTextBytes] = {};
            getColourValue(table, resolved, kColourValueFirst, &model, value);
            // An ink of another model has no plate in this output unless it is a CMYK one. An
            // accepted ink doesn't count as a spot record.
            if (model != outputModel && model != kCmykModel) {
                result = kEpsPlatesUnseparable, found = int32_t(i);
                break;
            }
        } else {
            others = true;
            last = int32_t(i);
        }
    }
    // Passing over to the index found no later record of the colour: the records start again
    // at the first, so that a picture placed again prints its plate again.
    if (remembered < 0 && firstMatch >= 0 && printingDeviceKind() != 0 && result == kEpsPlatesProcess) {
        skip = int16_t(firstMatch);
        remembered = firstMatch;
    }
    if (result == kEpsPlatesProcess) {
        if (others) {
            // When spots print as process colours, a single unmatched spot record makes the
            // picture unseparable; the last such record is reported, and an own record is no
            // longer chosen.
            result = (outputOptions & kSpotsAsProcess) ? kEpsPlatesUnseparable : kEpsPlatesSpots;
            if (result == kEpsPlatesUnseparable) found = last;
        }
        if (remembered >= 0 && result != kEpsPlatesUnseparable) result = kEpsPlatesOwnRecord, found = remembered;
    }
    if (kind) *kind = result;
    if (record) *record = found;
}

void collectEpsPlateNames(Handle customNames, uint32_t outputModel, uint32_t outputOptions, EpsPlateNames* names) {
    constexpr uint32_t kSeparable = 106, kInk = 107, kSpotsAsProcess = 0x8000;
    if (!names) return;
    *names = EpsPlateNames{};
    ColourTable* table = currentColourTable();
    const int32_t size = customNames ? HandleSize(customNames) : 0;
    if (!table || size <= 0) return;
    const int16_t plate = currentPlate();
    // The names as the handle holds them: each ends at its NUL, the last at the handle's end.
    std::vector<std::string> given;
    {
        // The block must not move while raw pointers into it are in use. The names are copied out,
        // so the colour lookups below run after the lock is released.
        HandleLockScope lock(customNames);
        const char* bytes = reinterpret_cast<const char*>(*customNames);
        for (int32_t at = 0; at < size;) {
            const size_t length = strnlen(bytes + at, size_t(size - at));
            if (length) given.emplace_back(bytes + at, length);
            // Steps over the name and its NUL. For the nine bytes "Red", NUL, NUL, "Gold" it goes
            // 0, 4, 5, 10: the empty name is dropped, and the missing last NUL does no harm.
            at += int32_t(length) + 1;
        }
    }
    // A name's colour with its process colour resolved, and the model of an ink's plates.
    struct Colour {
        int16_t id = -1, resolved = -1;
        bool ink = false;
        uint32_t model = 0;
    };
    auto colourOf = [&](const std::string& name) {
        Colour c;
        c.id = colourIdByName(name.c_str(), table);
        // The other fields keep their defaults for a name the document lacks, so users of the
        // result must test id before resolved.
        if (c.id <= 0) return c;
        PlateInfo info;
        c.resolved = colourPlateInfo(table, c.id, &info) && info.plateId >= 0 ? info.plateId : c.id;
        c.ink = colourHasProperty(table, c.resolved, kInk) == 1;
        if (c.ink) {
            char value[kColourValueTextBytes] = {};
            getColourValue(table, c.resolved, kColourValueFirst, &c.model, value);
        }
        return c;
    };
    for (const std::string& name : given) {
        const Colour c = colourOf(name);
        if (c.id > 0 && isHexachromeColour(table, c.resolved)) {
            names->hexachrome = true;
            break;
        }
    }
    std::string spots, current;
    for (const std::string& name : given) {
        const Colour c = colourOf(name);
        if (c.id <= 0 || colourHasProperty(table, c.resolved, kSeparable) != 1) continue;
        // An ink gets a plate of its own only when it belongs to the output model and that model
        // is neither CMYK nor the six-colour one. A plain spot gets one unless spots print as
        // process colours.
        const bool ownPlates = c.ink ? c.model == outputModel && c.model != kCmykModel && c.model != kSixColourModel
                                     : !(outputOptions & kSpotsAsProcess);
        if (!ownPlates) continue;
        const std::string form = escapePsString(name, true);
        spots += (spots.empty() ? "" : " ") + form;
        // Names are added here only after they went into spots, so current is a subset of it, in
        // the same order.
        if (printsOnPlate(c.id, plate)) current += (current.empty() ? "" : " ") + form;
    }
    names->spots = "[" + spots + "]";
    names->current = "[" + current + "]";
}

int16_t prepareEpsPlates(const std::string& picturePath, const EpsPlatePicture& picture, uint32_t outputOptions,
                         uint32_t outputModel, bool* usePlateData, EpsPlateData* data, EpsPlateNames* names) {
    constexpr uint32_t kPlatesFromSections = 0x4, kNothingUnmatched = 0x20;
    const uint32_t flags = picture.flags;
    EpsPlateFileRecord* const records = picture.records;
    const size_t count = picture.count;
    bool own = false;
    // The results are reset before any return, so a caller never sees those of an earlier picture.
    if (usePlateData) *usePlateData = false;
    if (names) *names = EpsPlateNames{};
    if (!data) return 0;
    // The composite prints: its plate header names the spots it may print on their own plates.
    auto composite = [&](int16_t result) -> int16_t {
        if (names) collectEpsPlateNames(picture.customNames, outputModel, outputOptions, names);
        return result;
    };
    if (!(flags & (kEpsSinglePlates | kEpsPlateFileComment))) return composite(0);
    // The picture gives this plate nothing of its own: with flag 0x20 it prints nothing on it,
    // else its composite.
    auto unmatched = [&](uint32_t given, int16_t error) -> int16_t {
        return (given & kNothingUnmatched) ? int16_t(2) : composite(error);
    };
    // Moves the source out of data, so after a failure data has no source left. That is why the
    // callers below return an error instead of falling back to the composite.
    auto select = [&](const EpsPlateFileRecord& record) {
        EpsPlateData chosen;
        if (selectEpsPlateData(record, std::move(data->source), &chosen) != 0) return false;
        *data = std::move(chosen);
        return true;
    };
    const int16_t plate = currentPlate();
    if (flags & kEpsSinglePlates) {
        // Passes 0 instead of the picture's flags, so a picture without records prints its
        // composite even when it has flag 0x20.
        if (!records || count == 0) return unmatched(0, 0);
        const int16_t lookup = resolveEpsPlateFiles(picturePath, records, count);
        // One missing plate file sends the whole picture this way, even when the file for this
        // plate was found.
        if (lookup != 0) return unmatched(flags, lookup);
        // The plate's record, or a four-plate picture's black record for the others.
        const int32_t chosen = epsPlateRecordFor(flags, records, count, plate);
        if (chosen < 0) return unmatched(flags, 0);
        own = printsOnPlate(plateColourOf(records[size_t(chosen)]), plate);
        if (!select(records[size_t(chosen)])) return kFileNotFound;
        // The black plate standing in for another prints as a composite would.
        if (!own) return composite(0);
    } else if (records && count > 0) {
        // Plates of another kind than EPS, taken from the picture's own sections: the
        // header the scan counted is all the plate prints.
        const bool sections = (flags & kEpsOtherPlateKind) && (outputOptions & kPlatesFromSections);
        const int16_t lookup = resolveEpsPlateFiles(picturePath, records, count);
        // A failed lookup doesn't matter for sections, which read only the picture's own file.
        if (lookup != 0 && !sections) return unmatched(flags, lookup);
        int16_t kind = kEpsPlatesProcess;
        int32_t chosen = -1;
        classifyEpsPlates(records, count, &kind, outputModel, &chosen, outputOptions);
        if (kind == kEpsPlatesUnknownColour || kind == kEpsPlatesUnseparable) return unmatched(flags, 0);
        if (sections) {
            own = true;
            const uint64_t limit = data->source ? data->source->size() : data->end;
            // The end is held between start and the file's size: with start 0, 1500 header bytes
            // and a file of 1200 it is 1200. Without a source, the end already given is the limit.
            data->end = std::min<uint64_t>(data->start + picture.headerBytes, std::max(limit, data->start));
        } else if (kind == kEpsPlatesOwnRecord && chosen >= 0) {
            own = true;
            if (!select(records[size_t(chosen)])) return kFileNotFound;
        }
        // Kinds with only spot or process records come here without a choice, so the composite
        // prints.
        if (!own) return composite(0);
    } else {
        return composite(0);
    }
    if (usePlateData) *usePlateData = own;
    return 0;
}

// The first matching record wins. Black is only noted on the way, because a match may still follow
// it. For Cyan, Magenta, Yellow, Black with ids 5, 6, 7, 1, plate 6 gives record 1, and a spot
// plate 20 gives record 3 if the creator flag is set, else -1.
int32_t epsPlateRecordFor(uint32_t flags, const EpsPlateFileRecord* records, size_t count, int16_t plateColour) {
    if (!records || plateColour < 0) return -1;
    int32_t black = -1;
    for (size_t i = 0; i < count; ++i) {
        const int16_t colour = plateColourOf(records[i]);
        if (printsOnPlate(colour, plateColour)) return int32_t(i);
        if (colour == kBlackPlateColour && black < 0) black = int32_t(i);
    }
    if (count == 4 && (flags & kEpsPlateCreatorPlates) && black >= 0) return black;
    return -1;
}

uint32_t epsProcessPlateBit(int16_t plateColour) {
    static constexpr std::pair<int16_t, uint32_t> kPlates[] = {
        {5, kEpsCyan}, {6, kEpsMagenta}, {7, kEpsYellow}, {kBlackPlateColour, kEpsBlack}};
    for (const auto& [colour, bit] : kPlates)
        if (colour == plateColour) return bit;
    return 0;
}

// Writes five operands and then the procedure that takes them: two booleans, the two name arrays
// and the plate colour. PostScript hands them over by their place on the stack, so their order and
// number must not change.
void psEpsPlateHeader(int16_t plateColour, const std::string& spots, const std::string& current) {
    constexpr int16_t kTrue = 82, kFalse = 83, kEpsPlate = 168;
    // The six-colour model's definitions are not written: its inks print as the plate says.
    psWriteString(kPsProcedures, kFalse, kPsSpaceAfter);
    const bool spotsAsProcess = psColourState().printFlags & kEpsSpotsAsProcess;
    // True when named spots keep plates of their own, the reverse of the print flag.
    psWriteString(kPsProcedures, spotsAsProcess ? kFalse : kTrue, kPsSpaceAfter);
    // An empty text would leave an operand out and shift the others, so an empty array stands in
    // for it.
    psWriteText(spots.empty() ? "[]" : spots, kPsSpaceAfter);
    psWriteText(current.empty() ? "[]" : current, kPsSpaceAfter);
    psWriteInteger(plateColour);
    psWriteString(kPsPieces, kEpsPlate, kPsLineEndAfter);
}

// Returning early leaves active_ false, and filter then changes no byte.
EpsImagePlateFilter::EpsImagePlateFilter(const EpsColourInfo& info, int16_t plateColour) {
    constexpr int16_t kFiveChannels = 0x1, kBinary = 0x2;
    text_.assign(info.imageText, strnlen(info.imageText, sizeof info.imageText));
    columns_ = info.imageColumns;
    channels_ = (info.imageBits & kFiveChannels) ? 5 : 4;
    binary_ = info.imageBits & kBinary;
    // With a single column both layouts have the same sample order, so that case is handled as
    // interleaved.
    planar_ = info.imageBlockSize == columns_ && columns_ > 1;
    if (text_.empty() || columns_ <= 0 || info.imageRows <= 0 || (info.imageBlockSize != 1 && !planar_)) return;
    // Widened before multiplying so that a large image doesn't overflow 32 bits; 100 columns, 50
    // rows and 4 channels make 20000 samples.
    samples_ = uint64_t(columns_) * uint64_t(info.imageRows) * uint64_t(channels_);
    static constexpr std::pair<int16_t, int32_t> kChannels[] = {{5, 0}, {6, 1}, {7, 2}, {kBlackPlateColour, 3}};
    for (const auto& [colour, channel] : kChannels)
        if (colour == plateColour) channel_ = channel;
    // Planar data needs a whole row of the plate's channel held until the black run of that row
    // arrives; interleaved data needs one sample.
    held_.assign(planar_ ? size_t(columns_) : 1, 0);
    active_ = true;
}

int32_t EpsImagePlateFilter::channelHere() const {
    // Interleaved, position 6 of 4 channels is channel 2. Planar with 100 columns, position 250 is
    // in run 2, also channel 2, and position 450 is in run 4, which is channel 0 of the next row.
    return int32_t(planar_ ? (position_ / uint64_t(columns_)) % uint64_t(channels_) : position_ % uint64_t(channels_));
}

int32_t EpsImagePlateFilter::plateValueHere(int32_t channel) const {
    constexpr int32_t kBlackChannel = 3;
    // A fifth channel, and the plate's own channel in the black one's place, stay.
    if (channel > kBlackChannel || (channel == kBlackChannel && channel_ == kBlackChannel)) return -1;
    if (channel < kBlackChannel || channel_ < 0) return 0;
    // Relies on black coming after the other process channels, so the pixel's sample is already
    // held. On the magenta plate a pixel 10, 20, 30, 40 becomes 0, 0, 0, 20.
    return held_[planar_ ? size_t(position_ % uint64_t(columns_)) : 0];
}

void EpsImagePlateFilter::keep(int32_t channel, uint8_t value) {
    // On a spot plate channel_ is -1 and nothing is kept. Otherwise each pixel or planar row
    // overwrites the one before.
    if (channel == channel_) held_[planar_ ? size_t(position_ % uint64_t(columns_)) : 0] = value;
}

// All progress is kept in members, so a chunk may end anywhere, even within the searched text or
// between two hex digits. Chunks must come in file order, none left out or repeated.
void EpsImagePlateFilter::filter(uint8_t* bytes, size_t length) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    auto hexValue = [](uint8_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; active_ && i < length; ++i) {
        const uint8_t c = bytes[i];
        const bool lineEnd = c == '\r' || c == '\n';
        switch (state_) {
            case State::lineStart:
            case State::otherLine:
            case State::inLine:
                if (lineEnd) {
                    state_ = state_ == State::inLine ? State::afterLine : State::lineStart;
                    matched_ = 0;
                    // A CR LF line end is one; the LF is passed over below.
                    if (state_ == State::afterLine && c == '\n') state_ = State::data;
                    continue;
                }
                // Only bytes matched from a line's start count; after a mismatch, or once the text
                // is complete, the rest of the line is ignored.
                if (state_ != State::lineStart) continue;
                if (c != uint8_t(text_[matched_])) {
                    state_ = State::otherLine;
                } else if (++matched_ == text_.size()) {
                    state_ = State::inLine;
                }
                continue;
            case State::afterLine:
                state_ = State::data;
                // After a CR, an LF still belongs to the line end. Any other byte is already the
                // first of the data and falls through.
                if (c == '\n') continue;
                [[fallthrough]];
            case State::data: {
                // Once the image's samples are counted off, the rest of the file passes unchanged.
                if (position_ >= samples_) {
                    state_ = State::done;
                    continue;
                }
                const int32_t channel = channelHere();
                const int32_t value = plateValueHere(channel);
                if (binary_) {
                    keep(channel, c);
                    if (value >= 0) bytes[i] = uint8_t(value);
                    ++position_;
                    continue;
                }
                const int digit = hexValue(c);
                // Line ends and spaces among the digits stay where they are and don't advance the
                // position.
                if (digit < 0) continue;
                if (!lowDigit_) {
                    // The original digit is kept because its byte may be overwritten here, or lie
                    // in an earlier chunk by the time the second digit comes. A value of 0x2F is
                    // written as "2" here and "F" at the second digit.
                    high_ = uint8_t(digit);
                    if (value >= 0) bytes[i] = uint8_t(kDigits[value >> 4]);
                    lowDigit_ = true;
                    continue;
                }
                keep(channel, uint8_t(high_ << 4 | digit));
                if (value >= 0) bytes[i] = uint8_t(kDigits[value & 15]);
                lowDigit_ = false;
                // Moves on only after the second digit, so that both digits of a sample get the
                // same channel and value.
                ++position_;
                continue;
            }
            case State::done:
                return;
        }
    }
}
