/*
 * Runs the update of selected picture usage entries and provides the dialog hook and
 * function-table entry points around it. A run takes a flag map of the listed keys, then handles
 * the selected keys in order: missing or unreadable files go through relinking, modified or
 * mistyped ones through an update. Both paths write results back to the shared usage list and mark
 * keys in the flag map, so a picture settled by an earlier key is not asked about again. Keys
 * marked as in order are collected after the loop, announced to modules and then removed. Records
 * are worked on as copies, so a change takes effect when it is stored.
 */
#include "pictures/usage/picture_usage_update.h"

#include <cstring>
#include <string>

#include "document/current_document.h"
#include "document/document_record.h"
#include "items/current_item.h"
#include "items/item_object.h"
#include "items/picture_content.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/picture_placement.h"
#include "pictures/raster/tiff_reader.h"
#include "pictures/raster/tiff_tag_table.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_refresh.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_update.h"
#include "pictures/usage/picture_usage_list.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/files.h"
#include "toolbox/text_string.h"

namespace {

PictureFileLocator gLocator = nullptr;

// The TIFF reader's error for a compression it does not read, and the tag and value that
// name LZW.
constexpr OSErr kTiffUnreadable = 181;
constexpr int32_t kTagCompression = 259, kCompressionLzw = 5;
// The longest path a chosen file may have: a longer one would not fit the file record
// whole, and a cut one names another file.
constexpr size_t kChosenPathMax = 256;
constexpr OSErr kBadNameErr = -37;

// One run of the command.
struct UpdateRun {
    // When set, updated entries are stored with their new status; when clear, they are flagged and
    // leave the list at the end of the run.
    bool keep;
    // Answers each confirmation with yes and sends updates down the shared path, so that one call
    // covers the selected entries of the same picture.
    bool doNotAsk;
    // Filled with 0 for the keys listed at the start. An entry whose bits are still 0 may be
    // updated; a nonzero value means that an earlier key settled it.
    UsageFlagMap flags;
    // The answer to whether the other missing pictures found in a chosen folder are
    // relinked: asked once a run, then held (-1 not asked yet).
    int8_t relinkOthers = -1;
};

PictureContent* boxPicture(const PictureUsageRecord& record) { return placedPictureOf(record.boxObject()); }

// The path of an entry's picture: a module entry's own, else the box's file.
std::string pictureFileOf(const PictureUsageRecord& record) {
    // The two kinds of entry keep their paths in different places, so callers that need the
    // current file ask here and not record.path. A box without a picture gives an empty string.
    if (record.isModuleEntry()) return record.path;
    PictureContent* content = boxPicture(record);
    if (!content) return std::string();
    // A picture a module manages lies where the module keeps it.
    std::string path;
    return modulePictureInfo(record.boxObject(), &path, nullptr, false) ? path : content->filePath();
}

// For "/jobs/a.tif" this is "/jobs". For "/a.tif" it is empty, and the caller's added "/" then
// gives "/name" again.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The last component of a stored path; empty for one that names no file of its own, so
// that a name from a document never reaches outside the folder it is looked for in.
std::string fileNameOf(const std::string& path) {
    // Both separators count, since a stored path may come from another platform: "C:\pics\a.tif"
    // gives "a.tif". A path that ends in a separator gives an empty name, which relinkOthersIn
    // skips.
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "." || name == "..") return {};
    return name;
}

// The modification time of a file in seconds from 1904; false when it cannot be read or
// does not fit 32 bits.
bool fileTime1904(const std::string& path, uint32_t* out) {
    int64_t seconds = 0;
    if (FileModificationTime(path.c_str(), &seconds) != noErr) return false;
    // The sum is made in 64 bits so that it can be tested before it is narrowed. A file dated at
    // the start of 1970 gives 2082844800, which fits; dates after early February 2040 do not.
    const int64_t from1904 = seconds + kSecondsFrom1904To1970;
    if (from1904 < 0 || from1904 > int64_t(UINT32_MAX)) return false;
    *out = uint32_t(from1904);
    return true;
}

// Tests a file by opening it for reading and closing it at once, so an existing file that cannot
// be opened is refused too. A ref still 0 means that there is nothing to close.
OSErr verifyChosenFile(const std::string& path) {
    int16_t ref = 0;
    const OSErr error = FileOpenRegularForReading(path.c_str(), &ref);
    if (ref) FileClose(ref);
    return error;
}

bool isRegularFile(const std::string& path) { return verifyChosenFile(path) == noErr; }

int32_t sendToModule(const PictureUsageRecord& record, uint8_t request, const std::string& path,
                     uint32_t value, ModulePictureMessage* out) {
    ModulePictureMessage message{};
    // The message starts zeroed and at most 259 of the 260 bytes are filled, so the path stays
    // terminated. A longer path is cut.
    const size_t n = std::min(path.size(), sizeof message.path - 1);
    std::memcpy(message.path, path.data(), n);
    message.value = value;
    message.moduleReference = record.moduleReference;
    message.key = record.box;
    message.request = request;
    const int32_t answer = moduleSend(record.moduleId, kMessageModulePicture, &message, 0, 0);
    // Copied after the send, because the module answers by writing into the message: relinkEntry
    // reads found and path from it.
    if (out) *out = message;
    return answer;
}

// Button 1 of the alert means yes, and any other answer counts as no. The alert gets a bare
// pointer to the path's characters, so the string must live until ShowAlert returns.
bool confirm(const UpdateRun& run, int32_t message, const std::string& path) {
    if (run.doNotAsk) return true;
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(path.c_str()), 0, 0);
    AlertPrepareMessage(0, message, 0, 0);
    return ShowAlert(kUsageAlert) == 1;
}

void setFlag(UpdateRun& run, uint32_t key, uint16_t bits) {
    // Looks the key up without inserting it, so an entry added to the list during the run gets no
    // flag and is not removed at the end.
    if (const auto it = run.flags.find(key); it != run.flags.end()) it->second |= bits;
}

// Points the entries of the same picture as the entry of key at the chosen file, and the
// boxes of the document that show the old file.
void relinkTo(UpdateRun& run, uint32_t key, const std::string& chosen) {
    PictureUsageList& list = pictureUsageList();
    PictureUsageRecord selected;
    // This copy and the old values taken from it below stay fixed while the loop rewrites the
    // list. Without them, storing the selected entry would change what the later entries and the
    // boxes are compared with.
    if (list.copyUsageRecord(key, selected) != 0) return;
    uint32_t chosenTime = 0;
    // With no readable date nothing can be compared, so the entries keep their status and no box
    // is touched.
    if (!fileTime1904(chosen, &chosenTime)) return;
    const std::string oldName = selected.path.empty() ? pictureFileOf(selected) : selected.path;
    const int16_t oldVolume = selected.volume;
    const uint32_t oldFolder = selected.folderId;
    const int64_t difference = int64_t(chosenTime) - int64_t(selected.modificationDate);
    const bool unchanged = modificationCountsAsUnchanged(difference);
    std::vector<uint32_t> keys, relinked;
    list.usageKeys(keys);
    for (const uint32_t other : keys) {
        PictureUsageRecord record;
        if (list.copyUsageRecord(other, record) != 0 || !samePicture(selected, record, false)) continue;
        relinked.push_back(other);
        setFlag(run, other, kEntryHandled);
        // An entry is flagged to leave the list when its own path is the old name, the date counts
        // as unchanged and the list does not keep entries. This is the case of a file that is back
        // in its old place.
        if (oldName != record.path || !unchanged || run.keep) {
            // A path places a file here: there are no volume or folder numbers to keep.
            record.folderId = 0;
            record.volume = 0;
            // The selected entry's date is kept and not the chosen file's, so the difference
            // between the two is not lost.
            record.modificationDate = selected.modificationDate;
        } else {
            setFlag(run, other, kEntryInOrder);
        }
        // Must come before the path is replaced, as it compares the old path with the new one. An
        // entry at /a/x.tif relinked to /b/x.tif becomes modified even with equal dates; relinked
        // to /a/x.tif, or with no path of its own, it is judged by the date.
        if (!record.path.empty() && chosen != record.path) record.status = kLinkModified;
        else record.status = unchanged ? kLinkInOrder : kLinkModified;
        if (!record.path.empty()) record.path = chosen;
        // The file keeps its entry's type: an EPS entry stays one when its new file
        // carries a preview.
        if (record.fileType == kTiffFileType) {
            const PictureFileRef file{1, chosen};
            // The compression is asked for right after the probe, and tiffTagValue names no file,
            // so no other TIFF should be read between the two.
            const OSErr probe = PictureFileProbe(file, kTiffFileType);
            if (probe == fnfErr) setLastPictureError(fnfErr);
            else if (probe == kTiffUnreadable && tiffTagValue(kTagCompression) == kCompressionLzw)
                record.status = kLinkCannotImport;
        }
        list.storeUsageRecord(other, record);
        // Sent after the entry is stored, so a module that looks it up on hearing the message
        // finds the new path and status.
        if (record.isModuleEntry() && record.status == kLinkModified && !record.path.empty())
            sendToModule(record, kRequestPictureUpdated, chosen, record.fileType, nullptr);
    }
    // The boxes of the old file, page by page.
    if (DocumentRecord* document = currentDocument()) {
        // The spreads handle is an array of item pointers, so its size gives the count: 24 bytes
        // with 8-byte pointers are 3 spreads. A document without the handle has 0.
        const int32_t spreads = document->spreads ? HandleSize(document->spreads) / int32_t(sizeof(ItemObject*)) : 0;
        for (int32_t page = 0; page < spreads; ++page)
            relinkBoxesOnPage(*document, page, oldVolume, oldFolder, oldName, 0, 0, chosen, selected.fileType);
    }
    // The boxes' entries name their files through the boxes, which now show the new one.
    for (const uint32_t other : relinked) list.announceUsageRecord(other);
}

// The other missing pictures, looked for in the chosen file's folder under their own names.
void relinkOthersIn(UpdateRun& run, const std::string& folder) {
    PictureUsageList& list = pictureUsageList();
    std::vector<uint32_t> keys;
    list.usageKeys(keys);
    for (const uint32_t key : keys) {
        PictureUsageRecord record;
        if (list.copyUsageRecord(key, record) != 0) continue;
        // The status is read anew for each key, so entries that an earlier relinkTo in this loop
        // has already settled are passed over.
        if (record.status != kLinkMissing && record.status != kLinkAccessDenied) continue;
        const std::string name = fileNameOf(pictureFileOf(record));
        if (name.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (candidate.size() > kChosenPathMax || !isRegularFile(candidate)) continue;
        // The question waits for the first file really found, so a folder with no match raises no
        // alert. A no holds for the later folders of the run as well.
        if (run.relinkOthers < 0) run.relinkOthers = confirm(run, kMessageOthersFound, candidate) ? 1 : 0;
        if (!run.relinkOthers) return;
        relinkTo(run, key, candidate);
    }
}

// False when the user cancelled, which ends the run.
bool relinkEntry(UpdateRun& run, uint32_t key, const PictureUsageRecord& record) {
    const std::string path = pictureFileOf(record);
    std::string chosen;
    bool valid = false;
    // A module is asked before the user, though not for an entry whose file is there but denied.
    // If its answer is missing or cannot be opened, the dialog follows.
    if (record.isModuleEntry() && record.status == kLinkMissing && !record.path.empty()) {
        ModulePictureMessage answer{};
        sendToModule(record, kRequestFindFile, path, 0, &answer);
        if (answer.found) {
            // The length is bounded by the array, since the module may have filled it without a
            // terminating zero.
            chosen.assign(answer.path, strnlen(answer.path, sizeof answer.path));
            valid = !chosen.empty() && isRegularFile(chosen);
        }
    }
    if (!valid) {
        // The box is the selection while the user looks for its file.
        ItemObject* box = record.boxObject();
        ItemObject* before = currentItem();
        if (box) storeCurrentItem(box);
        valid = locatePictureFile(path, &chosen) == noErr;
        if (box) storeCurrentItem(before);
    }
    // A cancel stops the remaining keys, but entries already flagged as in order are still removed
    // by updatePictureUsage.
    if (!valid) return false;
    // An unusable choice is reported and leaves this entry as it was, and the run goes on with the
    // next key.
    if (const OSErr error = chosen.size() > kChosenPathMax ? kBadNameErr : verifyChosenFile(chosen)) {
        ShowErrorMessage(error);
        return true;
    }
    // The chosen picture comes first, so that its entries are normally no longer missing when the
    // folder is searched for the others.
    relinkTo(run, key, chosen);
    relinkOthersIn(run, folderOf(chosen));
    return true;
}

// The status of every box entry that shows the box's file, stored.
void storeStatusOfUsers(ItemObject* box, int16_t status, bool fresh) {
    PictureUsageList& list = pictureUsageList();
    std::vector<uint32_t> keys;
    list.usageKeys(keys);
    // A record holding just the box reference is what the entries are compared with; no listed key
    // is needed.
    PictureUsageRecord probe;
    probe.box = ObjectRefOf(box);
    for (const uint32_t key : keys) {
        PictureUsageRecord record;
        if (list.copyUsageRecord(key, record) != 0 || record.isModuleEntry()) continue;
        if (!samePicture(probe, record, false)) continue;
        // With fresh the passed status is ignored and worked out per box, so entries may end up
        // with different values.
        record.status = fresh ? pictureLinkStatus(record.boxObject(), false) : status;
        list.storeUsageRecord(key, record);
    }
}

void raisePicturesUpdated() {
    if (countHookHandlers(kHookPicturesUpdated) == 0) return;
    uint8_t block[16] = {};
    callHookHandlers(kHookAllModules, kHookPicturesUpdated, block, 0, nullptr);
}

void updateEntry(UpdateRun& run, uint32_t key, const PictureUsageRecord& record,
                 const std::vector<uint32_t>& selected) {
    PictureUsageList& list = pictureUsageList();
    const std::string path = pictureFileOf(record);
    ItemObject* box = record.isModuleEntry() ? nullptr : record.boxObject();
    // A picture counts as shared when another box uses it or the list has other entries for it.
    // The answer then covers them together, which is why the question differs from the single one.
    const bool shared = run.doNotAsk || (box && pictureUsedElsewhere(box)) || list.isPictureSharedByOthers(key);
    if (shared) {
        if (!confirm(run, kMessageUpdateShared, path)) {
            // Marking the entries keeps a later selected key of the same picture from raising the
            // question again.
            list.markEntriesUsingPicture(record, kEntryHandled, run.flags);
            return;
        }
        uint32_t firstModule = 0, firstBox = 0;
        int32_t code = 0;
        // Goes through the selected keys, not the whole list. Each matching module entry is told,
        // but one box update is enough, as it is made for all users of the picture. A key of 0
        // stands for none found.
        for (const uint32_t other : selected) {
            PictureUsageRecord same;
            if (list.copyUsageRecord(other, same) != 0 || !samePicture(record, same, false)) continue;
            if (same.isModuleEntry()) {
                sendToModule(same, kRequestPictureUpdated, "", 0, nullptr);
                if (!firstModule) firstModule = other;
            } else if (!firstBox) {
                firstBox = other;
                code = updatePictureForDisplay(same.boxObject(), true);
            }
        }
        if (firstBox) {
            PictureUsageRecord boxRecord;
            list.copyUsageRecord(firstBox, boxRecord);
            // A veto is not a failure: the users' statuses are worked out anew and the last error
            // is cleared. Other nonzero codes mark the users as having a wrong file type.
            if (code == kPictureUpdateVetoed) {
                storeStatusOfUsers(boxRecord.boxObject(), 0, true);
                setLastPictureError(0);
            } else if (code != 0) {
                storeStatusOfUsers(boxRecord.boxObject(), kLinkWrongFileType, false);
            } else {
                resetMatchingRecords(boxRecord, true, firstBox, run.keep, run.flags);
            }
        }
        // Done apart from the box entries, because resetMatchingRecords matches module entries
        // with module entries alone.
        if (firstModule) {
            PictureUsageRecord moduleRecord;
            list.copyUsageRecord(firstModule, moduleRecord);
            resetMatchingRecords(moduleRecord, true, firstModule, run.keep, run.flags);
        }
        raisePicturesUpdated();
        return;
    }
    if (!confirm(run, kMessageUpdateSingle, path)) {
        list.markEntriesUsingPicture(record, kEntryHandled, run.flags);
        return;
    }
    // updatePictureUsage has skipped box entries without a picture, so no box here means a module
    // entry. Its module is told and the entry counts as updated, whatever the module answers.
    if (!box) {
        sendToModule(record, kRequestPictureUpdated, "", 0, nullptr);
        resetMatchingRecords(record, false, key, run.keep, run.flags);
    } else {
        const int32_t code = updatePictureForDisplay(box, false);
        PictureUsageRecord now = record;
        if (code == kPictureUpdateVetoed) {
            now.status = pictureLinkStatus(box, false);
            list.storeUsageRecord(key, now);
            setLastPictureError(0);
        } else if (code != 0) {
            now.status = kLinkWrongFileType;
            list.storeUsageRecord(key, now);
        } else {
            resetMatchingRecords(record, false, key, run.keep, run.flags);
        }
    }
    raisePicturesUpdated();
}

}  // namespace

void setPictureFileLocator(PictureFileLocator locator) { gLocator = locator; }

OSErr locatePictureFile(const std::string& name, std::string* chosen) {
    std::string path;
    // An empty path counts as cancelled, like a missing locator, and chosen is left untouched in
    // these cases.
    if (!gLocator || !gLocator(name, &path) || path.empty()) return userCanceledErr;
    if (chosen) *chosen = path;
    return noErr;
}

OSErr locatePictureFileByPString(const uint8_t* name, FileSpec* file) {
    if (!name || !file) return paramErr;
    std::string chosen;
    // The first byte is the length and the characters follow: the bytes 3, 'a', 'b', 'c' give
    // "abc".
    const OSErr error = locatePictureFile(std::string(reinterpret_cast<const char*>(name + 1), name[0]), &chosen);
    return error ? error : FileSpecFromPath(chosen.c_str(), file);
}

namespace {
int32_t locateForModule(ApiCall& call, std::string_view name, FileSpec* file) {
    if (!file) return call.fail(kApiOutOfRange);
    std::string chosen;
    OSErr error = locatePictureFile(std::string(name), &chosen);
    if (!error) error = FileSpecFromPath(chosen.c_str(), file);
    return error ? call.fail(error) : 0;
}
}  // namespace

int32_t apiLocatePictureFile(const char* name, FileSpec* file) {
    ApiCall call;
    if (!name) return call.fail(kApiNoObject);
    // Reads at most 256 characters, so a longer or unterminated name is cut there.
    return locateForModule(call, std::string_view(name, strnlen(name, 256)), file);
}

int32_t apiLocatePictureFileRef(StringRef name, FileSpec* file) {
    ApiCall call;
    if (!String::fromRef(name)) return call.fail(kApiNoObject);
    return locateForModule(call, StringRefText(name), file);
}
PictureFileLocator installedPictureFileLocator() { return gLocator; }

void resetMatchingRecords(const PictureUsageRecord& record, bool allUsers, uint32_t key, bool keep,
                          UsageFlagMap& flags) {
    PictureUsageList& list = pictureUsageList();
    auto reset = [&](uint32_t k) {
        PictureUsageRecord now;
        if (list.copyUsageRecord(k, now) != 0) return;
        // Without keep the list itself is not touched here: the flag is enough, and
        // updatePictureUsage removes the entry after the loop.
        if (!keep) {
            if (const auto it = flags.find(k); it != flags.end()) it->second |= kEntryInOrder;
            return;
        }
        now.status = kLinkInOrder;
        // The file type is taken again from the box's picture, since the update may have read a
        // file of another type than the entry recorded.
        if (!now.isModuleEntry())
            if (PictureContent* content = boxPicture(now))
                if (PictureFileRecord* file = content->fileRecord()) now.fileType = file->fileType;
        list.storeUsageRecord(k, now);
    };
    if (!allUsers) {
        if (boxPicture(record) || (record.isModuleEntry() && !record.path.empty())) reset(key);
        return;
    }
    std::vector<uint32_t> keys;
    list.usageKeys(keys);
    for (const uint32_t k : keys) {
        PictureUsageRecord other;
        if (list.copyUsageRecord(k, other) != 0 || other.isModuleEntry() != record.isModuleEntry()) continue;
        // Module entries are matched by path without regard to case; box entries go through
        // samePicture.
        const bool same = record.isModuleEntry() ? TextEqualIgnoringCase(other.path, record.path)
                                                 : samePicture(record, other, false);
        if (same) reset(k);
    }
}

void updatePictureUsage(bool keep, uint16_t flags, const std::vector<uint32_t>& keys) {
    if (keys.empty()) return;
    PictureUsageList& list = pictureUsageList();
    UpdateRun run{keep, (flags & kUpdateDoNotAsk) != 0, {}};
    std::vector<uint32_t> all;
    list.usageKeys(all);
    for (const uint32_t key : all) run.flags[key] = 0;
    for (const uint32_t key : keys) {
        PictureUsageRecord record;
        // The record is fetched at its turn, so it shows what earlier keys did. If two selected
        // entries show the same missing file, the second is no longer missing after the first is
        // relinked, and its handled flag sends it to the last branch.
        if (list.copyUsageRecord(key, record) != 0) continue;
        if (!record.isModuleEntry() && !boxPicture(record)) continue;
        if (record.status == kLinkMissing || record.status == kLinkAccessDenied) {
            if (!relinkEntry(run, key, record)) break;
        } else if ((record.status == kLinkModified || record.status == kLinkWrongFileType) && run.flags[key] == 0) {
            updateEntry(run, key, record, keys);
        } else {
            list.markEntriesUsingPicture(record, kEntryHandled, run.flags);
        }
    }
    // The entries now in order leave the list, modules told first.
    std::vector<uint32_t> gone;
    for (const auto& [key, bits] : run.flags)
        if (bits & kEntryInOrder) gone.push_back(key);
    if (gone.empty()) return;
    Handle handle = HandleNew(int32_t(gone.size() * sizeof(uint32_t)));
    // If no handle can be made, the modules are not told, but the entries are removed all the
    // same.
    if (handle) {
        std::memcpy(*handle, gone.data(), gone.size() * sizeof(uint32_t));
        UsageEntriesRemovedBlock block{};
        block.count = int32_t(gone.size());
        block.keys = handle.ref();
        callHookHandlers(kHookAllModules, kHookUsageEntriesRemoved, &block, 0, nullptr);
        // The handle belongs to this function and lives just for the hook call, so a handler must
        // copy the keys it wants to keep.
        HandleDispose(handle);
    }
    for (const uint32_t key : gone) list.removeUsageRecord(key);
}

int32_t apiUpdatePictureUsage(bool keep, uint16_t flags, Handle keys) {
    ApiCall call;
    setLastErrorObject(keys.ref());
    if (!keys || !*keys) return call.fail(kApiMissingArgument1);
    // Bytes beyond a whole key are ignored: a handle of 10 bytes gives 2 keys. An empty one gives
    // none, and the call succeeds without doing anything.
    const int32_t count = HandleSize(keys) / int32_t(sizeof(uint32_t));
    std::vector<uint32_t> copied(static_cast<size_t>(count));
    if (count > 0) std::memcpy(copied.data(), *keys, size_t(count) * sizeof(uint32_t));
    // The run works on the copied keys, so the caller's handle may move or change while alerts and
    // modules run.
    updatePictureUsage(keep, flags, copied);
    return 0;
}
