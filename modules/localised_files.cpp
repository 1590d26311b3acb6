/*
 * Chooses the localised resource files that fit this program, settles the interface region from
 * them, and brings a table of hyphenation methods in line with the methods on offer.
 * selectLocalisedFiles rebuilds gFiles, addProgramRegion may then add the program's own region,
 * and setupLanguage reads the result, so selection has to come first. The hyphenation part stands
 * apart: checkHyphenationMethods turns the installed methods into offers, and
 * checkHyphenationMethodsAgainst edits the table in place.
 */
#include "modules/localised_files.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "fileformat/code_page_resources.h"
#include "fonts/hyphenation_methods.h"
#include "modules/preferences_file.h"
#include "toolbox/files.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"

namespace {

LocalisedFiles gFiles;
constexpr FourCharCode kBuildType = fourCC("BNUM");
constexpr FourCharCode kVersType = fourCC("vers");
constexpr FourCharCode kLanguageType = fourCC("LANG");
constexpr int32_t kEntrySize = 48;

uint16_t word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t longWord(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Puts the version above the build so that one comparison orders both: version 2, build 5 gives
// 0x20005, which lies below version 3, build 0 at 0x30000.
int32_t versionBuild(const BuildRecord& r) { return (int32_t{r.version} << 16) | r.build; }

bool hasResource(FourCharCode type, int16_t id) {
    // With loading off, this tests for the resource without reading its data. The switch outlasts
    // the call, so it must be back on before content is fetched again.
    ResourceSetLoad(0);
    Handle h = ResourceGet(type, id);
    ResourceSetLoad(1);
    return h != nullptr;
}

}  // namespace

BuildRecord readBuildRecord(Handle record) {
    BuildRecord r;
    // The last field ends at byte 14; a missing or shorter record gives a default BuildRecord.
    if (!record || HandleSize(record) < 14) return r;
    const uint8_t* p = *record;
    r.line0 = word(p);
    r.version = word(p + 2);
    r.line4 = longWord(p + 4);
    r.line8 = longWord(p + 8);
    r.build = word(p + 12);
    return r;
}

const LocalisedFiles& localisedFiles() { return gFiles; }

void selectLocalisedFiles(const std::string& folder, const std::vector<std::string>& names) {
    gFiles = {};
    ResourceCurrentFileScope keep;
    ResourceUseFile(appResourceFile);
    const BuildRecord newest = readBuildRecord(ResourceGet1(kBuildType, 1));
    const BuildRecord oldest = readBuildRecord(ResourceGet1(kBuildType, 2));
    for (size_t i = 0; i < names.size() && gFiles.regions.size() < kRegionCount; ++i) {
        FileSpec fileSpec;
        if (FileSpecFromPath((folder + "/" + names[i]).c_str(), &fileSpec) != noErr) continue;
        if (appResourceFile >= 0 && FileRefIsSpec(appResourceFile, fileSpec)) continue;
        const int16_t ref = ResourceOpenFileSpec(fileSpec, kFilePermissionRead);
        if (ref < 0) continue;
        // The file's own records: one without them must not pass on the program's.
        const BuildRecord build = readBuildRecord(ResourceGet1(kBuildType, 1));
        Handle vers = ResourceGet1(kVersType, 1);
        const int32_t region = vers && HandleSize(vers) >= 6 ? static_cast<int16_t>(word(*vers + 4)) : -1;
        // Worked out before the file closes, as the records belong to it. Three fields must equal
        // those of the oldest record, and the build must lie between oldest and newest, both
        // included. The presence test keeps a file without a record from being judged on default
        // values.
        const bool accepted = ResourceGet1(kBuildType, 1) && build.line0 == oldest.line0 &&
                              build.line4 == oldest.line4 && build.line8 == oldest.line8 &&
                              versionBuild(build) >= versionBuild(oldest) &&
                              versionBuild(build) <= versionBuild(newest);
        ResourceCloseFile(ref);
        // The first accepted file of a region wins. Positions are stored plus 1, because 0 in
        // fileOfRegion means that the region has no file.
        if (!accepted || region < 0 || region >= kRegionCount || gFiles.fileOfRegion[size_t(region)] != 0) continue;
        gFiles.fileOfRegion[size_t(region)] = static_cast<int16_t>(i + 1);
        gFiles.regions.push_back(static_cast<uint8_t>(region));
    }
}

void addProgramRegion(int16_t programRegion) {
    if (programRegion < 0 || programRegion >= kRegionCount) return;
    if (gFiles.fileOfRegion[size_t(programRegion)] != 0) return;
    if (gFiles.regions.empty()) return;  // the program's region alone: no choice to make
    // fileOfRegion stays 0 for this region, so it still reads as having no localised file.
    gFiles.regions.push_back(static_cast<uint8_t>(programRegion));
}

namespace {
int16_t gLanguageCode = 0;
}

void readLanguageCode() {
    const Handle lang = ResourceGet(kLanguageType, 10);
    gLanguageCode = lang && HandleSize(lang) >= 2 ? static_cast<int16_t>(word(*lang)) : 0;
}

int16_t languageCode() { return gLanguageCode; }

int16_t setupLanguage(int16_t programRegion, int16_t systemRegion) {
    ResourceCurrentFileScope keep;
    Handle lang = ResourceGet(kLanguageType, 1);
    bool copied = false;
    if (lang && preferencesFileRef >= 0 && ResourceHomeFile(lang) != preferencesFileRef && HandleSize(lang) >= 2) {
        Handle copy = lang;
        if (HandleDuplicate(&copy) == noErr) {
            const uint8_t attrs = ResourceGetAttrs(lang);
            // ResourceAdd works on the current file, so the preferences file is selected first;
            // `keep` puts the old one back on return. Once added, the copy belongs to that file,
            // and only a refused copy is disposed of here.
            ResourceUseFile(preferencesFileRef);
            ResourceAdd(copy, kLanguageType, 1, "");
            if (ResourceLastError() == noErr) {
                ResourceSetAttrs(copy, attrs);
                lang = copy;
                copied = true;
            } else {
                HandleDispose(copy);
            }
        }
    }
    const int16_t stored = lang && HandleSize(lang) >= 2 ? static_cast<int16_t>(word(*lang)) : programRegion;
    int16_t code = stored;
    // A stored -1 asks for the system's region. With system region 3 and a file for it, code
    // becomes 3, and the bytes 03 00 replace the -1 in the preferences; without such a file it
    // becomes the program's region.
    if (code == -1) code = systemRegion < 0 || systemRegion >= kRegionCount ? programRegion : systemRegion;
    if (gFiles.regions.empty() || code < 0 || code >= kRegionCount || gFiles.fileOfRegion[size_t(code)] == 0)
        code = programRegion;
    if (lang && HandleSize(lang) >= 2 && (code != stored || copied) && ResourceHomeFile(lang) == preferencesFileRef) {
        (*lang)[0] = static_cast<uint8_t>(code);
        (*lang)[1] = static_cast<uint8_t>(static_cast<uint16_t>(code) >> 8);
        ResourceSaveChanges(lang);
    }
    setInterfaceRegionCode(code);
    return code;
}

bool checkHyphenationMethodsAgainst(Handle table, const std::vector<HyphenationMethodOffer>& offers, Handle documentDefaults) {
    if (!table) return false;
    const int32_t oldSize = HandleSize(table);
    bool changed = false;
    if (offers.empty()) {
        HandleSetSize(table, 0);
        return oldSize != 0;
    }
    auto holds = [](const HyphenationMethodOffer& o, int n) {
        // Language 37 is bit 5 of word 1, as 37 = 32 + 5.
        return n >= 0 && n < 128 && ((o.languages[size_t(n / 32)] >> (n % 32)) & 1);
    };
    int32_t count = HandleSize(table) / kEntrySize;
    for (int32_t i = 0; i < count;) {
        uint8_t* entry = *table + i * kEntrySize;
        const uint32_t code = longWord(entry);
        const auto language = static_cast<int16_t>(word(entry + 4));
        const HyphenationMethodOffer* found = nullptr;
        // Searched from the end, so a later offer for the same code and language takes precedence.
        for (size_t k = offers.size(); k-- > 0;)
            if (offers[k].code == code && holds(offers[k], language)) {
                found = &offers[k];
                break;
            }
        if (found) {
            const auto value = static_cast<int16_t>(word(entry + 6));
            // A value out of range goes to the upper bound, even from below: with bounds 2 and 5,
            // both 1 and 7 become 5.
            if (value < found->lower || value > found->upper) {
                entry[6] = static_cast<uint8_t>(found->upper);
                entry[7] = static_cast<uint8_t>(static_cast<uint16_t>(found->upper) >> 8);
                changed = true;
            }
            ++i;
            continue;
        }
        // Closes the gap without advancing `i`, since the next entry now lies there. `language`
        // had to be read before these bytes are overwritten.
        std::memmove(entry, entry + kEntrySize, static_cast<size_t>((count - i - 1) * kEntrySize));
        --count;
        HandleSetSize(table, count * kEntrySize);
        if (documentDefaults && HandleSize(documentDefaults) >= 264 && language >= 0 && language < 128) {
            // The mask holds 128 languages in bytes 248 to 263, hence the size test. Language 37
            // is bit 5 of byte 252.
            uint8_t& byte = (*documentDefaults)[248 + language / 8];
            const auto bit = static_cast<uint8_t>(1u << (language % 8));
            byte = hasResource(fourCC("HYPH"), static_cast<int16_t>(400 + language)) ? byte | bit : byte & ~bit;
        }
    }
    // An offer adds at most one entry, for its lowest language under 100, and only if that
    // language has neither of the two HYPH resources nor an entry already.
    for (size_t k = offers.size(); k-- > 0;) {
        int n = 0;
        while (n < 100 && !holds(offers[k], n)) ++n;
        if (n >= 100) continue;
        if (hasResource(fourCC("HYPH"), static_cast<int16_t>(300 + n)) ||
            hasResource(fourCC("HYPH"), static_cast<int16_t>(400 + n)))
            continue;
        bool present = false;
        for (int32_t i = 0; i < count && !present; ++i) present = word(*table + i * kEntrySize + 4) == n;
        if (present) continue;
        if (HandleSetSizeChecked(table, (count + 1) * kEntrySize) != noErr) break;
        // Taken after the resize, which may move the block. The language then replaces bytes 4 and
        // 5 of the copied head.
        uint8_t* entry = *table + count * kEntrySize;
        std::memcpy(entry, offers[k].head.data(), kEntrySize);
        entry[4] = static_cast<uint8_t>(n);
        entry[5] = 0;
        ++count;
        changed = true;
    }
    // Removals do not set `changed`; they show in the size, unless an addition makes up for them,
    // and that sets the flag.
    return changed || HandleSize(table) != oldSize;
}

bool checkHyphenationMethods(Handle table) {
    std::vector<HyphenationMethodOffer> offers;
    for (const HyphenationMethodRecord* method : installedHyphenationMethods()) {
        HyphenationMethodOffer o;
        o.code = method->code;
        o.lower = method->lowestVersion;
        o.upper = method->highestVersion;
        std::memcpy(o.head.data(), &o.code, 4);
        std::memcpy(o.head.data() + 4, &o.lower, 2);
        std::memcpy(o.head.data() + 6, &o.upper, 2);
        // At most 39 bytes from offset 8, so the name stays clear of the last byte of the 48-byte
        // head.
        std::memcpy(o.head.data() + 8, method->name.data(), std::min<size_t>(method->name.size(), 39));
        for (int n = 0; n < 128; ++n)
            if (method->languages[size_t(n)]) o.languages[size_t(n / 32)] |= 1u << (n % 32);
        offers.push_back(o);
    }
    // The document defaults' mask of languages with hyphenation rules follows the entries
    // that go; a change is kept with the record.
    Handle defaults = ResourceGet(fourCC("UTIL"), 2);
    std::array<uint8_t, 16> mask{};
    const bool hasMask = defaults && HandleSize(defaults) >= 264;
    if (hasMask) std::memcpy(mask.data(), *defaults + 248, mask.size());
    const bool changed = checkHyphenationMethodsAgainst(table, offers, defaults);
    // Marked only on a real difference from the saved mask; the value returned speaks of the table
    // alone.
    if (hasMask && std::memcmp(mask.data(), *defaults + 248, mask.size()) != 0) ResourceMarkChanged(defaults);
    return changed;
}
