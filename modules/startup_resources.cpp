#include "modules/startup_resources.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>

#include "document/new_layout_defaults.h"
#include "document/project_object.h"
#include "document/save/backup_copies.h"
#include "modules/app_preferences.h"
#include "modules/localised_files.h"
#include "modules/preferences_file.h"
#include "resources/default_lists.h"
#include "resources/resource_list.h"
#include "resources/resource_records.h"
#include "resources/resource_tables.h"
#include "toolbox/files.h"
#include "toolbox/file_replacement.h"
#include "fonts/font_tables.h"
#include "fonts/hyphenation_methods.h"
#include "output/ppd/printer_list.h"
#include "toolbox/find_files.h"
#include "toolbox/profile_strings.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"
#include "toolbox/system_memory.h"

namespace {

ProgramVersion gVersion;
int64_t gBudget = 0;
bool gMadeAfresh = false;
Handle gOwnPreferences;  // the program's copy when no preferences file is open
Handle gOwnDefaults;     // and its defaults of new layouts

constexpr int64_t kLeastBudget = 524288;

char digit(int value) { return static_cast<char>('0' + (value & 0x0F)); }

const char* stageText(uint8_t stage) {
    switch (stage) {
    case 0x20: return "d";
    case 0x40: return "a";
    case 0x60: return "b";
    case 0x70: return "fc";
    default: return "";
    }
}

}  // namespace

ProgramVersion versionTextOf(const uint8_t bytes[4]) {
    ProgramVersion v;
    if ((bytes[0] >> 4) != 0) v.text += digit(bytes[0] >> 4);
    v.text += digit(bytes[0]);
    v.text += '.';
    v.text += digit(bytes[1] >> 4);
    if ((bytes[1] & 0x0F) != 0) v.text += digit(bytes[1]);
    if (bytes[2] < 0x80) {
        v.text += stageText(bytes[2]);
        if ((bytes[3] >> 4) != 0) v.text += digit(bytes[3] >> 4);
        v.text += digit(bytes[3]);
    } else {
        v.release = bytes[3];
    }
    return v;
}

const ProgramVersion& programVersion() { return gVersion; }

int64_t memoryBudgetFor(int32_t setting, int64_t physicalMemory) {
    int64_t budget;
    if (setting != 8000 && setting > 100) {
        budget = int64_t{setting} * 1000;
    } else {
        budget = setting < 0 ? physicalMemory : physicalMemory / 8;
        if (budget < kLeastBudget) budget = kLeastBudget;
    }
    return budget > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : budget;
}

int64_t memoryBudget() { return gBudget; }

namespace {
// The settings store's file, "" without a settings folder.
std::string settingsStorePath() {
    const std::string folder = ProgramFolderPath();
    return folder.empty() ? std::string{} : folder + "/" + kSettingsFileName;
}
}  // namespace

bool setSettingsStoreEntry(int32_t group, int32_t entry, int32_t value) {
    const std::string path = settingsStorePath();
    if (path.empty() || FolderMake(ProgramFolderPath().c_str()) != noErr) return false;
    return WritePrivateProfileStringA(std::to_string(group).c_str(), std::to_string(entry).c_str(),
                                      std::to_string(value).c_str(), path.c_str());
}

bool settingsStoreEntry(int32_t group, int32_t entry, int32_t* valueOut) {
    const std::string path = settingsStorePath();
    if (path.empty() || !valueOut) return false;
    char text[32] = {};
    GetPrivateProfileStringA(std::to_string(group).c_str(), std::to_string(entry).c_str(), "", text, sizeof text,
                             path.c_str());
    if (!text[0]) return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != 0 || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        return false;
    *valueOut = static_cast<int32_t>(value);
    return true;
}

void markNewPreferencesInUserKey() {
    int32_t asked = 0;
    if (!settingsStoreEntry(128, 133, &asked) || asked == 0) return;
    // The key cannot be written (no settings folder, a read-only one): start-up goes on.
    const std::string folder = ProgramFolderPath();
    if (folder.empty() || FolderMake(folder.c_str()) != noErr) return;
    WritePrivateProfileStringA(kUserKeySection, kUserStartupValue, "0", (folder + "/" + kSettingsFileName).c_str());
}

uint32_t foldChecksum(uint32_t sum, uint32_t word) { return ((sum << 1) | (sum >> 31)) + word; }

uint32_t hyphenationChecksum(const uint32_t (&checksums)[100]) {
    uint32_t sum = 0;
    for (int n = 99; n >= 0; --n) sum = foldChecksum(sum, checksums[n]);
    return sum;
}

uint32_t wordsChecksum(Handle resource) {
    if (!resource) return 0;
    uint32_t sum = 0;
    const int32_t words = HandleSize(resource) / 4;
    for (int32_t i = 0; i < words; ++i) {
        uint32_t word;
        std::memcpy(&word, *resource + 4 * i, 4);
        sum = foldChecksum(sum, word);
    }
    return sum;
}

uint32_t frameChecksum() {
    uint32_t total = 0;
    for (FourCharCode type : {fourCC("FRME"), fourCC("FRAM")}) {
        const int16_t count = ResourceCount(type);
        for (int16_t i = 1; i <= count; ++i) total += wordsChecksum(ResourceGetIndexed(type, i));
    }
    return total;
}

uint32_t exceptionListChecksum(Handle list) {
    if (!list) return 0;
    uint32_t sum = 0;
    const int32_t size = HandleSize(list);
    for (int32_t i = 0; i < size; ++i) sum = foldChecksum(sum, (*list)[i]);
    return sum;
}

namespace {
constexpr FourCharCode kHyph = fourCC("HYPH");

// A copy of the current file's blank list ('HYPH' 2) as the exception list of language n,
// written; null when there is no blank list or it cannot be added.
Handle addBlankExceptionList(int16_t n) {
    Handle blank = ResourceGet1(kHyph, 2);
    if (!blank) return nullptr;
    Handle copy = blank;
    if (HandleDuplicate(&copy) != noErr) return nullptr;
    ResourceAdd(copy, kHyph, static_cast<int16_t>(100 + n), "");
    if (ResourceLastError() != noErr) {
        HandleDispose(copy);
        return nullptr;
    }
    ResourceWrite(copy);
    return copy;
}

// Stores the 4-byte checksum 'HYPH' 200 + n of the current file, made when missing; one
// that cannot be added is dropped.
void storeListChecksum(int16_t n, uint32_t sum) {
    const auto id = static_cast<int16_t>(200 + n);
    if (Handle stored = ResourceGet1(kHyph, id)) {
        if (HandleSetSizeChecked(stored, 4) != noErr) return;
        std::memcpy(*stored, &sum, 4);
        ResourceSaveChanges(stored);
        return;
    }
    Handle made = HandleNew(4);
    if (!made) return;
    std::memcpy(*made, &sum, 4);
    ResourceAdd(made, kHyph, id, "");
    if (ResourceLastError() != noErr) {
        HandleDispose(made);
        return;
    }
    ResourceWrite(made);
    ResourceRelease(made);
}

bool languageMarked(int32_t setOffset, int32_t language) {
    const auto word = static_cast<uint32_t>(defaultsLong(setOffset + 4 * (language / 32)));
    return (word >> (language % 32)) & 1u;
}
}  // namespace

uint32_t settleHyphenationExceptionLists(uint32_t (&checksums)[100]) {
    for (uint32_t& c : checksums) c = 0;
    if (preferencesFileRef < 0) return hyphenationChecksum(checksums);
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    for (int16_t n = 0; n < 100; ++n) {
        Handle list = ResourceGet1(kHyph, static_cast<int16_t>(100 + n));
        // The rules come from the program's resources (or the preferences file's own).
        Handle rules = ResourceGet(kHyph, static_cast<int16_t>(300 + n));
        if (!list && rules) list = addBlankExceptionList(n);
        Handle stored = ResourceGet1(kHyph, static_cast<int16_t>(200 + n));
        if (list && !stored) {
            checksums[n] = exceptionListChecksum(list);
            storeListChecksum(n, checksums[n]);
        } else if (stored && HandleSize(stored) >= 4) {
            std::memcpy(&checksums[n], *stored, 4);
        }
    }
    return hyphenationChecksum(checksums);
}

std::vector<int16_t> markedHyphenationLanguages() {
    std::vector<int16_t> visited;
    for (int16_t n = 0; n < 100; ++n) {
        if (languageMarked(kDefaultsFirstLanguageSet, n)) {
            visited.push_back(n);
            break;
        }
    }
    for (int16_t n = 0; n < 100; ++n) {
        if (!languageMarked(kDefaultsSecondLanguageSet, n)) continue;
        if (std::find(visited.begin(), visited.end(), n) == visited.end()) visited.push_back(n);
    }
    return visited;
}

void settleMarkedLanguageLists(uint32_t (&checksums)[100]) {
    if (preferencesFileRef < 0) return;
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    for (int16_t n : markedHyphenationLanguages()) {
        if (ResourceGet1(kHyph, static_cast<int16_t>(100 + n))) continue;
        if (!addBlankExceptionList(n)) continue;
        checksums[n] = 0;
        storeListChecksum(n, 0);
    }
}

namespace {
StartupChecksums gChecksums;
}  // namespace

const StartupChecksums& startupChecksums() { return gChecksums; }

StartupChecksums storeStartupChecksums() {
    ResourceCurrentFileScope keep;
    uint32_t checksums[100];
    gChecksums.hyphenation = settleHyphenationExceptionLists(checksums);
    // The languages the preferences mark get their lists too; the checksum stays folded
    // as it was.
    settleMarkedLanguageLists(checksums);
    // Only then do the stored hyphenation methods follow the installed ones: the check
    // may change the first language set that chose the languages above.
    checkStoredHyphenationMethods();
    if (preferencesFileRef >= 0) loadTrackingTables();
    gChecksums.kerning = appFontTables().trackingChecksum;
    gChecksums.frame = frameChecksum();
    Handle defaults = newLayoutDefaults();
    if (defaults && preferencesFileRef >= 0 && ResourceHomeFile(defaults) == preferencesFileRef) {
        setDefaultsWord(kDefaultsChecksumWord, 13);
        setDefaultsLong(kDefaultsHyphenationChecksum, static_cast<int32_t>(gChecksums.hyphenation));
        setDefaultsLong(kDefaultsKerningChecksum, static_cast<int32_t>(gChecksums.kerning));
        setDefaultsLong(kDefaultsFrameChecksum, static_cast<int32_t>(gChecksums.frame));
        saveNewLayoutDefaults();
    }
    return gChecksums;
}

bool preferencesMadeAfresh() { return gMadeAfresh; }

int16_t defaultLanguage(int16_t fallback) {
    Handle lang = ResourceGet(fourCC("LANG"), 1);
    if (!lang || HandleSize(lang) < 2) return fallback;
    return static_cast<int16_t>((*lang)[0] | ((*lang)[1] << 8));
}

namespace {
// Settles each style of the list by settle (true when it changed a record) and stores the
// list as the current file's resource when any style changed: the number changed, or the
// resource layer's error (negative).
template <class Record, class List, class Settle>
int32_t settleStyleList(List& list, FourCharCode type, Settle settle) {
    int32_t changed = 0;
    for (int32_t i = 0; i < list.count(); ++i) {
        ResourceObject* entry = list.resourceAtIndex(i);
        Record record = *static_cast<const Record*>(entry->recordData());
        if (!settle(record)) continue;
        if constexpr (std::is_same_v<Record, CharacterStyleRecord>) list.storeCharacterStyle(*entry, record, 0);
        else list.storeParagraphStyle(*entry, record, 0);
        ++changed;
    }
    if (!changed) return 0;
    if (int32_t err = storeListAsDefault(list, type)) return -std::abs(err);
    return changed;
}
}  // namespace

int32_t fixDefaultStyleLanguage(int16_t language) {
    const uint8_t byte = static_cast<uint8_t>(language);
    auto settle = [byte](uint8_t& b) {
        if (b != kStyleLanguageUnset) return false;
        b = byte;
        return true;
    };
    CharacterStyleList characters;
    loadResourceList(characters, kResourceCharacterStyles, 1);  // a damaged list reads empty
    const int32_t fromCharacters = settleStyleList<CharacterStyleRecord>(
        characters, kResourceCharacterStyles,
        [&](CharacterStyleRecord& r) { return settle(characterLanguageByte(r.character)); });
    if (fromCharacters < 0) return fromCharacters;
    ParagraphStyleList paragraphs;
    loadDefaultParagraphStyles(paragraphs, false, false);
    const int32_t fromParagraphs = settleStyleList<ParagraphStyleRecord>(
        paragraphs, kResourceParagraphStyles, [&](ParagraphStyleRecord& r) {
            const bool own = settle(paragraphLanguageByte(r));
            return settle(characterLanguageByte(r.character)) || own;
        });
    if (fromParagraphs < 0) return fromParagraphs;
    return fromCharacters + fromParagraphs;
}

OSErr loadStartupPreferences() {
    ResourceUseFile(appResourceFile);
    // The program's record first: its count at 260 fills a file's that has none.
    Handle programRecord = ResourceGet1(fourCC("UTIL"), 1);
    const int16_t programCount =
        static_cast<int16_t>(programRecord ? preferenceWord(programRecord, kPrefStartupCount) : 0);
    setAppPreferences(programRecord);
    if (Handle vers = ResourceGet1(fourCC("vers"), 1); vers && HandleSize(vers) >= 4) {
        gVersion = versionTextOf(*vers);
        ProjectVersionStamp stamp;
        std::memcpy(stamp.bytes, *vers, 4);
        setRunningProgramStamp(&stamp);
    }
    uint8_t newFile = 0;
    if (OSErr err = openOrCreatePreferencesFile(&newFile); err != noErr) {
        setAppPreferences(nullptr);
        return err;
    }
    gMadeAfresh = newFile != 0;
    if (gMadeAfresh) markNewPreferencesInUserKey();
    // The printer list and the font tables keep their resources in the preferences file,
    // with the program's own as their defaults.
    setPrinterListFiles(preferencesFileRef, appResourceFile);
    setFontTableFiles(preferencesFileRef, appResourceFile);
    Handle record = nullptr;
    if (preferencesFileRef >= 0) {
        ResourceUseFile(preferencesFileRef);
        record = ResourceGet1(fourCC("UTIL"), 1);
        if (!record && programRecord) {
            // A file without a record takes a copy of the program's, stored in it.
            Handle copy = programRecord;
            if (HandleDuplicate(&copy) == noErr) {
                ResourceAdd(copy, fourCC("UTIL"), 1, "");
                if (ResourceLastError() == noErr) record = copy;
                else HandleDispose(copy);
            }
        }
    }
    if (!record && programRecord) {
        // No file to keep preferences in: the program's record, as a copy of its own.
        Handle copy = programRecord;
        if (HandleDuplicate(&copy) == noErr) record = gOwnPreferences = copy;
    }
    if (record && HandleSize(record) < kAppPreferencesSize) HandleSetSizeChecked(record, kAppPreferencesSize);
    setAppPreferences(record);
    adjustLoadedPreferences(record, programCount);
    fillMissingScreenAngles(record, programRecord);
    loadCollectOptions(record);
    // The defaults of new layouts ('UTIL' 2) are the preferences file's, kept for the run;
    // without a file, a record of the program's own.
    if (preferencesFileRef >= 0) {
        ResourceUseFile(preferencesFileRef);
        loadNewLayoutDefaults();
    }
    if (!newLayoutDefaults()) {
        gOwnDefaults = HandleNewClear(kNewLayoutDefaultsSize);
        if (gOwnDefaults) resetNewLayoutDefaults(gOwnDefaults);
        setNewLayoutDefaults(gOwnDefaults);
    }

    // The localised files beside the program's resource file, and the interface language.
    ResourceUseFile(appResourceFile);
    const std::string folder = FolderOfPath(FilePathOfRef(appResourceFile));
    FileSearchRequest request;
    request.kind = "rsrc";
    FileSearchResult found;
    std::vector<std::string> names;
    if (!folder.empty() && FindFiles(request, {folder}, &found) == noErr)
        for (const FoundFile& f : found.entries) names.push_back(f.name);
    selectLocalisedFiles(folder, names);
    int16_t programRegion = 0;
    if (Handle vers = ResourceGet1(fourCC("vers"), 1); vers && HandleSize(vers) >= 6)
        programRegion = static_cast<int16_t>((*vers)[4] | ((*vers)[5] << 8));
    addProgramRegion(programRegion);
    if (preferencesFileRef >= 0) ResourceUseFile(preferencesFileRef);
    const int16_t code = setupLanguage(programRegion, -1);
    readLanguageCode();
    // The default style sheets of the preferences take the default language where they
    // name none; a program without a preferences file leaves its own as they are.
    if (preferencesFileRef >= 0) fixDefaultStyleLanguage(defaultLanguage(code));

    // The memory budget of off-screen pictures: entry 140 of group 128 of the settings.
    int32_t memorySetting = 0;
    settingsStoreEntry(128, 140, &memorySetting);
    gBudget = memoryBudgetFor(memorySetting, SystemPhysicalMemory());
    if (preferencesFileRef >= 0) ResourceUpdateFile(preferencesFileRef);
    ResourceUseFile(appResourceFile);
    return noErr;
}

bool checkStoredHyphenationMethods() {
    if (preferencesFileRef < 0 || installedHyphenationMethods().empty()) return false;
    ResourceCurrentFileScope keep;
    ResourceUseFile(preferencesFileRef);
    Handle table = ResourceGet1(kHyphenationResource, kHyphenationResourceId);
    if (!table || !checkHyphenationMethods(table)) return false;
    ResourceSaveChanges(table);
    return true;
}

void releaseStartupPreferences() {
    setAppPreferences(nullptr);
    HandleDisposeClear(&gOwnPreferences);
    setNewLayoutDefaults(nullptr);
    HandleDisposeClear(&gOwnDefaults);
    setBackupFolder("");
    setPrinterListFiles(-1, -1);
    setFontTableFiles(-1, -1);
    closePreferencesFile();
    gMadeAfresh = false;
    gChecksums = {};
}
