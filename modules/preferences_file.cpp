#include "modules/preferences_file.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "document/save/backup_copies.h"
#include "fonts/hyphenation_methods.h"
#include "modules/app_preferences.h"
#include "resources/default_lists.h"
#include "resources/resource_list.h"
#include "resources/stored_record_forms.h"
#include "toolbox/alerts.h"
#include "toolbox/file_copy.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"

int16_t preferencesFileRef = -1;
int16_t moduleResourceFileRef = 0;

namespace {

PreferencesFileFacts gFacts;

constexpr FourCharCode kVersType = fourCC("vers");
constexpr FourCharCode kUtilType = fourCC("UTIL");
constexpr FourCharCode kFontTableType = fourCC("KTFN");
constexpr FourCharCode kTrackingType = fourCC("KTRK");
constexpr FourCharCode kFontHandleType = fourCC("FHDL");
constexpr FourCharCode kOldStyleType = fourCC("STYL");
constexpr FourCharCode kParagraphStyleType = fourCC("STYP");
constexpr FourCharCode kCharacterStyleType = fourCC("STYT");
constexpr FourCharCode kPrintJobType = fourCC("PJOB");
constexpr FourCharCode kHyphenationType = fourCC("HYPH");
constexpr FourCharCode kLibraryType = fourCC("LIBO");
constexpr FourCharCode kLanguageType = fourCC("LANG");
constexpr FourCharCode kHjListType = fourCC("HJHL");
constexpr int16_t kFileVersionId = 128;
constexpr int32_t kFontTableSize = 158;
constexpr int32_t kFontTableWords = 26;
constexpr int32_t kOldPrintJobSize = 448;
constexpr int32_t kNewPrintJobSize = 452;
constexpr int32_t kPrintJobHead = 4;
constexpr int32_t kPrintJobSplit = 384;
constexpr int32_t kFontNameHead = 12;
constexpr int32_t kFontNameFixed = 14;  // id, link and 8 further bytes
constexpr uint8_t kVersionAttrs = 0x20;
constexpr OSErr kWriteProtected = -44;
constexpr OSErr kVolumeLocked = -46;

// Messages of start-up (texts in the program's resources).
constexpr int32_t kMessageResourceError = 12;
constexpr int32_t kMessageVolumeLocked = 83;
constexpr int32_t kMessageNoVersion = 86;
constexpr int32_t kMessageOpenFailed = 297;
constexpr int32_t kMessageFileBusy = 331;
constexpr int32_t kMessageNewerFile = 332;
constexpr int32_t kMessageKeptAside = 333;

int32_t readBigEndian32(const uint8_t* p) {
    return static_cast<int32_t>((uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]);
}

int16_t readWord(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
void writeWord(uint8_t* p, int16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8);
}
int32_t readLong(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void writeLong(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }

// The preferences file's own resource of a type and id, or null.
Handle ownResource(FourCharCode type, int16_t id) {
    if (preferencesFileRef < 0) return nullptr;
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    return ResourceGet1(type, id);
}

void removeOwnResource(FourCharCode type, int16_t id) {
    if (Handle h = ownResource(type, id)) {
        ResourceRemove(h);
        if (ResourceLastError() == noErr) HandleDispose(h);
    }
}

// The length of a zero-terminated text from at, within end; -1 when it does not end there.
int32_t textLength(const uint8_t* data, int32_t at, int32_t end) {
    for (int32_t i = at; i < end; ++i)
        if (data[i] == 0) return i - at;
    return -1;
}

// The program's numeric version (bytes 0 to 3 of its 'vers' 1, most significant first).
bool programNumericVersion(int32_t* out, uint8_t bytes[4]) {
    ResourceCurrentFileScope keep;
    if (appResourceFile >= 0) ResourceUseFile(appResourceFile);
    Handle vers = ResourceGet1(kVersType, 1);
    if (!vers || HandleSize(vers) < 4) return false;
    std::memcpy(bytes, *vers, 4);
    *out = readBigEndian32(*vers);
    return true;
}

std::string folderOfProgram() {
    if (appResourceFile < 0) return "";
    return FolderOfPath(FilePathOfRef(appResourceFile));
}

// A free name beside the file for a damaged one: "NAME (damaged)", "NAME (damaged 2)", ...
std::string keepAside(const std::string& path) {
    const std::string folder = FolderOfPath(path);
    const std::string name = NameOfPath(path);
    FileSpec fileSpec;
    if (FileSpecFromPath(path.c_str(), &fileSpec) != noErr) return "";
    for (int n = 1; n <= kFileNumberedMax; ++n) {
        const std::string aside = name + (n == 1 ? " (damaged)" : " (damaged " + std::to_string(n) + ")");
        if (FilePathExists((folder + "/" + aside).c_str())) continue;
        if (FileRenameSpec(fileSpec, aside.c_str()) != noErr) return "";
        return folder + "/" + aside;
    }
    return "";
}

// Opens the preferences file at its place into preferencesFileRef; the open's error.
OSErr openAtPlace() {
    FileSpec fileSpec;
    OSErr err = FileSpecFromPath(preferencesFilePath().c_str(), &fileSpec);
    if (err) return err;
    const int16_t ref = ResourceOpenFileSpec(fileSpec, kFilePermissionReadWrite);
    if (ref < 0) return ResourceLastError() ? ResourceLastError() : OSErr(ioErr);
    preferencesFileRef = ref;
    return noErr;
}

void closeWithoutWriting() {
    if (preferencesFileRef < 0) return;
    ResourceCloseFile(preferencesFileRef);
    preferencesFileRef = -1;
}

// The preferences cannot be kept (a read-only or full settings folder, a file that cannot
// be written or moved aside): the program still starts, on its own preferences, and
// leaves whatever file there is as it is.
void runWithoutPreferencesFile(int32_t message) {
    closeWithoutWriting();
    gFacts.notWritable = true;
    ShowErrorMessage(message);
}

// Decides what an opened file's check answered: 1 to go on, 0 for a file to be made anew.
uint8_t afterCheck(uint8_t* newFileOut, uint8_t* upgradedOut) {
    if (newFileOut) *newFileOut = 0;
    const int16_t check = checkPreferencesFileVersion(upgradedOut);
    if (check == kPreferencesFileNewer) {
        // A newer program's file stays as it is: nothing was changed in it, so closing
        // writes nothing, and the program runs on its own preferences.
        closeWithoutWriting();
        gFacts.newerLeftAlone = true;
        ShowErrorMessage(kMessageNewerFile);
        return kPreferencesNotOpened;
    }
    if (check == kPreferencesVersionMissing) {
        const std::string path = FilePathOfRef(preferencesFileRef);
        closeWithoutWriting();
        gFacts.keptAsidePath = keepAside(path);
        return kPreferencesNoVersion;
    }
    return kPreferencesOpened;
}

// Adds a version record under an id of the preferences file with attribute 0x20 and
// writes it; false on a resource error.
bool addVersionRecord(Handle h, int16_t id) {
    ResourceAdd(h, kVersType, id, "");
    if (ResourceLastError()) {
        HandleDispose(h);
        return false;
    }
    ResourceSetAttrs(h, kVersionAttrs);
    ResourceWrite(h);
    if (ResourceLastError()) return false;
    ResourceRelease(h);
    return true;
}

bool ensureVersionRecords() {
    ResourceCurrentFileScope keep;
    for (int16_t id : {int16_t{1}, int16_t{2}}) {
        ResourceUseFile(preferencesFileRef);
        if (ResourceGet1(kVersType, id)) continue;
        ResourceUseFile(appResourceFile);
        Handle program = ResourceGet1(kVersType, id);
        if (!program) continue;
        Handle copy = program;
        if (HandleDuplicate(&copy) != noErr) return false;
        ResourceUseFile(preferencesFileRef);
        if (!addVersionRecord(copy, id)) return false;
    }
    int32_t numeric = 0;
    uint8_t bytes[4] = {};
    if (!programNumericVersion(&numeric, bytes)) return false;
    int16_t region = 0;
    {
        ResourceUseFile(appResourceFile);
        if (Handle lang = ResourceGet1(kLanguageType, 1); lang && HandleSize(lang) >= 2) region = readWord(*lang);
    }
    for (int16_t id : {kFileVersionId, int16_t{kFileVersionId + 1}}) {
        ResourceUseFile(preferencesFileRef);
        if (ResourceGet1(kVersType, id)) continue;
        Handle h = HandleNewClear(8);
        if (!h) return false;
        std::memcpy(*h, bytes, 4);
        writeWord(*h + 4, region);
        if (!addVersionRecord(h, id)) return false;
    }
    return true;
}

// An empty preferences file at its place, with the kerning font table and the tracking
// table of a new file; false after a message.
bool makeEmptyFile() {
    FileSpec fileSpec;
    if (preferencesFolderPath().empty() || FolderMake(preferencesFolderPath().c_str()) != noErr ||
        FileSpecFromPath(preferencesFilePath().c_str(), &fileSpec) != noErr) {
        runWithoutPreferencesFile(kMessageResourceError);
        return false;
    }
    ResourceCreateFileSpec(fileSpec);
    if (ResourceLastError() || openAtPlace() != noErr) {
        runWithoutPreferencesFile(kMessageResourceError);
        return false;
    }
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    Handle fonts = HandleNewClear(kFontTableSize);
    if (!fonts) return false;
    for (int32_t i = 0; i < kFontTableWords; ++i) writeLong(*fonts + 4 * i, kFontTableSize);
    ResourceAdd(fonts, kFontTableType, 0, "");
    if (ResourceLastError()) {
        HandleDispose(fonts);
        ShowErrorMessage(kMessageResourceError);
        return false;
    }
    ResourceWrite(fonts);
    ResourceRelease(fonts);
    Handle tracking = HandleNew(0);
    ResourceAdd(tracking, kTrackingType, 0, "");
    if (ResourceLastError()) {
        HandleDispose(tracking);
        ShowErrorMessage(kMessageResourceError);
        return false;
    }
    ResourceWrite(tracking);
    ResourceRelease(tracking);
    gFacts.madeEmpty = true;
    return true;
}

// Reads the current file's own resource of the type and id 1 into the (empty) list; false
// when there is none or it does not hold a list: it throws, or it gives no entries though
// it is not the form of an empty list (a reader that takes a damaged count for none must
// not make the defaults an empty list).
template <class List>
bool readOwnDefaultList(List& list, FourCharCode type) {
    Handle h = ResourceGet1(type, kDefaultListResourceId);
    if (!h) return false;
    Handle copy = h;
    const bool copied = HandleDuplicate(&copy) == noErr;
    ResourceRelease(h);
    if (!copied) return false;
    const int32_t size = HandleSize(copy);
    const std::vector<uint8_t> stored(*copy, *copy + size);
    if (readResourceListFromHandle(list, copy) != 0) return false;
    if (list.count() > 0) return true;
    List empty;
    Handle form = resourceListToHandle(empty);
    if (!form) return false;
    const bool same = HandleSize(form) == size && std::memcmp(*form, stored.data(), stored.size()) == 0;
    HandleDispose(form);
    return same;
}

// The default style sheets of an upgraded file, with the preferences file current: each
// paragraph style names its character style by the style's id instead of its position
// from 1, the two lists are linked, and the character styles are written back to 'STYT' 1.
// The default dashes are read and written again in today's form. A list that does not
// read whole is left as it is stored.
void rebuildDefaultStyleSheets() {
    ParagraphStyleList paragraphs;
    CharacterStyleList characters;
    if (readOwnDefaultList(characters, kCharacterStyleType)) {
        readOwnDefaultList(paragraphs, kParagraphStyleType);
        for (int32_t i = 0; i < paragraphs.count(); ++i) {
            ResourceObject& entry = *paragraphs.resourceAtIndex(i);
            ParagraphStyleRecord record;
            std::memcpy(static_cast<void*>(&record), entry.recordData(), sizeof record);
            const int32_t named = record.characterStyleId;
            if (!isResourceReference(named) || named < 1 || named > characters.count()) continue;
            const int32_t id = characters.resourceAtIndex(named - 1)->id;
            if (id == named) continue;
            record.characterStyleId = id;
            paragraphs.storeParagraphStyle(entry, record, 0);
        }
        linkStyleLists(paragraphs, characters);
        storeListAsDefault(characters, kCharacterStyleType);
    }
    DashStyleList dashes;
    if (readOwnDefaultList(dashes, kResourceDashes)) storeListAsDefault(dashes, kResourceDashes);
}

// The default H&J sets and list definitions of an upgraded file, read and stored again as
// the defaults (the preferences file current).
void restoreDefaultLists() {
    HyphenationSetList sets;
    if (readOwnDefaultList(sets, kResourceHyphenation)) storeListAsDefault(sets, kResourceHyphenation);
    ListDefinitionList lists;
    if (readOwnDefaultList(lists, kResourceLists)) storeListAsDefault(lists, kResourceLists);
}

}  // namespace

int16_t programResourceFileRef() { return appResourceFile; }

int16_t callingModuleResourceFile() {
    if (moduleResourceFileRef == -1) return preferencesFileRef;
    return moduleResourceFileRef ? moduleResourceFileRef : programResourceFileRef();
}

const PreferencesFileFacts& preferencesFileFacts() { return gFacts; }

std::string preferencesFolderPath() { return ProgramFolderPath(); }

std::string preferencesFilePath() {
    const std::string folder = preferencesFolderPath();
    return folder.empty() ? "" : folder + "/" + kPreferencesFileName;
}

OSErr openOrCreatePreferencesFile(uint8_t* newFileOut) {
    gFacts = {};
    uint8_t newFile = 0, upgraded = 0;
    OSErr errorWord = noErr;
    ResourceCurrentFileScope keep;
    const uint8_t opened = openPreferencesFile(folderOfProgram(), &newFile, &upgraded, &errorWord);
    if (newFileOut) *newFileOut = 0;
    if (opened == kPreferencesNotOpened && errorWord != noErr) return errorWord;
    if (opened == kPreferencesNotOpened && (gFacts.newerLeftAlone || gFacts.notWritable)) return noErr;
    if (opened != kPreferencesOpened) {
        if (!makeEmptyFile()) return gFacts.notWritable ? OSErr{noErr} : OSErr{-1};
        if (newFileOut) *newFileOut = 1;
    }
    ResourceCurrentFileScope keepAgain;
    if (gFacts.upgraded) {
        for (int16_t id : {int16_t{1}, int16_t{2}, kFileVersionId, int16_t{kFileVersionId + 1}})
            removeOwnResource(kVersType, id);
    }
    if (!ensureVersionRecords()) {
        ShowErrorMessage(kMessageResourceError);
        return -1;
    }
    ResourceUpdateFile(preferencesFileRef);
    if (ResourceLastError()) {
        // The file on disk is still the old one whole (every write replaces it at once).
        runWithoutPreferencesFile(kMessageResourceError);
        if (newFileOut) *newFileOut = 0;
    }
    return noErr;
}

uint8_t openPreferencesFile(const std::string& programFolder, uint8_t* newFileOut, uint8_t* upgradedOut,
                            OSErr* errorWordOut) {
    if (errorWordOut) *errorWordOut = noErr;
    const std::string path = preferencesFilePath();
    if (path.empty() || !FilePathExists(path.c_str()))
        return createPreferencesFileFromTemplate(programFolder, newFileOut, upgradedOut);
    const OSErr err = openAtPlace();
    if (err == fnfErr) return createPreferencesFileFromTemplate(programFolder, newFileOut, upgradedOut);
    if (err == mapReadErr) {
        // A damaged file is kept beside its place under another name; a new one is made.
        gFacts.keptAsidePath = keepAside(path);
        if (gFacts.keptAsidePath.empty()) {
            runWithoutPreferencesFile(kMessageOpenFailed);
            return kPreferencesNotOpened;
        }
        ShowErrorMessage(kMessageKeptAside);
        return kPreferencesNotOpened;
    }
    if (err != noErr) {
        // A file that cannot be opened for writing (here permErr is a file without write
        // permission or on a read-only volume) is left as it is; the program runs on its
        // own preferences.
        runWithoutPreferencesFile(err == permErr                                     ? kMessageFileBusy
                                  : err == kWriteProtected || err == kVolumeLocked ? kMessageVolumeLocked
                                                                                   : kMessageOpenFailed);
        return kPreferencesNotOpened;
    }
    return afterCheck(newFileOut, upgradedOut);
}

uint8_t createPreferencesFileFromTemplate(const std::string& programFolder, uint8_t* newFileOut,
                                          uint8_t* upgradedOut) {
    if (programFolder.empty() || preferencesFolderPath().empty()) return kPreferencesNotOpened;
    const std::string templatePath = programFolder + "/" + kPreferencesTemplateName;
    if (!FilePathExists(templatePath.c_str())) return kPreferencesNotOpened;
    // The template must be a resource file the program can read before it is copied.
    {
        FileSpec fileSpec;
        if (FileSpecFromPath(templatePath.c_str(), &fileSpec) != noErr) return kPreferencesNotOpened;
        ResourceCurrentFileScope keep;
        const int16_t ref = ResourceOpenFileSpec(fileSpec, kFilePermissionRead);
        if (ref < 0) {
            ShowErrorMessage(kMessageOpenFailed);
            return kPreferencesNotOpened;
        }
        ResourceCloseFile(ref);
    }
    if (FolderMake(preferencesFolderPath().c_str()) != noErr) return kPreferencesNotOpened;
    if (FileCopyIntoFolder(templatePath, preferencesFolderPath(), kPreferencesFileName) != noErr ||
        openAtPlace() != noErr) {
        runWithoutPreferencesFile(kMessageOpenFailed);
        return kPreferencesNotOpened;
    }
    gFacts.fromTemplate = true;
    return afterCheck(newFileOut, upgradedOut);
}

int16_t checkPreferencesFileVersion(uint8_t* upgradedOut) {
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    // The file's own record only: a file without one must not pass on the program's.
    Handle fileVersion = ResourceGet1(kVersType, kFileVersionId);
    if (!fileVersion || HandleSize(fileVersion) < 4) {
        ShowErrorMessage(kMessageNoVersion);
        return kPreferencesVersionMissing;
    }
    int32_t program = 0;
    uint8_t bytes[4];
    if (!programNumericVersion(&program, bytes)) return kPreferencesVersionMissing;
    // The versions are BCD numbers: compared unsigned, so that a major version of 80 or
    // more is newer, not a negative number.
    const int32_t file = readBigEndian32(*fileVersion);
    if (static_cast<uint32_t>(program) < static_cast<uint32_t>(file)) return kPreferencesFileNewer;
    ResourceUseFile(preferencesFileRef);
    if (static_cast<uint32_t>(file) < static_cast<uint32_t>(program)) {
        updatePreferencesFile(fileVersion);
        if (upgradedOut) *upgradedOut = 1;
        gFacts.upgraded = true;
    }
    ResourceUseFile(preferencesFileRef);
    if (Handle again = ResourceGet1(kVersType, kFileVersionId)) ResourceRelease(again);
    // The document defaults: a zero resolution ratio or file type get the program's.
    if (Handle defaults = ResourceGet1(kUtilType, 2); defaults && HandleSize(defaults) >= 392) {
        if (readLong(*defaults + 384) == 0) {
            const int32_t resolution = readLong(*defaults + 88);
            const int64_t ratio = resolution > 0 ? (int64_t{72} << 32) / resolution : int64_t{0x10000};
            writeLong(*defaults + 384, ratio > std::numeric_limits<int32_t>::max()
                                           ? std::numeric_limits<int32_t>::max()
                                           : static_cast<int32_t>(ratio));
            ResourceMarkChanged(defaults);
        }
        if (readLong(*defaults + 388) == 0) {
            const FourCharCode code = fourCC("VDOC");
            std::memcpy(*defaults + 388, &code, 4);
            ResourceMarkChanged(defaults);
        }
    }
    // Backups go into the folder the preferences name.
    checkBackupSetting();
    return kPreferencesVersionChecked;
}

bool upgradePrintJobRecords(Handle printJobs, int16_t preferenceWhole) {
    if (!printJobs) return false;
    const int32_t size = HandleSize(printJobs);
    const int16_t count = size >= kPrintJobHead ? readWord(*printJobs + 2) : -1;
    const int64_t oldSize = int64_t{kPrintJobHead} + int64_t{count} * kOldPrintJobSize;
    if (count < 0 || oldSize > size) {
        removeOwnResource(kPrintJobType, 1);
        return false;
    }
    const int64_t newSize = int64_t{kPrintJobHead} + int64_t{count} * kNewPrintJobSize;
    if (HandleSetSizeChecked(printJobs, static_cast<int32_t>(newSize)) != noErr) return false;
    uint8_t* data = *printJobs;
    for (int32_t i = count - 1; i >= 0; --i) {
        uint8_t* from = data + kPrintJobHead + i * kOldPrintJobSize;
        uint8_t* to = data + kPrintJobHead + i * kNewPrintJobSize;
        std::memmove(to + kPrintJobSplit + 4, from + kPrintJobSplit, kOldPrintJobSize - kPrintJobSplit);
        std::memmove(to, from, kPrintJobSplit);
        writeLong(to + kPrintJobSplit, int32_t{preferenceWhole} * 65536);
    }
    writeWord(data, 1);
    ResourceMarkChanged(printJobs);
    return true;
}

void updatePreferencesFile(Handle versionRecord) {
    if (!versionRecord || HandleSize(versionRecord) < 2 || preferencesFileRef < 0) return;
    ResourceCurrentFileScope keep;
    const auto v = static_cast<PreferencesVersion>(((*versionRecord)[0] << 8) | (*versionRecord)[1]);
    ResourceUseFile(preferencesFileRef);
    bool fontHandlesLoaded = false;
    if (v < 0x0400) {
        // The backup folder record moves from type 1 to 'BACK' 1000.
        if (Handle old = ResourceGet1(FourCharCode{1}, kBackupFolderId)) {
            Handle copy = old;
            if (HandleDuplicate(&copy) == noErr) {
                ResourceRemove(old);
                HandleDispose(old);
                ResourceAdd(copy, kBackupFolderType, kBackupFolderId, "");
                if (ResourceLastError() == noErr) {
                    ResourceWrite(copy);
                    ResourceDetach(copy);
                }
                HandleDispose(copy);
            }
        }
        fontHandlesLoaded = loadFontHandleTable(v) == noErr;
        // The H&J list: without a conversion of its own the program's list is taken.
        ResourceUseFile(appResourceFile);
        Handle program = ResourceGet1(kHjListType, 1);
        ResourceUseFile(preferencesFileRef);
        if (program) {
            if (Handle own = ResourceGet1(kHjListType, 1)) {
                if (HandleSetSizeChecked(own, HandleSize(program)) == noErr) {
                    std::memcpy(*own, *program, static_cast<size_t>(HandleSize(program)));
                    ResourceMarkChanged(own);
                }
            } else {
                Handle copy = program;
                if (HandleDuplicate(&copy) == noErr) {
                    ResourceAdd(copy, kHjListType, 1, "");
                    if (ResourceLastError()) HandleDispose(copy);
                }
            }
        }
        ResourceUseFile(preferencesFileRef);
        if (!fontHandlesLoaded || convertStyleResources(v) != noErr) {
            for (auto [type, id] : {std::pair{kFontHandleType, 1}, {kFontHandleType, 2}, {kParagraphStyleType, 1},
                                    {kCharacterStyleType, 1}})
                removeOwnResource(type, static_cast<int16_t>(id));
        }
    }
    ResourceUseFile(preferencesFileRef);
    if (v >= 0x0400 && v < 0x0402) {
        if (Handle jobs = ResourceGet1(kPrintJobType, 1))
            upgradePrintJobRecords(jobs, static_cast<int16_t>(preferenceWord(appPreferences(), kPrefPrintJobWhole)));
    }
    ResourceUseFile(preferencesFileRef);
    if (v < 0x0500) {
        // The hyphenation methods of older files name their methods with a length prefix.
        Handle methods = ResourceGet1(kHyphenationType, kHyphenationResourceId);
        if (methods && convertMethodNames(methods)) ResourceMarkChanged(methods);
    }
    ResourceUseFile(preferencesFileRef);
    if (v <= 0x0600) rewriteHyphenationResources();
    ResourceUseFile(preferencesFileRef);
    if (v >= 0x0400 && v < 0x0600) {
        if (Handle prefs = ResourceGet1(kUtilType, 1)) {
            setPreferenceWord(prefs, kPrefUndoListRow, 2);
            setPreferenceWord(prefs, kPrefUndoSteps, 20);
            ResourceMarkChanged(prefs);
            ResourceWrite(prefs);
        }
    }
    ResourceUseFile(preferencesFileRef);
    if (v >= 0x0400 && v <= 0x0600) rebuildDefaultStyleSheets();
    ResourceUseFile(preferencesFileRef);
    if (v <= 0x0600) restoreDefaultLists();
    if (v < 0x0320 && fontHandlesLoaded) removeOwnResource(kFontHandleType, 2);
    ResourceUseFile(preferencesFileRef);
    if (v <= 0x0600) {
        removeOwnResource(kLibraryType, 1);
        ResourceUseFile(preferencesFileRef);
        Handle prefs = ResourceGet1(kUtilType, 1);
        ResourceUseFile(appResourceFile);
        Handle program = ResourceGet1(kUtilType, 1);
        if (prefs && HandleSize(prefs) >= kAppPreferencesSize) {
            if (static_cast<int16_t>(preferenceWord(prefs, kPrefListRow)) == 2) setPreferenceWord(prefs, kPrefListRow, 1);
            if (program && HandleSize(program) >= kAppPreferencesSize) {
                for (int32_t at : {kPrefSharedFlags1, kPrefSharedFlags3, kPrefSharedFlags2, kPrefUpgradeWord})
                    std::memcpy(*prefs + at, *program + at, 4);
                (*prefs)[kPrefUpgradeBits] =
                    static_cast<uint8_t>(((*prefs)[kPrefUpgradeBits] & ~3) | ((*program)[kPrefUpgradeBits] & 3));
                (*prefs)[kPrefUpgradeByte1] = (*program)[kPrefUpgradeByte1];
                (*prefs)[kPrefUpgradeByte2] = (*program)[kPrefUpgradeByte2];
            }
            ResourceMarkChanged(prefs);
            ResourceWrite(prefs);
        }
    }
}

OSErr loadFontHandleTable(PreferencesVersion version) {
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    OSErr result = -1;
    Handle target = ResourceGet1(kFontHandleType, 1);
    std::vector<std::pair<int16_t, int32_t>> index;  // id and offset in the new table
    std::vector<bool> used;
    bool ok = false;
    if (target && HandleSize(target) >= 2) {
        const std::vector<uint8_t> source(*target, *target + HandleSize(target));
        const int32_t sourceSize = static_cast<int32_t>(source.size());
        const int32_t count = static_cast<uint16_t>(readWord(source.data()));
        // Every old entry must lie whole within the resource before anything changes.
        std::vector<std::pair<int32_t, int32_t>> entries;  // start and length of each
        int32_t at = 2;
        bool whole = true;
        for (int32_t i = 0; i < count && whole; ++i) {
            if (at + 2 > sourceSize) {
                whole = false;
                break;
            }
            const int32_t first = textLength(source.data(), at + 2, sourceSize);
            const int32_t second = first < 0 ? -1 : textLength(source.data(), at + 3 + first, sourceSize);
            if (second < 0) {
                whole = false;
                break;
            }
            entries.push_back({at, 2 + first + 1 + second + 1});
            at += entries.back().second;
        }
        if (whole && static_cast<int64_t>(sourceSize) + 2 * int64_t{count} <= std::numeric_limits<int32_t>::max()) {
            const uint8_t state = HandleSaveState(target);
            HandleUnlock(target);
            if (HandleSetSizeChecked(target, sourceSize + 2 * count) == noErr) {
                uint8_t* out = *target;
                int32_t to = 2;
                for (const auto& [from, length] : entries) {
                    const int16_t id = readWord(source.data() + from);
                    index.push_back({id, to});
                    writeWord(out + to, id);
                    out[to + 2] = out[to + 3] = 0;
                    std::memcpy(out + to + 4, source.data() + from + 2, static_cast<size_t>(length - 2));
                    to += length + 2;
                }
                std::memcpy(out + to, source.data() + at, static_cast<size_t>(sourceSize - at));
                used.assign(index.size(), false);
                ResourceMarkChanged(target);
                ok = true;
            } else {
                result = MemoryLastError() ? MemoryLastError() : OSErr(memFullErr);
            }
            HandleRestoreState(target, state);
        }
    }
    if (ok) {
        Handle names = ResourceGet1(kFontHandleType, 2);
        if (!names) {
            if (version < 0x0320) return noErr;
            ok = false;
        } else {
            const int32_t size = HandleSize(names);
            uint8_t* data = *names;
            int32_t at = kFontNameHead;
            bool whole = size >= kFontNameHead;
            for (size_t i = 0; i < index.size() && whole; ++i) {
                if (at + kFontNameFixed > size) {
                    whole = false;
                    break;
                }
                const int16_t id = readWord(data + at);
                int32_t link = 0;
                if (index[i].first == id) {
                    link = index[i].second;
                    used[i] = true;
                } else {
                    for (size_t j = 0; j < index.size(); ++j) {
                        if (index[j].first != id) continue;
                        link = index[j].second;
                        used[j] = true;
                        break;
                    }
                }
                writeLong(data + at + 2, link);
                int32_t next = at + kFontNameFixed;
                for (int t = 0; t < 3 && whole; ++t) {
                    const int32_t length = textLength(data, next, size);
                    if (length < 0) whole = false;
                    next += length + 1;
                }
                at = next;
            }
            if (whole) {
                ResourceMarkChanged(names);
                ResourceUpdateFile(preferencesFileRef);
                return noErr;
            }
            ok = false;
        }
    }
    // A table that is missing or does not hold what its count says goes: start-up then
    // takes the program's defaults.
    removeOwnResource(kFontHandleType, 1);
    removeOwnResource(kFontHandleType, 2);
    if (result == noErr) result = -1;
    return result;
}

OSErr convertStyleResources(PreferencesVersion version) {
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    Handle old = ResourceGet1(kOldStyleType, 1);
    if (!old) {
        if (version >= 0x0310 && version < 0x0330) {
            // Style records of 332 bytes get -1 at record offset 74.
            if (Handle styles = ResourceGet1(kParagraphStyleType, 1)) {
                const int32_t records = HandleSize(styles) / 332;
                for (int32_t i = 0; i < records; ++i) writeLong(*styles + i * 332 + 74, -1);
                ResourceMarkChanged(styles);
                ResourceWrite(styles);
            }
        }
        return noErr;
    }
    // The split of the old style sheets into paragraph and character styles is not here:
    // the old resource goes and the conversion reports a failure, so that the program's
    // default styles are taken.
    ResourceRemove(old);
    if (ResourceLastError() == noErr) HandleDispose(old);
    return -1;
}

void rewriteHyphenationResources() {
    // The hyphenation resources 100 to 199 are stored as written by this program's
    // converter: each is marked changed and written again.
    for (int16_t id = 100; id <= 199; ++id) {
        Handle h = ResourceGet1(kHyphenationType, id);
        if (!h) continue;
        ResourceMarkChanged(h);
        ResourceWrite(h);
        ResourceRelease(h);
    }
}

void closePreferencesFile() {
    if (preferencesFileRef < 0) return;
    ResourceCloseFile(preferencesFileRef);
    preferencesFileRef = -1;
}

int32_t readPreferencesResource(int16_t file, FourCharCode type, int16_t id, void* out, int32_t size) {
    ResourceCurrentFileScope restore;
    if (file < 0 || size <= 0) return 0;
    ResourceUseFile(file);
    if (ResourceCurrentFile() != file) return 0;
    Handle h = ResourceGet1(type, id);
    if (!h) return 0;
    const int32_t n = *h ? std::min(HandleSize(h), size) : 0;
    if (n > 0) std::memcpy(out, *h, static_cast<size_t>(n));
    ResourceRelease(h);
    return n;
}

int32_t writePreferencesResource(int16_t file, FourCharCode type, int16_t id, const void* bytes, int32_t size) {
    ResourceCurrentFileScope restore;
    ResourceUseFile(file);
    if (file < 0 || ResourceCurrentFile() != file) return ResourceLastError() ? ResourceLastError() : -1;
    Handle h = ResourceGet1(type, id);
    if (!h) {
        h = HandleNewClear(size);
        if (!h) return -108;
        ResourceAdd(h, type, id, "");
        if (OSErr err = ResourceLastError()) {
            HandleDispose(h);
            return err;
        }
    } else if (HandleSize(h) < size) {
        if (OSErr err = HandleResize(h, size)) {
            ResourceRelease(h);
            return err;
        }
    }
    std::memcpy(*h, bytes, static_cast<size_t>(size));
    ResourceMarkChanged(h);
    ResourceWrite(h);
    const OSErr err = ResourceLastError();
    ResourceRelease(h);
    return err;
}
