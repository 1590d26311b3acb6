#include "output/output_setup_entries.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "colour/colour_model.h"
#include "colour/colour_space_stack.h"
#include "colour/colour_table_queries.h"
#include "colour/output_colours.h"
#include "document/document_record.h"
#include "document/layout_view.h"
#include "fonts/font_changes.h"
#include "geometry/shape_normalise.h"
#include "items/line_frame_geometry.h"
#include "output/device_description.h"
#include "output/font_options.h"
#include "output/ppd/printer_description_table.h"
#include "output/output_error.h"
#include "output/output_kind_adapter.h"
#include "output/output_kinds.h"
#include "output/output_passes.h"
#include "output/output_requests.h"
#include "output/page_list.h"
#include "output/plate_screen_set.h"
#include "output/plate_screens.h"
#include "output/printer_description_state.h"
#include "output/sheet_output.h"
#include "output/print_settings.h"
#include "output/printer_connection.h"
#include "toolbox/api_error.h"
#include "toolbox/block_store.h"
#include "undo/undo_stack.h"

namespace {

// The ApiError of a page list that could not be copied.
constexpr int32_t kPageEntriesNotCopied = 483;

bool knownDocument(int32_t documentId) { return documentId != -1 && openDocumentRecord(documentId) != nullptr; }

// The code of what the work threw: an error object's own, else 12.
int32_t thrownCode() {
    try {
        throw;
    } catch (const OutputError& e) {
        return e.code();
    } catch (const ApiError& e) {
        return e.code();
    } catch (...) {
        return kApiStorageFailure;
    }
}

// Runs the work on the job in progress inside the entries' handler: 12 without one, else
// the work's answer or the code of what it threw.
template <class Work>
int32_t onCurrentJob(Work work) {
    ApiCall call;
    try {
        KindJob* job = jobOfCurrentSetup();
        if (!job) return call.fail(kApiStorageFailure);
        const int32_t result = work(*job);
        return result ? call.fail(result) : 0;
    } catch (...) {
        return call.fail(thrownCode());
    }
}

// A document's stored print settings: its outputSettings handle when it holds a record.
Handle storedSettingsOf(int32_t documentId) {
    DocumentRecord* record = documentId == -1 ? nullptr : openDocumentRecord(documentId);
    return record && record->outputSettings && HandleSize(record->outputSettings) >= int32_t(sizeof(PrintSettings))
               ? record->outputSettings
               : nullptr;
}

// The print job's printer connection: an OutputError of category 1 for another kind.
PrinterConnection& printerConnectionOf(KindJob& job) {
    PrinterConnection* connection = job.printerConnection();
    if (!connection) throw OutputError(kOutputMissingObject, kUnitOutputHandle, __LINE__, 0);
    return *connection;
}

// Copies the record into the caller's Handle, resized to it: the memory error when it
// cannot be.
OSErr copyRecordOut(Handle record, Handle out) {
    const int32_t size = HandleSize(record);
    if (const OSErr err = HandleSetSizeChecked(out, size); err != noErr) return err;
    std::memcpy(*out, *record, size_t(size));
    return noErr;
}

// A holder's refusal of a record, thrown as the entries' handler expects.
void setRecordOrThrow(PrintRecordHolder& holder, Handle record) {
    if (const int16_t refused = holder.setRecord(record)) {
        ErrorInfo info;
        info.set(refused, __FILE__, __LINE__, nullptr);
        throw ApiError(info);
    }
}

}  // namespace

int32_t apiDocumentPrinterRecord(int32_t documentId, Handle record) {
    ApiCall call;
    try {
        DocumentRecord* document = documentId == -1 ? nullptr : openDocumentRecord(documentId);
        if (!document) return call.fail(kApiNoObject);
        if (!record) return call.fail(kApiOutOfRange);
        PrintRecordHolder* holder = documentPrinterRecord(*document);
        if (!holder) return call.fail(1, memFullErr);
        if (const OSErr err = copyRecordOut(holder->record, record)) return call.fail(1, err);
        return 0;
    } catch (...) {
        return call.fail(thrownCode());
    }
}

int32_t apiSetDocumentPrinterRecord(int32_t documentId, Handle record) {
    ApiCall call;
    try {
        DocumentRecord* document = documentId == -1 ? nullptr : openDocumentRecord(documentId);
        if (!document) return call.fail(kApiNoObject);
        setRecordOrThrow(document->printerRecord, record);
        return 0;
    } catch (...) {
        return call.fail(thrownCode());
    }
}

int32_t apiPrinterRecord(Handle record) {
    ApiCall call;
    try {
        KindJob* job = jobOfCurrentSetup();
        if (!job) return call.fail(kApiStorageFailure);
        PrinterConnection& connection = printerConnectionOf(*job);
        if (!record) return call.fail(kApiNoObject);
        if (const OSErr err = copyRecordOut(connection.holder().record, record)) return call.fail(1, err);
        return 0;
    } catch (...) {
        return call.fail(thrownCode());
    }
}

int32_t apiSetPrinterRecord(Handle record) {
    return onCurrentJob([&](KindJob& job) {
        setRecordOrThrow(printerConnectionOf(job).holder(), record);
        job.readPrinterRecord();
        return int32_t(0);
    });
}

int32_t apiPrinterRecordOption(int32_t, uint8_t* changed) {
    return onCurrentJob([&](KindJob& job) {
        bool didChange = false;
        printerConnectionOf(job).validate(&didChange);
        if (changed) *changed = didChange ? 1 : 0;
        return int32_t(0);
    });
}

int32_t apiOutputDocument(int32_t documentId, uint32_t kindCode, uint32_t flags) {
    ApiCall call;
    if (!knownDocument(documentId)) return call.fail(kApiNoObject);
    if (kindCode == 0) return call.fail(kApiOutOfRange);
    suspendUndo(1);
    int32_t result = 0;
    try {
        ObjectRef request = 0;
        if (apiNewOutputRequest(int32_t(kindCode), &request) != 0 || !request) {
            result = kApiStorageFailure;
        } else {
            result = apiOutputRequestForDocument(request, documentId);
            if (result == 0) result = apiSetOutputRequestFlags(request, flags);
            if (result == 0) {
                // A module on hook 897 may have disposed of the request: nothing runs then.
                OutputRequest* made = outputRequestOf(request);
                result = made ? runOutputKind(documentId, *made) : int32_t(kApiNoObject);
            }
            // The disposal's error counts only when there was none before.
            const int32_t disposed = apiDisposeOutputRequest(request);
            if (result == 0) result = disposed;
        }
    } catch (...) {
        result = kApiStorageFailure;
    }
    suspendUndo(0);
    if (result) setLastError(result);
    return result;
}

int32_t apiPrintDocument(int32_t documentId, uint32_t flags) {
    return apiOutputDocument(documentId, kPrintKindCode, flags);
}

int32_t apiSaveDocumentAsEps(int32_t documentId, uint32_t flags) {
    return apiOutputDocument(documentId, kEpsKindCode, flags);
}

int32_t apiNewOutputJobDescriptor(uint32_t owner, uint32_t kind, ObjectRef* out) {
    ApiCall call;
    if (!owner) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    auto* descriptor = new (std::nothrow) OutputJobDescriptor;
    *out = 0;
    if (!descriptor) return 0;  // null out when memory fails
    descriptor->owner = owner;
    descriptor->kind = kind;
    *out = ObjectRefOf(descriptor, kOutputJobDescriptorKind);
    if (!*out) {
        delete descriptor;
        return call.fail(kApiStorageFailure);
    }
    return 0;
}

int32_t apiDeleteObject(ObjectRef object) {
    ApiCall call;
    // Only descriptors made for modules are theirs to delete: any other object (or one
    // deleted already) is refused, not destroyed.
    auto* descriptor = static_cast<OutputJobDescriptor*>(ObjectFromRefOfKind(object, kOutputJobDescriptorKind));
    if (!descriptor) return call.fail(kApiNoObject);
    ObjectRefRelease(descriptor);
    delete descriptor;
    return 0;
}

int32_t apiDocumentPrintSettings(int32_t documentId, PrintSettings* out) {
    ApiCall call;
    const Handle stored = storedSettingsOf(documentId);
    if (!stored) return call.fail(kApiNoObject);
    if (!out) return call.fail(kApiOutOfRange);
    std::memcpy(out, *stored, sizeof *out);
    return 0;
}

int32_t apiSetDocumentPrintSettings(int32_t documentId, const PrintSettings* settings) {
    ApiCall call;
    const Handle stored = storedSettingsOf(documentId);
    if (!stored) return call.fail(kApiNoObject);
    if (!settings) return call.fail(kApiOutOfRange);
    PrintSettings copy = *settings;
    // The scale is kept as 100 divided by a whole percentage; one below half a percent is
    // held at 1 %, which the division by the rounded percentage could not take.
    if (copy.inverseScale > 0) {
        const double percent = std::max(1.0, std::floor(100.0 / (copy.inverseScale / 65536.0) + 0.5));
        copy.inverseScale = Fixed(std::lround(100.0 / percent * 65536.0));
    }
    std::memcpy(*stored, &copy, sizeof copy);
    return 0;
}

int32_t apiOutputPrintSettings(PrintSettings* out) {
    return onCurrentJob([&](KindJob& job) {
        if (!out) return int32_t(kApiNoObject);
        if (!job.setup.printSettings) return int32_t(kApiStorageFailure);
        *out = *job.setup.printSettings;
        return int32_t(0);
    });
}

int32_t apiSetOutputPrintSettings(const PrintSettings* settings) {
    return onCurrentJob([&](KindJob& job) {
        if (!settings) return int32_t(kApiNoObject);
        if (!job.setup.printSettings) return int32_t(kApiStorageFailure);
        *job.setup.printSettings = *settings;
        return refreshCurrentJob();
    });
}

int32_t apiOutputClipShape(Handle* shape, uint8_t* option) {
    return onCurrentJob([&](KindJob& job) {
        if (!shape) return int32_t(kApiNoObject);
        *shape = nullptr;
        if (job.setup.clipShape) {
            if (const OSErr err = HandleDuplicateInto(job.setup.clipShape, shape)) throw ApiError(int32_t(err), __FILE__, __LINE__, nullptr);
        }
        if (option) *option = job.setup.clipOption;
        return int32_t(0);
    });
}

int32_t apiSetOutputClipShape(Handle shape, uint8_t option) {
    return onCurrentJob([&](KindJob& job) {
        // A self-intersecting shape clips nothing sensible: it is refused, the old one stays.
        if (shape && !isShapeSimple(shape)) return int32_t(kApiNoObject);
        Handle copy;
        if (shape) {
            if (const OSErr err = HandleDuplicateInto(shape, &copy)) throw ApiError(int32_t(err), __FILE__, __LINE__, nullptr);
        }
        HandleDisposeClear(&job.setup.clipShape);
        job.setup.clipShape = copy;
        job.setup.clipOption = option;
        return int32_t(0);
    });
}

int32_t apiOutputPages(Handle pages, uint8_t* all, int16_t* from, int16_t* to) {
    return onCurrentJob([&](KindJob& job) {
        if (!pages || !HandleIsValid(pages)) return int32_t(kApiNoObject);
        if (!all) return int32_t(kApiOutOfRange);
        if (!from) return int32_t(kApiMissingArgument1);
        if (!to) return int32_t(kApiMissingArgument2);
        const int32_t size = job.pageReferences ? HandleSize(job.pageReferences) : 0;
        if (HandleSetSizeChecked(pages, size) != 0) throw ApiError(kApiStorageFailure, __FILE__, __LINE__, nullptr);
        if (size > 0) std::memcpy(*pages, *job.pageReferences, size_t(size));
        *all = job.setup.allPages;
        *from = job.setup.rangeFirst;
        *to = job.setup.rangeLast;
        return int32_t(0);
    });
}

void setPageRange(KindJob& job, uint8_t all, int16_t first, int16_t last) {
    Handle every = buildPageEntries(job.jobDocument, 1, kAllPagesLast, false);
    const int16_t count = int16_t(pageEntryCount(every));
    HandleDispose(every);
    // A range is held to the document's pages; all pages takes every one.
    job.setup.allPages = all;
    job.setup.rangeFirst = all || first < 1 || first > count ? int16_t(1) : first;
    job.setup.rangeLast = all || last < job.setup.rangeFirst || last > count ? count : last;
    Handle entries = buildPageEntries(job.jobDocument, job.setup.rangeFirst, job.setup.rangeLast, false);
    HandleDisposeClear(&job.pageReferences);
    job.pageReferences = entries;
}

void setPageEntries(KindJob& job, Handle list) {
    Handle copy;
    if (list && HandleSize(list) > 0) {
        if (HandleDuplicateInto(list, &copy) != noErr) throw ApiError(kPageEntriesNotCopied, __FILE__, __LINE__, nullptr);
        // Entries from outside are checked as the job's own before they replace them.
        try {
            validatePageList(copy, nullptr);
        } catch (...) {
            HandleDispose(copy);
            throw;
        }
    }
    setPageRange(job, 1, 1, kAllPagesLast);
    if (copy) {
        HandleDisposeClear(&job.pageReferences);
        job.pageReferences = copy;
        job.setup.allPages = 0;
    }
}

int32_t apiSetOutputPages(Handle pages, uint8_t all, int16_t from, int16_t to) {
    return onCurrentJob([&](KindJob& job) {
        if (pages) {
            // Whole page references of the job's own document only: another's would print
            // in its place.
            if (!isPageListOfDocument(pages, job.jobDocument)) return int32_t(kApiNoObject);
            setPageEntries(job, pages);
        } else {
            setPageRange(job, all, from, to);
        }
        return int32_t(0);
    });
}

int32_t apiOutputValuePair(int32_t* first, int32_t* second) {
    return onCurrentJob([&](KindJob& job) {
        if (first) *first = job.setup.valuePair[0];
        if (second) *second = job.setup.valuePair[1];
        return int32_t(0);
    });
}

int32_t apiSetOutputValuePair(int32_t first, int32_t second) {
    return onCurrentJob([&](KindJob& job) {
        job.setup.valuePair[0] = first;
        job.setup.valuePair[1] = second;
        return int32_t(0);
    });
}

namespace {
constexpr int32_t kScreenInEffect = 2;
constexpr int32_t kNegativePlateBit = 0x8000;
}  // namespace

int32_t apiPlateScreen(int32_t plate, PlateScreen* record, int16_t* answer) {
    ApiCall call;
    if (plate < 0 || (plate & kNegativePlateBit)) return call.fail(kApiNoObject);
    if (!record && !answer) return call.fail(kApiOutOfRange);
    // Before any output there is nothing to ask, and nothing is reported.
    if (!currentOutputSetup()) {
        setLastError(kApiStorageFailure);
        return kApiStorageFailure;
    }
    PlateScreen screen{};
    // A plate the job lacks is as bad a plate as a negative one.
    const int32_t result = plateScreenTable().screen(kScreenInEffect, plate, &screen);
    if (result < 0) return call.fail(kApiNoObject);
    if (answer) *answer = int16_t(result);
    else *record = screen;
    return 0;
}

int32_t apiSetPlateScreen(int32_t plate, const PlateScreen* record) {
    ApiCall call;
    if (plate < 0 || (plate & kNegativePlateBit)) return call.fail(kApiNoObject);
    if (!record) return call.fail(kApiOutOfRange);
    if (!currentOutputSetup()) {
        setLastError(kApiStorageFailure);
        return kApiStorageFailure;
    }
    const int32_t result = plateScreenTable().setScreenField(kScreenFieldSetting, plate, *record);
    if (result < 0) return call.fail(kApiNoObject);
    return 0;
}

int32_t apiJobFontOption(int32_t font, uint8_t* out) {
    return onCurrentJob([&](KindJob& job) {
        if (!fontExists(font)) return int32_t(kApiNoObject);
        if (!out) return int32_t(kApiOutOfRange);
        *out = job.fontOptions ? fontDownloadFlag(*job.fontOptions, font) : 0;
        return int32_t(0);
    });
}

int32_t apiSetJobFontOption(int32_t font, uint8_t option) {
    return onCurrentJob([&](KindJob& job) {
        if (!fontExists(font)) return int32_t(kApiNoObject);
        if (!job.fontOptions) return int32_t(kApiStorageFailure);
        setFontDownloadFlag(*job.fontOptions, font, option);
        return int32_t(0);
    });
}

int32_t apiPrepareJobColours() {
    return onCurrentJob([](KindJob& job) {
        prepareJobColours(job);
        return int32_t(0);
    });
}

int32_t apiCurrentOutputSetup(OutputSetup** out) {
    ApiCall call;
    if (!out) return call.fail(kApiNoObject);
    *out = currentOutputSetup();
    return 0;
}

int32_t apiLoadPrinterDescription(StringRef name, OutputDeviceRecord* record) {
    ApiCall call;
    const String* text = String::fromRef(name);
    if (!text) return call.fail(kApiNoObject);
    if (!record) return call.fail(kApiOutOfRange);
    // Only a description of the name: loading by name would stand a built-in in for one
    // that is missing.
    const std::string wanted(text->view());
    uint16_t position = 0;
    if (!findDescriptionByName(wanted.c_str(), &position)) return kApiStorageFailure;
    return loadDeviceDescription(wanted.c_str(), record) ? 0 : int32_t(kApiStorageFailure);
}

int32_t apiPreparePrinterDescription(char* name) {
    ApiCall call;
    OutputSetup* setup = currentOutputSetup();
    KindJob* job = jobOfCurrentSetup();
    OutputDeviceRecord* device = job ? job->jobDevice() : nullptr;
    if (!setup || !setup->printSettings || !device) return 0;
    preparePrinterDescription(name, *setup->printSettings, *device);
    // The job now prints with what loaded: its printer data, and screen presets made from
    // them when next needed.
    setup->printerData = currentPrinterData();
    setup->device = device;
    disposeScreenPresets(*setup);
    return 0;
}

int32_t apiPageSizeOfDescription(const char* description, int32_t kind, int32_t index, char* sizeName,
                                 int32_t* paper, int32_t* imageable) {
    ApiCall call;
    if (!description) return call.fail(kApiNoObject);
    if (!sizeName) return call.fail(kApiOutOfRange);
    // Names that fill their buffers unended are read no further and name nothing. The size
    // name is read only where it is asked by; else it is an out whose contents do not count.
    const size_t nameLength = strnlen(description, kPrinterDescriptionNameSize);
    const size_t sizeLength = kind == kPageSizeNamed ? strnlen(sizeName, kPageSizeNameSize) : 0;
    if (nameLength == size_t(kPrinterDescriptionNameSize) || sizeLength == size_t(kPageSizeNameSize)) return 0;
    Handle store;
    if (!loadDescriptionInto(std::string(description, nameLength), &store)) return 0;
    PageSizeAnswer answer;
    const std::string asked(sizeName, sizeLength);
    const int32_t at = pageSizeRecord(store, kind, index, asked, &answer);
    BlockStoreDispose(store);
    if (at == 0) return 0;
    if (kind != kPageSizeNamed) {
        // A label the buffer cannot hold whole is refused, never cut.
        if (answer.name.size() >= size_t(kPageSizeNameSize)) return call.fail(kApiStorageFailure);
        std::memset(sizeName, 0, kPageSizeNameSize);
        std::memcpy(sizeName, answer.name.data(), answer.name.size());
    }
    if (paper) paper[0] = answer.paper[2] - answer.paper[0], paper[1] = answer.paper[3] - answer.paper[1];
    if (imageable) imageable[0] = answer.imageable[0], imageable[1] = answer.imageable[1];
    return at;
}

int32_t apiInksOfProcessColours(uint32_t* mask) {
    ApiCall call;
    if (!mask) return call.fail(kApiNoObject);
    // The job's document's colours while a job runs, else the current document's.
    ColourTable* table = nullptr;
    if (KindJob* job = jobOfCurrentSetup())
        if (const DocumentRecord* record = openDocumentRecord(job->jobDocument))
            table = colourTableOfDocument(record->documentIndex);
    if (!table) table = currentColourTable();
    FourCharCode space = 0;
    currentColourSpace(&space);
    uint32_t inks = 0;
    for (int32_t i = 0; i < 4; ++i) {
        if (!(*mask & (1u << i))) continue;
        uint32_t model = 0;
        uint16_t c[kMaxColourComponents] = {};
        if (!table || !colourValueForSpace(table, kProcessPlateColours[i], kFixedOne, space, kCompositePlate,
                                           &model, c, nullptr, 0))
            continue;
        for (int32_t k = 0; k < kMaxColourComponents; ++k)
            if (c[k]) inks |= 1u << k;
    }
    *mask = inks;
    return 0;
}
