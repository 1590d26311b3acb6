#include "output/ppd/description_folder.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "colour/builtin_colour_models.h"
#include "colour/colour_model.h"
#include "modules/hook_bus.h"
#include "output/ppd/ppd_compiler.h"
#include "output/ppd/ppd_folder_list.h"
#include "output/ppd/ppd_reader.h"
#include "toolbox/files.h"
#include "toolbox/fixed_math.h"
#include "toolbox/interface_texts.h"
#include "toolbox/memory.h"
#include "toolbox/object_refs.h"
#include "toolbox/resource_file_scope.h"
#include "toolbox/resources.h"

const char* const kPpdFileKind = "PPD";
PpdStatusWindow startupStatusWindow = nullptr;

namespace {

constexpr size_t kDescriptionBaseLength = 27;
constexpr int kDescriptionNumberMax = 999;

std::string resourceString(int16_t list, int16_t index) {
    char text[256];
    const ProgramResourcesScope program;
    LoadIndexedCString(text, list, index);
    return text;
}

std::string recordText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

bool terminatedTexts(const PrinterDescriptionRecord& r) {
    return std::memchr(r.displayName, 0, sizeof r.displayName) && std::memchr(r.ppdFileName, 0, sizeof r.ppdFileName) &&
           std::memchr(r.descriptionPath, 0, sizeof r.descriptionPath);
}

// Writes a whole description file; 0 or the error (stored).
int32_t writeDescriptionToFile(PrinterDescription* d, const std::string& path) {
    int16_t ref = 0;
    if (OSErr err = FileOpenPath(path.c_str(), true, &ref); err != noErr) return setPpdError(err);
    int32_t result = writeDescriptionFile(d, ref);
    int32_t end = 0;
    if (result == 0) {
        if (OSErr err = FileGetPosition(ref, &end); err != noErr) result = setPpdError(err);
        else if (OSErr cut = FileSetEnd(ref, end); cut != noErr) result = setPpdError(cut);
    }
    if (OSErr err = FileClose(ref); err != noErr && result == 0) result = setPpdError(err);
    return result;
}

// The first non-empty name of the header, cut to 79 characters.
std::string displayNameOf(const PrinterDescription& d) {
    const DescriptionHeaderBlock& h = *d.header;
    for (const PpdText* t : {&h.modelName, &h.nickname, &h.shortNickname, &h.product, &h.pcFileName}) {
        if (*t && !(*t)->empty()) return (*t)->substr(0, std::min((*t)->size(), kDisplayNameMax));
    }
    return {};
}

PrinterDescriptionRecord newRecord(const std::string& displayName) {
    PrinterDescriptionRecord r;
    setDisplayName(&r, displayName);
    r.preferred = 1;
    r.included = 1;
    r.listed = 1;
    return r;
}

// With refreshNames renames the built-in record of r's description file (the one at
// position when it is that record), else inserts r; a table that lacks the record (one
// saved before a module or a built-in description came) gets it inserted.
void placeBuiltinRecord(PrinterDescriptionTable* table, bool refreshNames, size_t position,
                        const PrinterDescriptionRecord& r) {
    if (!table) return;
    if (refreshNames) {
        const auto same = [&](const std::unique_ptr<PrinterDescriptionRecord>& t) {
            return t->builtIn && std::strncmp(t->descriptionPath, r.descriptionPath, sizeof r.descriptionPath) == 0;
        };
        auto found = table->records.end();
        if (position < table->records.size() && same(table->records[position])) {
            found = table->records.begin() + long(position);
        } else {
            found = std::find_if(table->records.begin(), table->records.end(), same);
        }
        if (found != table->records.end()) {
            std::memcpy((*found)->displayName, r.displayName, sizeof r.displayName);
            return;
        }
    }
    insertDescriptionRecord(r, *table);
}

void askModulesForDescription(PrinterDescriptionTable* table, bool refreshNames, size_t position,
                              const std::vector<std::string>& builtinPaths) {
    if (countHookHandlers(kDescriptionSupplyHook) <= 0) return;
    DescriptionSupplyBlock block;
    PrinterDescription d;
    if (newPrinterDescription(&d) != 0) return;
    {
        LentObjectRef lent(&d);
        block.description = lent.ref();
        callHookHandlers(kHookModuleOrder, kDescriptionSupplyHook, &block, 0, nullptr);
    }
    if (!block.supplied) return;
    PrinterDescriptionRecord r = block.record;
    // The module's description is carried like the built-in ones: no PPD file stands
    // behind it, so pruning must not take it, and it stays just after them.
    r.builtIn = 1;
    const std::string name = recordText(r.descriptionPath, sizeof r.descriptionPath);
    const std::string path = descriptionFilePath(name);
    // The module names a plain file of the description folder that is no built-in
    // description's; any other name is refused.
    if (name.empty() || !isDescriptionFilePath(path) || !terminatedTexts(r) ||
        std::find(builtinPaths.begin(), builtinPaths.end(), path) != builtinPaths.end()) {
        return;
    }
    if (writeDescriptionToFile(&d, path) != 0) return;
    if (!setRecordText(r.descriptionPath, path)) return;
    placeBuiltinRecord(table, refreshNames, position, r);
}

PpdProgressDialogCalls& progressDialogCalls() {
    static PpdProgressDialogCalls calls;
    return calls;
}

}  // namespace

void setPpdProgressDialogCalls(const PpdProgressDialogCalls& calls) { progressDialogCalls() = calls; }

std::string ppdProgressStatusText(int32_t total, int32_t done) {
    // A whole percentage, computed wide so that no count overflows it.
    int64_t percent = total > 0 ? int64_t(std::clamp(done, 0, total)) * 100 / total : 0;
    const Fixed fraction = FixedDivide(Fixed(percent << 16), Fixed(100 << 16));
    return InterfaceMessageText(kPpdProgressMessage) + FormatNumberText(fraction, kShownPercent) + " done";
}

bool showPpdProgress(const std::string& text, void** dialog) {
    *dialog = nullptr;
    if (startupStatusWindow) {
        startupStatusWindow(text);
        return true;
    }
    if (progressDialogCalls().open) *dialog = progressDialogCalls().open(text);
    return *dialog != nullptr;
}

void updatePpdProgress(int32_t total, int32_t done, void* dialog) {
    if (startupStatusWindow) {
        startupStatusWindow(ppdProgressStatusText(total, done));
        return;
    }
    if (dialog && progressDialogCalls().update) progressDialogCalls().update(dialog, total, done);
}

void closePpdProgress(void* dialog) {
    if (startupStatusWindow) {
        startupStatusWindow({});
        return;
    }
    if (dialog && progressDialogCalls().close) progressDialogCalls().close(dialog);
}

int32_t initDescriptionFolder() {
    const std::string program = ProgramFolderPath();
    const std::string name = resourceString(kDescriptionFolderNames, kDescriptionFolderString);
    if (program.empty() || name.empty()) {
        setDescriptionFolderPath({});
        return setPpdError(fnfErr);
    }
    const std::string path = program + "/" + name;
    if (OSErr err = FolderMake(path.c_str()); err != noErr) {
        setDescriptionFolderPath({});
        return setPpdError(err);
    }
    setDescriptionFolderPath(path);
    return 0;
}

std::string makeDescriptionFileName(const std::string& base) {
    const std::string stem = base.substr(0, std::min(base.size(), kDescriptionBaseLength));
    char number[8];
    for (int n = 1; n <= kDescriptionNumberMax; ++n) {
        std::snprintf(number, sizeof number, ".%03d", n);
        int16_t ref = 0;
        const std::string path = descriptionFilePath(stem + number);
        if (path.empty()) break;
        if (FileCreateExclusive(path.c_str(), &ref) == noErr) {
            FileClose(ref);
            return stem + number;
        }
    }
    // Every name is taken: the last one belongs to another description, which must not be
    // written over.
    return {};
}

std::string tableSecondPpdFolder() {
    std::string path;
    tableSecondPpdFolderText(&path);
    if (!path.empty()) return path;
    // The first of the system's PPD folders that exists; without one there is no second
    // folder (the system folder itself is never searched).
    const std::string root = SystemDataFolderPath() + "/" + resourceString(kSecondPpdFolderNames, 1);
    for (int16_t n = 5; n >= 3; --n) {
        const std::string sub = resourceString(kSecondPpdFolderNames, n);
        const std::string candidate = sub.empty() ? root : root + "/" + sub;
        if (FolderExistsNoLink(candidate.c_str())) {
            path = candidate;
            break;
        }
    }
    ppdFolderList();
    if (!path.empty() && setTableSecondPpdFolder(path)) markDescriptionTableDirty();
    return path;
}

std::string ppdFolderHostPath(const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') return folder;
    const std::string program = ProgramFolderPath();
    return program.empty() ? std::string() : program + "/" + folder;
}

std::vector<std::string> ppdSearchFolders() {
    std::vector<std::string> folders{ppdFolderHostPath(resourceString(kDescriptionFolderNames, kProgramPpdFolderString))};
    if (const std::string second = tableSecondPpdFolder(); !second.empty()) folders.push_back(ppdFolderHostPath(second));
    return folders;
}

bool findPpdFiles(FileSearchResult* result) {
    const std::vector<std::string> folders = ppdSearchFolders();
    FileSearchRequest request;
    request.kind = kPpdFileKind;
    request.firstFolder = 1;
    request.lastFolder = int16_t(folders.size());
    if (OSErr err = FindFiles(request, folders, result); err != noErr) {
        setPpdError(err);
        return false;
    }
    return true;
}

void pruneDescriptionTable(PrinterDescriptionTable& table, FileSearchResult& result, bool* changed,
                           bool deleteFiles) {
    for (size_t i = 0; i < table.records.size();) {
        PrinterDescriptionRecord& r = *table.records[i];
        if (r.builtIn || r.hidden) {
            ++i;
            continue;
        }
        const std::string path = recordText(r.descriptionPath, sizeof r.descriptionPath);
        if (!isDescriptionFilePath(path) || !FilePathExists(path.c_str())) {
            removeDescriptionRecord(table, uint16_t(i));
            table.dirty = 1;
            *changed = true;
            continue;
        }
        const std::string ppdName = recordText(r.ppdFileName, sizeof r.ppdFileName);
        // The file of the same name and stamp, in the record's own folder when one is
        // there: copies of one file in two folders keep a record each with its folder.
        const auto same = [&](const FoundFile& f) { return f.stamp == r.stamp && f.name == ppdName; };
        auto found = std::find_if(result.entries.begin(), result.entries.end(),
                                  [&](const FoundFile& f) { return same(f) && f.folder == r.folderNumber; });
        if (found == result.entries.end()) found = std::find_if(result.entries.begin(), result.entries.end(), same);
        if (found != result.entries.end()) {
            if (found->folder != r.folderNumber) {
                r.folderNumber = found->folder;
                *changed = true;
            }
            result.entries.erase(found);
            ++i;
            continue;
        }
        if (deleteFiles) FileRemovePath(path.c_str());
        removeDescriptionRecord(table, uint16_t(i));
        table.dirty = 1;
        *changed = true;
    }
}

namespace {

// Compiles one found PPD file into a description file and inserts its record; a file that
// cannot be opened, read, named or written adds none.
void compileFoundFile(PrinterDescriptionTable& table, const FileSearchResult& result, const FoundFile& entry) {
    // The same path as the printer list builds: a folder out of range is the program's own.
    const std::string ppdPath = buildPpdFilePath(&result.folders, entry.folder, entry.name);
    int16_t ref = 0;
    if (ppdPath.empty() || FileOpenRegularForReading(ppdPath.c_str(), &ref) != noErr) return;
    PrinterDescription d;
    if (newPrinterDescription(&d) != 0) {
        FileClose(ref);
        return;
    }
    compilePpdFile(&d, ref);
    FileClose(ref);
    // A file of a format before version 4 is no description, whatever it named first.
    if (ppdErrorCode() == kPpdOldFormat) return;
    const std::string name = displayNameOf(d);
    if (name.empty()) return;
    PrinterDescriptionRecord r = newRecord(name);
    if (!setRecordText(r.ppdFileName, entry.name)) return;
    r.stamp = entry.stamp;
    r.folderNumber = entry.folder;
    const std::string fileName = makeDescriptionFileName(entry.name);
    if (fileName.empty()) return;
    const std::string path = descriptionFilePath(fileName);
    // A description that cannot be written whole adds no record.
    if (!setRecordText(r.descriptionPath, path) || writeDescriptionToFile(&d, path) != 0) {
        FileRemovePath(path.c_str());
        return;
    }
    insertDescriptionRecord(r, table);
}

}  // namespace

void compileNewPpdFiles(PrinterDescriptionTable& table, const FileSearchResult& result, bool* changed) {
    if (result.entries.empty()) return;
    // Without the keyword list every keyword would read as unknown: a description compiled
    // so would be empty and, recorded with the file's stamp, never compiled again. The files
    // wait (uncompiled) for a start with the list; the load's error stays in the error word.
    if (!loadPpdKeywords()) return;
    table.dirty = 1;
    *changed = true;
    void* progress = nullptr;
    showPpdProgress(InterfaceMessageText(kPpdProgressMessage), &progress);
    const int32_t total = int32_t(std::min<size_t>(result.entries.size(), size_t(INT32_MAX)));
    int32_t done = 0;
    for (const FoundFile& entry : result.entries) {
        compileFoundFile(table, result, entry);
        // Every entry counts as done, compiled or not.
        if (done < total) ++done;
        updatePpdProgress(total, done, progress);
    }
    closePpdProgress(progress);
}

int32_t refreshPrinterDescriptions(bool deleteFiles) {
    PrinterDescriptionTable& table = printerDescriptions();
    if (table.records.empty()) {
        const int32_t loaded = loadDescriptionTable(table);
        bool rebuild = loaded != 0 || table.records.empty();
        if (!rebuild) {
            const PrinterDescriptionRecord& first = *table.records.front();
            rebuild = !FilePathExists(recordText(first.descriptionPath, sizeof first.descriptionPath).c_str());
        }
        if (rebuild) {
            clearDescriptionTable(table);
            writeBuiltinPpdFiles(&table, false);
            saveDescriptionTable(table);
        }
    }
    FileSearchResult result;
    if (!findPpdFiles(&result)) return ppdErrorCode();
    loadPpdFolders(result, true);
    bool changed = false;
    pruneDescriptionTable(table, result, &changed, deleteFiles);
    if (changed) saveDescriptionTable(table);
    changed = false;
    compileNewPpdFiles(table, result, &changed);
    if (changed) saveDescriptionTable(table);
    return 0;
}

int32_t writeBuiltinPpdFiles(PrinterDescriptionTable* table, bool refreshNames) {
    const ProgramResourcesScope program;
    const int16_t count = ResourceCount(kBuiltinDescriptionType);
    size_t position = 0;
    std::vector<std::string> builtinPaths;
    for (int16_t e = 1; e <= count; ++e) {
        const Handle resource = ResourceGetIndexed(kBuiltinDescriptionType, e);
        if (!resource || ResourceLastError() != noErr) continue;
        char name[256], file[256];
        LoadIndexedCString(name, kBuiltinDescriptionNames, e);
        LoadIndexedCString(file, kBuiltinDescriptionFiles, e);
        const std::string path = descriptionFilePath(file);
        builtinPaths.push_back(path);
        PrinterDescriptionRecord r = newRecord(name);
        r.builtIn = 1;
        if (!*file || !isDescriptionFilePath(path) || !setRecordText(r.descriptionPath, path)) continue;
        {
            HandleLockScope lock(resource);
            if (FileWriteReplacing(path.c_str(), *resource, HandleSize(resource)) != noErr) continue;
        }
        placeBuiltinRecord(table, refreshNames, position++, r);
    }
    askModulesForDescription(table, refreshNames, position, builtinPaths);
    if (table) table->dirty = 1;
    return 0;
}

int32_t flushDescriptionTable(bool refreshNames) {
    saveDescriptionTableIfDirty();
    writeBuiltinPpdFiles(&printerDescriptions(), refreshNames);
    return ppdErrorCode();
}

int32_t initPrinterDescriptions() {
    resetPrinterDescriptionState();
    clearPpdError();
    // A keyword list that cannot be read is the answer, whatever the later steps store: the
    // table, the descriptions already compiled and the built-in ones are still kept up, and
    // no new PPD file is compiled.
    const int32_t keywordError = loadPpdKeywords() ? 0 : ppdErrorCode();
    if (initDescriptionFolder() == 0) {
        refreshPrinterDescriptions(true);
        saveDescriptionTableIfDirty();
        writeBuiltinPpdFiles(&printerDescriptions(), true);
    }
    return keywordError != 0 ? setPpdError(keywordError) : ppdErrorCode();
}
