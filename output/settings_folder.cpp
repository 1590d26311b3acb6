/*
 * Keeps the program's output-setting sets in a folder as XML files, one per set. settingsFolder()
 * builds the single object on first use, and its constructor starts the XML library and settles
 * the path. Loading and saving both work on the list inside the default resource tables and do
 * nothing while the path is empty. File names come from settingsFileNameOf, and saving uses them
 * to tell current files from leftovers.
 */
#include "output/settings_folder.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "toolbox/files.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/xml_document.h"

const char* const settingsFileSuffix = ".xml";

namespace {

SettingsFolder* theFolder = nullptr;
bool building = false;

// Clears the pointer as well, so a later settingsFolder() builds anew instead of answering a
// destroyed object.
void destroyFolder() {
    delete theFolder;
    theFolder = nullptr;
}

// A file name holds at most 255 bytes; the fresh file that a write makes beside it adds 7.
constexpr size_t kFileNameMaximum = 255 - 7;

bool endsWithSuffixOnce(const std::string& name) {
    const std::string suffix = settingsFileSuffix;
    // The first suffix found must be the end of the name: "Note.xml" passes, "Note.xml.bak" does
    // not.
    const size_t at = name.find(suffix);
    return at != std::string::npos && at + suffix.size() == name.size();
}

// Null while the holder has no tables; loading and saving then stop early.
OutputStyleList* programSets() {
    ResourceTables* tables = defaultResourceTablesHolder()->tables();
    return tables ? &tables->outputStyles : nullptr;
}

}  // namespace

std::string settingsFileNameOf(const std::string& setName) {
    std::string out;
    for (size_t i = 0; i < setName.size(); ++i) {
        // Taken as unsigned so that bytes of 0x80 and above do not turn negative and count as
        // control characters.
        const auto c = static_cast<unsigned char>(setName[i]);
        // Escaping '%' itself keeps names apart: "a/b" gives "a%2Fb", while a set named "a%2Fb"
        // gives "a%252Fb". The dot matters only in front, so ".." gives "%2E.".
        const bool escaped = c < 0x20 || c == 0x7F || c == '/' || c == '%' || (i == 0 && c == '.');
        if (escaped) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    // 248 less the 4 bytes of the suffix leaves 244.
    const size_t room = kFileNameMaximum - std::strlen(settingsFileSuffix);
    if (out.size() > room) {
        // Too long for a file name: a cut name with a hash of the whole keeps names apart.
        uint32_t hash = 2166136261u;
        for (unsigned char c : setName) hash = (hash ^ c) * 16777619u;
        char tail[16];
        // The tail is 10 characters, leaving 234 for the name. An escape has hexadecimal digits
        // after its '%', so "%~" cannot come from one and marks a cut name.
        std::snprintf(tail, sizeof tail, "%%~%08X", hash);
        size_t keep = room - std::strlen(tail);
        while (keep > 0 && (static_cast<unsigned char>(out[keep]) & 0xC0) == 0x80) --keep;  // whole characters
        // An escape must not be split: a cut after the '%' of "%2F" drops 1 character, and a cut
        // after "%2" drops 2.
        if (keep > 0 && out[keep - 1] == '%') --keep;
        if (keep > 1 && out[keep - 2] == '%') keep -= 2;
        out = out.substr(0, keep) + tail;
    }
    return out + settingsFileSuffix;
}

SettingsFolder::SettingsFolder() : HookRegistration(kSettingsTablesHook, 5, 200) {
    // Comes before the early returns, so the destructor's stop has its start even when there is no
    // folder.
    XmlStartLibrary();
    const std::string base = ProgramFolderPath();
    if (base.empty()) return;
    const std::string folder = base + "/" + programListString(kOutputFolderNames, kSettingsFolderName);
    // A link in the folder's place is not followed: without a folder of its own, nothing
    // is loaded or saved.
    if (FolderMake(folder.c_str()) != noErr) return;
    // Set last: a path that is not empty means the folder was made or found.
    path_ = folder;
}

SettingsFolder::~SettingsFolder() { XmlStopLibrary(); }

int32_t SettingsFolder::handleHook(void* block) { return offerSettingsTables(block); }

SettingsFolder& settingsFolder() {
    if (!theFolder && !building) {
        building = true;
        theFolder = new SettingsFolder;
        building = false;
        addCleanupCallback(destroyFolder);
    }
    return *theFolder;
}

void loadSettingsFolder(SettingsFolder& folder) {
    if (folder.path().empty()) return;
    std::vector<std::string> names;
    if (FolderFileNames(folder.path().c_str(), &names) != noErr) return;
    OutputStyleList* list = programSets();
    if (!list) return;
    // The sets of the folder, the first of each name kept; a set of a name the list holds
    // already is not added.
    SettingsSetVector sets;
    for (const std::string& name : names) {
        if (!endsWithSuffixOnce(name)) continue;
        OutputSettingsDocument* read = nullptr;
        // A file that cannot be read is passed over, and the rest still load.
        if (readOutputSettingsAt(folder.path() + "/" + name, &read) != 0 || !read) continue;
        const int32_t at = appendSettingsSet(sets, std::unique_ptr<OutputSettingsDocument>(read));
        // An index before the last means the name was there already. The newcomer at the back is
        // deleted and leaves a null slot, which the next loop skips.
        if (at != static_cast<int32_t>(sets.size()) - 1) apiDeleteOutputSettings(sets.back().release());
    }
    for (std::unique_ptr<OutputSettingsDocument>& set : sets) {
        if (!set) continue;
        // An index equal to the count means not found.
        if (list->findResourceByName(set->name()) == list->count()) {
            int32_t at = 0;
            list->addResource(*set, -1, &at);
        }
        // Added or not, the set is deleted here; release() keeps the unique_ptr from deleting it
        // again.
        apiDeleteOutputSettings(set.release());
    }
}

int32_t saveSettingsFolder(SettingsFolder& folder) {
    if (folder.path().empty()) return 0;
    OutputStyleList* list = programSets();
    if (!list || list->count() == 0) return 0;
    std::set<std::string> written;
    int32_t failure = 0;
    for (int32_t i = 0; i < list->count(); ++i) {
        auto* set = static_cast<OutputSettingsDocument*>(list->resourceAtIndex(i));
        const std::string name = set ? set->name() : std::string();
        // A set without a name has no file and does not count as a failure.
        if (name.empty()) continue;
        const std::string fileName = settingsFileNameOf(name);
        if (const int32_t code = writeOutputSettingsAt(*set, folder.path() + "/" + fileName); code != 0) {
            // Keeps the first code but goes on, so one bad file does not stop the other sets from
            // being saved.
            if (!failure) failure = code;
            continue;
        }
        written.insert(fileName);
    }
    // Only when every set is safely in its file do the files of sets gone since go too.
    if (failure) return failure;
    std::vector<std::string> names;
    // The sets are already saved at this point, so a failed listing only leaves old files behind
    // and still answers 0.
    if (FolderFileNames(folder.path().c_str(), &names) != noErr) return 0;
    // Goes by file name alone: a file with the suffix that was not just written is removed,
    // whatever it holds.
    for (const std::string& name : names)
        if (endsWithSuffixOnce(name) && !written.count(name)) FileRemovePath((folder.path() + "/" + name).c_str());
    return 0;
}

int32_t offerSettingsTables(void* blockPointer) {
    auto* block = static_cast<SettingsTablesHookBlock*>(blockPointer);
    if (!block || !block->tables) return 0;
    Handle h = Handle::fromRef(block->tables);
    // Each reference takes 4 bytes: a handle of 8 bytes holds two, grows to 12 and gets the new
    // one at offset 8.
    const int32_t count = HandleSize(h) / 4;
    if (HandleSetSizeChecked(h, (count + 1) * 4) != noErr) return 0;
    const uint32_t ref = ObjectRefOf(defaultResourceTablesHolder()->tables());
    // The handle is dereferenced only after the resize, which may have moved its memory.
    std::memcpy(reinterpret_cast<uint8_t*>(*h) + count * 4, &ref, 4);
    return 0;
}
