/*
 * Turns add-on requests into ordinary saves and answers which file is open under a reference
 * number. The entries that name a target pack it into a reply handle with makeSaveReply, hand it
 * to the save and dispose of it themselves. The save works on the current document, so the entry
 * that takes an index makes that document current first and then returns to the earlier one.
 */
#include "document/save/save_entries.h"

#include "document/current_document.h"
#include "document/document_index.h"
#include "document/document_operations.h"
#include "document/document_record.h"
#include "document/document_save.h"
#include "document/save/save_facts.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"

#include <cstring>

int16_t saveDocumentByReply(Handle reply, int16_t mode, int16_t projectFileMode) {
    return saveDocument(reply, mode, projectFileMode);
}

int16_t saveLayoutAsProjectFile(int16_t index) {
    // saveDocument takes no document argument, so the layout has to be current while it runs. The
    // earlier index is restored below whether or not the save succeeded, unless it is negative.
    const DocumentIndex previous = switchToDocumentIndex(static_cast<DocumentIndex>(index | kTemporarySwitchBit));
    DocumentRecord* layout = currentDocument();
    int16_t result = 0;
    if (!layout) {
        result = paramErr;
    } else if (layout->saveFacts.converted) {
        result = saveDocument(nullptr, 0, 1);
    } else {
        FileSpec filePlace;
        uint8_t temporary = 0;
        if (getDocumentFileSpec(*layout, &filePlace, &temporary) == 0 && !filePlace.name.empty()) {
            std::string name = filePlace.name;
            const size_t dot = name.rfind('.');
            // Only the last suffix is cut, and a leading dot does not count as one: "Plan.v2.old"
            // becomes "Plan.v2", while ".old" stays whole before the project suffix is added.
            if (dot != std::string::npos && dot > 0 && name.find('/', dot) == std::string::npos) name.resize(dot);
            name += "." + fileTypeSuffix(kProjectTypeCode);
            Handle reply = makeSaveReply(fileTypeLookup(kProjectTypeCode), filePlace.volume, filePlace.folder, name);
            result = saveDocument(reply, 1, 1);
            if (reply) HandleDispose(reply);
            if (result == 0) layout->saveFacts.converted = true;
        }
    }
    if (previous >= 0) switchToDocumentIndex(static_cast<DocumentIndex>(previous | kTemporarySwitchBit));
    return result;
}

int16_t saveDocumentAsKind(const FileSpec& folder, uint32_t typeCode, const std::string& name) {
    char folderPath[kFilePathMax];
    int32_t folderId = 0;
    if (FileSpecToPath(folder, folderPath) != noErr) return fnfErr;
    if (OSErr err = FileFolderId(folderPath, &folderId)) return err;
    // The name comes from a module: it names a file in that folder and nothing else.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return paramErr;
    const int16_t slot = fileTypeLookup(typeCode);
    // fileTypeLookup answers 0 both for slot 0 and for an unknown code, so the code is read back
    // and compared. Without this an unknown kind would be saved as the kind in slot 0.
    if (fileTypeCodeAt(slot) != typeCode) return paramErr;
    if (!currentDocument()) return kNoProjectSaver;
    Handle reply = makeSaveReply(slot, folder.volume, folderId, name);
    if (!reply) return paramErr;
    const int16_t result = saveDocumentAsFileKind(reply);
    HandleDispose(reply);
    return result;
}

OSErr fileInfoOfRef(int16_t ref, int16_t* volume, int32_t* folder, char* name, size_t nameRoom) {
    if (!volume || !folder || !name || nameRoom == 0) return paramErr;
    FileSpec filePlace;
    if (OSErr err = FileSpecOfRef(ref, &filePlace)) return err;
    // The terminating null needs a byte too, so a name of 31 bytes needs a nameRoom of 32. The
    // test precedes the writes, so a failure leaves the outputs as they were.
    if (filePlace.name.size() >= nameRoom) return paramErr;
    *volume = filePlace.volume;
    *folder = filePlace.folder;
    std::memcpy(name, filePlace.name.c_str(), filePlace.name.size() + 1);
    return noErr;
}

int32_t apiFileInfoOfRef(int16_t ref, int16_t* volume, int32_t* folder, StringRef* name) {
    ApiCall call;
    if (ref == 0 || !volume || !folder || !name) return call.fail(kApiNoObject);
    char text[kFilePathMax] = {};
    if (OSErr err = fileInfoOfRef(ref, volume, folder, text, sizeof text)) return call.fail(err);
    *name = (new StringBuffer(text, kFilePathMax))->ref();
    return noErr;
}
