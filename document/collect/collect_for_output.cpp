#include "document/collect/collect_for_output.h"

#include <algorithm>
#include <map>
#include <set>

#include "document/collect/collect_copy_list.h"
#include "document/collect/output_report.h"
#include "document/current_document.h"
#include "document/document_operations.h"
#include "document/document_file_info.h"
#include "document/document_pages.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/open/open_document.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/save/document_writer.h"
#include "document/save/save_options.h"
#include "fonts/font_list.h"
#include "fonts/font_service.h"
#include "items/item_object.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "items/prototype_items.h"
#include "modules/hook_bus.h"
#include "output/job_colours.h"
#include "output/ps_job_fonts.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "pictures/usage/picture_link_status.h"
#include "pictures/usage/picture_update.h"
#include "text/editing/font_usage.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/file_copy.h"
#include "toolbox/file_facts.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/resources.h"

uint16_t collectOptions = kCollectCopyLayout | kCollectPictures;
uint8_t moduleCollectOption = 0;
int32_t pictureCopyCounter = 0;
std::vector<FontFilePair> fontFileList;

namespace {

// The layouts a running collection works on, by id (the layout and, once it is open, its
// copy). A message handled during a step may close one of them: the collection then ends
// at that step as cancelled, and nothing of what was closed is used again.
std::vector<DocumentId> collectedLayouts;

bool collectedLayoutsOpen() {
    if (collectedLayouts.empty() || !documentTableBuilt()) return true;
    for (const DocumentId id : collectedLayouts) {
        const DocumentIndex index = documentTable().documentIndexOfId(id);
        if (index == kNoDocument || !documentTable().isDocumentSlotInUse(index)) return false;
        const DocumentRecord* record = documentTable().documentAtIndex(index);
        if (record->project && !projectRegistry->stillOpen(record->project)) return false;
    }
    return true;
}

CollectFolderChooser folderChooser = nullptr;
CollectProgressStep progressStepper = nullptr;
CollectPictureUsage pictureUsage = nullptr;
CollectProgressWindow progressWindow = nullptr;

// The suffix of the report's file name, and of a project copy that has no file yet.
constexpr const char* kReportSuffix = " report.txt";
constexpr const char* kProjectSuffix = kDocumentFileSuffix;
// The collection's progress label.
constexpr const char* kCollectLabel = "Collecting ";
constexpr int16_t kProposedNameString = 214;
constexpr size_t kProposedNameChars = 257;
// The folder in the collection that takes the font files.
constexpr const char* kFontsFolderName = "Fonts";

std::string projectFileOf(const DocumentRecord& layout) {
    return layout.project ? layout.project->saveFacts.filePath : layout.saveFacts.filePath;
}

// The name of the project's copy in the folder: its file's name, else its title's.
std::string copyFileNameOf(const DocumentRecord& layout) {
    const std::string file = projectFileOf(layout);
    if (!file.empty()) return copyNameOfPath(file);
    return copyNameOfPath(reportTitleOf(layout) + kProjectSuffix);
}

// Points a picture box at a new file.
void relinkPicture(ItemObject* item, const std::string& path) {
    PictureBoxItem* box = asPictureBox(item);
    if (!box || !box->content()) return;
    if (auto* content = dynamic_cast<PictureContent*>(box->content())) {
        if (PictureFileRecord* record = content->fileRecord()) record->setPath(path.c_str());
    } else if (PlainPictureContent* plain = box->plainContent()) {
        plain->setFileRecordName(path.c_str());
    }
}

// The file record of a picture box of the layout, or null.
const PictureFileRecord* fileRecordOf(ItemObject* item) {
    PictureBoxItem* box = item ? asPictureBox(item) : nullptr;
    auto* content = box ? dynamic_cast<PictureContent*>(box->content()) : nullptr;
    return content ? content->fileRecord() : nullptr;
}

// Points the copy's pictures at their copies in the folder: the list was made from the
// copy, so each entry's box is the copy's, and so is its record in the copy's picture
// registry. A path longer than a record holds is refused before anything changes.
int16_t relinkCopy(DocumentRecord& copy, const CollectCopyList& list, const std::string& folder, bool* changed) {
    for (const CollectCopyEntry& entry : list.entries)
        if ((folder + "/" + entry.folderName()).size() >= static_cast<size_t>(kPicturePathBytes)) return paramErr;
    PictureRegistry* registry = documentPictureRegistry(copy);
    for (const CollectCopyEntry& entry : list.entries) {
        const std::string path = folder + "/" + entry.folderName();
        if (const PictureFileRecord* record = fileRecordOf(entry.item); record && registry)
            if (PictureFileRecord* own = registry->fileTable().findRecordById(record->id)) own->setPath(path.c_str());
        relinkPicture(entry.item, path);
        *changed = true;
    }
    return 0;
}

// The picture boxes of a layout by item id.
std::map<int32_t, ItemObject*> pictureBoxesOf(DocumentRecord& layout) {
    std::map<int32_t, ItemObject*> out;
    const int32_t spreads = spreadCountOf(layout, true) + spreadCountOf(layout, false);
    for (int32_t n = 1; n <= spreads; ++n)
        if (SpreadRecord* spread = spreadRecordAt(layout, n))
            for (ItemObject* item = spread->firstItem; item; item = item->next)
                if (asPictureBox(item)) out[item->itemId] = item;
    return out;
}

// The texts alert 560 names what is missing with.
constexpr int16_t kMissingPicturesText = 236;
constexpr int16_t kMissingFontsText = 241;

// Whether a picture of the layout has no file where its box expects it.
bool picturesMissing(DocumentRecord& layout) {
    for (const auto& [id, box] : pictureBoxesOf(layout))
        if (pictureLinkStatus(box, false) == kLinkMissing) return true;
    return false;
}

}  // namespace

int16_t collectAlert(bool silent, bool b, int16_t kind, bool c, const DocumentRecord& layout) {
    if (!b && !c) return 1;
    if (silent) return kind == kCollectAskOwnFile ? 2 : 1;
    const auto listText = [](int16_t index) {
        char text[256];
        LoadIndexedCString(text, kReportStringList, index);
        return ResourceLastError() != 0 ? std::string() : std::string(text);
    };
    switch (kind) {
    case kCollectAskMissing: {
        const std::string pictures = b ? listText(kMissingPicturesText) : std::string();
        const std::string fonts = c ? listText(kMissingFontsText) : std::string();
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(pictures.c_str()), reinterpret_cast<intptr_t>(fonts.c_str()),
                       0);
        return ShowAlert(kAlertFontsMissing);
    }
    case kCollectAskPictures: return ShowAlert(kAlertPicturesChanged);
    case kCollectAskFonts: return ShowAlert(kAlertCopyFonts);
    case kCollectAskReplace: {
        const std::string name = reportTitleOf(layout);
        AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), 0, 0);
        return ShowAlert(kAlertReplaceFile);
    }
    case kCollectAskOwnFile: ShowErrorMessage(kMessageOwnFileInFolder); return 2;
    default: return 1;
    }
}

namespace {

// Saves the layout as a project file in the folder, never over a file that is there
// without the user's word, and never over the layout's own file.
int16_t copyProjectFileTo(DocumentRecord& layout, const std::string& folder, bool silent, std::string* copyPath) {
    const std::string name = copyFileNameOf(layout);
    const std::string target = folder + "/" + name;
    const String title(reportTitleOf(layout));
    if (progressStepString(kCollectProgressLabel, title, 0, 1)) return kCollectCancelled;
    if (FilePathTaken(target.c_str())) {
        if (FilePathsSameFile(projectFileOf(layout).c_str(), target.c_str())) {
            collectAlert(silent, true, kCollectAskOwnFile, false, layout);
            return kCollectCancelled;
        }
        // Only a plain file is replaced (a link would lead the save out of the folder).
        if (silent || !FilePathIsPlainFile(target.c_str())) return dupFNErr;
        if (collectAlert(silent, true, kCollectAskReplace, false, layout) == 2) return kCollectCancelled;
    }
    // The save writes a temporary beside the target and moves it in only when whole, so a
    // failed save leaves whatever was there as it was.
    if (const int16_t code = saveLayoutsToPath({&layout}, target, 'D')) return code;
    *copyPath = target;
    return progressStepString(kCollectProgressLabel, title, 1, 1) ? kCollectCancelled : 0;
}

int16_t copyPicturesForCollect(CollectCopyList& list, const std::string& folder, uint16_t options) {
    int32_t step = 0;
    int32_t total = 0;
    for (const CollectCopyEntry& e : list.entries) total += e.included ? 1 : 0;
    for (size_t n = 0; n < list.entries.size(); ++n) {
        if (!list.entries[n].included) continue;
        if (progressStep(kCollectLabel, list.entries[n].path, step, total)) return kCollectCancelled;
        if (const int16_t code = copyPictureFile(list, n, folder)) return code;
        // The bar shows the copy done before the next one starts.
        if (progressStep(kCollectLabel, list.entries[n].path, ++step, total)) return kCollectCancelled;
    }
    // The bar starts empty again for the steps that follow.
    if (total > 0 && progressStep(kCollectLabel, "", 0, 0)) return kCollectCancelled;
    return 0;
}

// Copies the face file of each distinct pair of fontFileList, in list order, into the
// folder's fonts folder: one copy per file, clashing names numbered as pictures' are.
int16_t copyFontFiles(const std::string& folder) {
    CollectCopyList files;
    int32_t count = 0;
    std::set<std::string> seen;
    for (const FontFilePair& pair : fontFileList) {
        const std::string file = fontService().fontFile(pair.font, pair.style);
        if (file.empty() || !seen.insert(file).second) continue;
        if (const int16_t code = addPictureToCopyList(files, nullptr, file, false, nullptr, &count)) return code;
    }
    if (count == 0) return 0;
    const std::string fonts = folder + "/" + kFontsFolderName;
    if (const OSErr err = FolderMake(fonts.c_str())) return err;
    int32_t step = 0;
    for (const CollectCopyEntry& entry : files.entries) {
        if (!entry.included) continue;
        if (progressStep(kCollectLabel, entry.path, step++, count)) return kCollectCancelled;
        if (const OSErr err = FileCopyIntoFolder(entry.path, fonts, entry.folderName())) return err;
    }
    return 0;
}

// The font files of the layout's fonts, into the folder's fonts folder. Fonts the font
// system does not know are asked about first (alert 560; 2 cancels). The list is emptied
// however the copy ends.
int16_t copyFontsForCollect(DocumentRecord& layout, const std::string& folder, bool silent, bool missingFonts) {
    struct Emptied {
        ~Emptied() { fontFileList.clear(); }
    } emptied;
    const JobFonts used(layout.documentId);
    if ((missingFonts || !used.missingFonts().empty() || missingFontMark) &&
        collectAlert(silent, picturesMissing(layout), kCollectAskMissing, true, layout) == 2)
        return kCollectCancelled;
    if (!fontServiceExists()) return 0;
    // After the fonts the report met in pictures: the face of each style the text sets a
    // font in, and the plain face of the other fonts the pictures name.
    const auto add = [&](int32_t font, int32_t style) {
        if (used.missingFonts().count(font)) return;
        const FontFilePair pair{static_cast<int16_t>(font), static_cast<int16_t>(style)};
        if (!hasFontFile(pair.font, pair.style)) fontFileList.push_back(pair);
    };
    for (const FontUsageEntry& entry : collectAllDocumentFonts(layout))
        for (int32_t style = 0; style < 4; ++style)
            if (entry.styles & (1u << style)) add(entry.font, style);
    for (int32_t font : used.fonts()) add(font, 0);
    return copyFontFiles(folder);
}

}  // namespace

bool hasFontFile(int16_t font, int16_t style) {
    return std::find(fontFileList.begin(), fontFileList.end(), FontFilePair{font, style}) != fontFileList.end();
}

int16_t addFontFile(const std::string& postScriptName) {
    int16_t font = 0, style = 0;
    if (findFontByPostScriptName(postScriptName, &font, &style) != 1 || fontObjectIsMissing(font)) return fnfErr;
    style = static_cast<int16_t>(style & 3);
    if (!hasFontFile(font, style)) fontFileList.push_back({font, style});
    return 0;
}

CollectPictureUsage setCollectPictureUsage(CollectPictureUsage usage) {
    const CollectPictureUsage before = pictureUsage;
    pictureUsage = usage;
    return before;
}

int16_t checkPicturesBeforeCollect(DocumentRecord& layout, bool silent) {
    // The layout's own picture check: a picture missing, modified, refused or of the wrong
    // type, each link checked now.
    if (!layoutHasPictureTrouble(layout)) return 0;
    const int16_t answer = collectAlert(silent, true, kCollectAskPictures, false, layout);
    if (answer == kAnswerShowPictures)
        return pictureUsage && pictureUsage(layout, kCollectUsageFilter) == 2 ? 0 : kCollectCancelled;
    if (answer != 1) return kCollectCancelled;
    updateChangedPictures(layout, false);
    return 0;
}

CollectFolderChooser setCollectFolderChooser(CollectFolderChooser chooser) {
    const CollectFolderChooser before = folderChooser;
    folderChooser = chooser;
    return before;
}

CollectProgressStep setCollectProgressStep(CollectProgressStep step) {
    const CollectProgressStep before = progressStepper;
    progressStepper = step;
    return before;
}

CollectProgressWindow setCollectProgressWindow(CollectProgressWindow window) {
    const CollectProgressWindow before = progressWindow;
    progressWindow = window;
    return before;
}

bool progressStep(const std::string& label, const std::string& item, int32_t step, int32_t total) {
    const bool cancelled = progressStepper && progressStepper(label, item, step, total);
    return cancelled || !collectedLayoutsOpen();
}

bool progressStepListLabel(int16_t index, const std::string& item, int32_t step, int32_t total) {
    char label[256];
    LoadIndexedCString(label, kReportStringList, index);
    if (ResourceLastError() != 0) label[0] = 0;
    return progressStep(label, item, step, total);
}

bool progressStepString(int16_t index, const String& item, int32_t step, int32_t total) {
    return progressStepListLabel(index, item.str(), step, total);
}

int32_t apiProgressStep(StringRef label, StringRef item, int32_t step, int32_t total, uint8_t* cancelled) {
    constexpr int32_t kApiNoAnswer = 8;
    ApiCall call;
    const String* labelText = String::fromRef(label);
    if (!labelText) return call.fail(kApiNoObject);
    const String* itemText = String::fromRef(item);
    if (!itemText) return call.fail(kApiOutOfRange);
    if (total == 0) return call.fail(kApiMissingArgument2);
    if (!cancelled) return call.fail(kApiNoAnswer);
    *cancelled = progressStep(labelText->str(), itemText->str(), step, total) ? 1 : 0;
    return 0;
}

uint16_t packCollectOptions(uint16_t options) {
    return static_cast<uint16_t>((options & 0x003F) | ((options >> 1) & 0x01C0));
}

uint16_t unpackCollectOptions(uint16_t packed) {
    return static_cast<uint16_t>((packed & 0x003F) | ((packed & 0x01C0) << 1));
}

std::string reportFileNameOf(const DocumentRecord& layout) { return copyNameOfPath(reportTitleOf(layout) + kReportSuffix); }

int16_t copyPictureFile(CollectCopyList& list, size_t index, const std::string& folder) {
    const CollectCopyEntry& entry = list.entries.at(index);
    CollectPictureBlock block{};
    LentObjectRef item(entry.item);
    LentObjectRef place(&folder);
    block.itemRef = item.ref();
    block.folderRef = place.ref();
    callHookHandlers(kHookAllModules, kHookCollectPicture, &block, 0, nullptr);
    if (block.handled) return 0;
    const std::string copied = entry.folderName();
    if (const OSErr err = FileCopyIntoFolder(entry.path, folder, copied)) return err;
    std::string name = copied;
    CollectRenameBlock rename{};
    LentObjectRef nameRef(&name);
    rename.itemRef = item.ref();
    rename.folderRef = place.ref();
    rename.nameRef = nameRef.ref();
    callHookHandlers(kHookAllModules, kHookCollectRename, &rename, 0, nullptr);
    if (name == copied) return 0;
    // A name that another copy of the list takes is refused as a file there would be.
    for (const CollectCopyEntry& e : list.entries)
        if (e.included && e.folderName() != copied && copyNamesEqual(e.folderName(), name))
            return dupFNErr;
    if (const OSErr err = FileRenameInFolder(folder, copied, name)) return err;
    // Every entry that shares the copy is relinked to it under its new name.
    for (CollectCopyEntry& e : list.entries)
        if (e.folderName() == copied) e.prefix.clear(), e.copyName = name;
    return 0;
}

namespace {
// The end of a collection: hook 276, then hook 866 with the option bits packed, whose
// answer goes back into collectOptions.
void raiseCollectDone(const std::string& folder, const DocumentRecord& layout, uint16_t options) {
    CollectDoneBlock done{};
    LentObjectRef place(&folder);
    done.folderRef = place.ref();
    done.layoutId = static_cast<uint16_t>(layout.documentId);
    done.reportOnly = (options & kCollectReportOnly) != 0;
    callHookHandlers(kHookAllModules, kHookCollectDone, &done, 0, nullptr);
    CollectFinishedBlock finished{};
    finished.folderRef = place.ref();
    finished.options = packCollectOptions(options);
    finished.projectId = layout.project ? layout.project->projectId : -1;
    callHookHandlers(kHookAllModules, kHookCollectFinished, &finished, 0, nullptr);
    const uint16_t returned = finished.options;
    collectOptions = static_cast<uint16_t>((collectOptions & 0x0040) | unpackCollectOptions(returned));
}
}  // namespace

namespace {

// With the layout's copy asked for: the project file copied into the folder and opened,
// the collection going on with the copy (its pictures are pointed at their copies). *copy
// is the opened project.
int16_t copyLayoutForCollect(DocumentRecord& layout, const std::string& folder, bool silent, std::string* copyPath,
                             ProjectObject** copy) {
    if (const int16_t code = copyProjectFileTo(layout, folder, silent, copyPath)) return code;
    FileSpec place;
    int32_t projectId = -1;
    int16_t result = FileSpecFromPath(copyPath->c_str(), &place);
    if (!result) result = openDocument(&place, 0, 0, 0, &projectId, nullptr, 0);
    *copy = result ? nullptr : projectRegistry->projectById(projectId);
    if (*copy && (*copy)->layoutRecords().empty()) result = paramErr;
    return result;
}

// The layout's copy saved in its file when its pictures were relinked; the save's result.
int16_t finishCollectedCopy(ProjectObject* copy, const std::string& copyPath, bool changed) {
    return copy && changed ? saveProjectToPath(copy, copyPath, 'D') : 0;
}

}  // namespace

int16_t collectRun(const std::string& folder, DocumentRecord& layout, uint16_t options, bool silent,
                   uint16_t reportOptions, bool missingFonts) {
    if (!FilePathIsFolder(folder.c_str())) return kCollectCancelled;
    const bool reportOnly = options & kCollectReportOnly;
    // Font files are copied only with the user's word: 3 leaves them out, for this
    // collection and the next.
    {
        const int16_t answer = collectAlert(silent, (options & kCollectFonts) && !reportOnly, kCollectAskFonts, false, layout);
        if (answer == kAnswerWithoutFonts) {
            options &= static_cast<uint16_t>(~kCollectFonts);
            collectOptions &= static_cast<uint16_t>(~kCollectFonts);
        } else if (answer != 1) {
            return kCollectCancelled;
        }
    }
    int16_t result = 0;
    // The progress window shows the steps that follow and goes however the collection ends.
    struct ProgressWindowScope {
        CollectProgressWindow window = progressWindow;
        ProgressWindowScope() {
            if (window) window(true);
        }
        ~ProgressWindowScope() {
            if (window) window(false);
        }
    } progressScope;
    ProjectObject* copy = nullptr;
    // The copy is closed however the collection ends, also when a module's handler throws,
    // and the layout that was current before is current again (opening the copy made it
    // current, closing it left none). Both are looked up by id: a message handled during a
    // step may have closed either.
    struct CopyClose {
        ProjectObject*& copy;
        DocumentId before;
        int32_t copyId = -1;
        std::vector<DocumentId> watchedBefore = collectedLayouts;
        ~CopyClose() {
            collectedLayouts = watchedBefore;
            if (!copy) return;
            if (ProjectObject* open = projectRegistry->projectById(copyId); open == copy) projectRegistry->closeProject(copy);
            const DocumentIndex index = before < 0 ? kNoDocument : documentTable().documentIndexOfId(before);
            if (index != kNoDocument && currentDocumentIndex != index && documentTable().isDocumentSlotInUse(index))
                setCurrentDocumentIndex(index);
        }
    } copyClose{copy, currentDocument() ? currentDocument()->documentId : DocumentId(-1)};
    collectedLayouts.push_back(layout.documentId);
    std::string copyPath;
    if (!reportOnly && (options & kCollectCopyLayout)) result = copyLayoutForCollect(layout, folder, silent, &copyPath, &copy);
    if (copy && !copy->layoutRecords().empty()) {
        copyClose.copyId = copy->projectId;
        collectedLayouts.push_back(copy->layoutRecords().front()->documentId);
    }
    // Opening the copy may have handled a message that closed the layout.
    if (!result && !collectedLayoutsOpen()) result = kCollectCancelled;
    CollectCopyList list;
    // From here on the collection works on the copy in the folder when there is one: the
    // report names the copy's file, the copy list holds the copy's boxes, the fonts are the
    // copy's and the modules hear of the copy at the end.
    DocumentRecord& collected = copy && !result ? *copy->layoutRecords().front() : layout;
    if (!result) {
        // An earlier report in the folder is replaced without a question (only a plain file:
        // writeReportFile refuses a link or a folder there).
        const std::string reportPath = folder + "/" + reportFileNameOf(layout);
        // The report marks the pictures' fonts that the font system lacks.
        missingFontMark = 0;
        result = writeReportFile(reportPath, collected, reportOptions, &list, copy != nullptr);
    }
    if (!result && !reportOnly && (options & kCollectFonts))
        result = copyFontsForCollect(collected, folder, silent, missingFonts);
    bool relinked = false;
    if (!result && !reportOnly && (options & kCollectPictures)) {
        result = copyPicturesForCollect(list, folder, options);
        // A module's handler of a picture's hooks may have closed the copy.
        if (!result && !collectedLayoutsOpen()) result = kCollectCancelled;
        if (!result && copy) result = relinkCopy(collected, list, folder, &relinked);
    }
    if (!result) raiseCollectDone(folder, collected, options);
    // So may a handler of the hooks at the end: the copy is then not saved again.
    if (!result && !collectedLayoutsOpen()) result = kCollectCancelled;
    if (!result) result = finishCollectedCopy(copy, copyPath, relinked);
    return result;
}

int16_t prepareCollect(uint16_t* reportOptions, DocumentRecord& layout, CollectFolderBlock* record, std::string* folder) {
    // Modules may cancel, change the report's sections and offer their further option; they
    // are told the volume and folder of the layout's file (none for a layout never saved).
    *reportOptions = kReportDefaultOptions;
    CollectStartBlock start{};
    const std::string& file = layout.project ? layout.project->saveFacts.filePath : layout.saveFacts.filePath;
    if (FileSpec place; !file.empty() && FileSpecFromPath(file.c_str(), &place) == noErr) {
        start.volume = place.volume;
        start.folderId = place.folder;
    }
    LentObjectRef optionsPlace(reportOptions);
    start.optionsRef = optionsPlace.ref();
    callHookHandlers(kHookAllModules, kHookCollectStart, &start, 0, nullptr);
    if (start.cancel) return kCollectCancelled;
    // A module may give the folder and the options, and ask for no questions.
    *record = CollectFolderBlock{};
    LentObjectRef folderPlace(folder);
    record->folderRef = folderPlace.ref();
    if (countHookHandlers(kHookCollectFolder) > 0)
        callHookHandlers(kHookAllModules, kHookCollectFolder, record, 0, nullptr);
    record->folderRef = 0;
    missingFontMark = 0;
    pictureCopyCounter = 0;
    moduleCollectOption = start.moduleOption;
    fontFileList.clear();
    return 0;
}

int16_t checkBeforeCollect(DocumentRecord& layout, bool silent, bool* missingFonts) {
    for (const FontUsageEntry& entry : collectAllDocumentFonts(layout))
        if (fontObjectIsMissing(entry.font)) *missingFonts = true;
    if (const int16_t code = checkPicturesBeforeCollect(layout, silent)) return code;
    // Unsaved changes are saved first or the collection does not start.
    if (!layout.project) return 0;
    SaveOptions save(layout.project, nullptr, 0, false);
    if (!save.needsWrite()) return 0;
    if (silent || ShowAlert(kAlertUnsavedChanges) != 1) return kCollectCancelled;
    return saveProjectAsCommanded(layout.project);
}

int16_t chooseCollectFolder(const CollectFolderBlock& record, DocumentRecord& layout, std::string* folder,
                            uint16_t* options) {
    int16_t result = 0;
    if (record.flags & kCollectModuleGivesFolder) {
        *options &= static_cast<uint16_t>(~(kCollectReportOnly | kCollectCopyLayout | kCollectPictures |
                                            kCollectModuleOption | kCollectFonts));
        if (record.options & 0x1) *options |= kCollectReportOnly;
        else {
            if (record.options & 0x2) *options |= kCollectCopyLayout;
            if (record.options & 0x4) *options |= kCollectPictures;
            if (record.options & 0x8) *options |= kCollectModuleOption;
            if (record.options & 0x10) *options |= 0x100;
        }
    } else if (!folderChooser) {
        return kCollectCancelled;
    } else {
        // The proposed name: the list's text and the project's name (the layout's for a
        // layout of no project), both within 257 characters.
        char lead[256];
        LoadIndexedCString(lead, kReportStringList, kProposedNameString);
        if (ResourceLastError() != 0) lead[0] = 0;
        std::string proposed = lead + (layout.project ? layout.project->name.str() : layout.name.str());
        if (proposed.size() > kProposedNameChars) proposed.resize(kProposedNameChars);
        result = folderChooser(layout, proposed, folder, options);
    }
    if (!result && !FilePathIsFolder(folder->c_str())) result = kCollectCancelled;
    return result;
}

int16_t collectForOutput(bool reportOnly) {
    // The scrap document holds what was cut or copied: there is nothing to collect.
    DocumentRecord* layout = currentDocument();
    if (!layout || layout->documentIndex == scrapDocumentIndex) return 0;
    // One collection at a time: the command asked again from a message handled during a
    // step of a running one does nothing.
    if (collectOptions & kCollectRunning) return 0;
    collectOptions = static_cast<uint16_t>((collectOptions & ~kCollectReportOnly) | kCollectRunning |
                                           (reportOnly ? kCollectReportOnly : 0));
    // The running and report-only bits go when the command ends, however it ends.
    struct Running {
        ~Running() { collectOptions &= static_cast<uint16_t>(~(kCollectRunning | kCollectReportOnly)); }
    } running;
    uint16_t reportOptions = kReportDefaultOptions;
    CollectFolderBlock record{};
    std::string folder;
    bool missingFonts = false;
    int16_t result = prepareCollect(&reportOptions, *layout, &record, &folder);
    const bool silent = record.flags & kCollectNoQuestions;
    if (!result) result = checkBeforeCollect(*layout, record.flags & kCollectQuietChecks, &missingFonts);
    uint16_t options = collectOptions;
    if (!result) result = chooseCollectFolder(record, *layout, &folder, &options);
    if (!result) result = collectRun(folder, *layout, options, silent, reportOptions, missingFonts);
    return result;
}
