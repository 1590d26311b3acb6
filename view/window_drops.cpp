#include "view/window_drops.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/open/open_document_path.h"
#include "document/ui/project_windows.h"
#include "items/current_item.h"
#include "items/ole_object_record.h"
#include "items/picture_box_item.h"
#include "items/prototype_items.h"
#include "items/text_box_item.h"
#include "modules/hook_bus.h"
#include "pictures/boxes/clipboard_metafile.h"
#include "pictures/boxes/picture_import.h"
#include "shell/project_window_object.h"
#include "toolbox/alerts.h"
#include "toolbox/api_error.h"
#include "toolbox/clipboard.h"
#include "toolbox/drawing_port.h"
#include "toolbox/drop_data.h"
#include "toolbox/file_replacement.h"
#include "toolbox/files.h"
#include "toolbox/object_refs.h"
#include "toolbox/raster.h"
#include "toolbox/ui/drop_targets.h"
#include "toolbox/ui/input_timeline.h"
#include "toolbox/ui/window_messages.h"
#include "toolbox/ui/windows.h"
#include "toolbox/ui/x11_selection.h"
#include "view/layout_content_control.h"
#include "view/text_drops.h"

namespace {
// The most bytes taken from a dropped file.
constexpr int32_t kMaxDroppedFileBytes = 64 << 20;

std::string suffixOf(const std::string& path) {
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    std::string s = path.substr(dot + 1);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The file's bytes, at most the bound; false when it cannot be read or is larger.
bool readDroppedFile(const std::string& path, std::vector<uint8_t>* out) {
    int16_t ref = 0;
    if (FileOpenPath(path.c_str(), false, &ref) != noErr) return false;
    int32_t length = 0;
    bool read = FileGetLength(ref, &length) == noErr && length >= 0 && length <= kMaxDroppedFileBytes;
    if (read) {
        out->resize(static_cast<size_t>(length));
        int32_t count = length;
        read = (length == 0 || FileRead(ref, &count, out->data()) == noErr) && count == length;
    }
    FileClose(ref);
    return read;
}

// Text as a story holds it: paragraphs end with a carriage return alone.
std::u16string storyText(const std::u16string& text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        out.push_back(text[i] == u'\n' ? u'\r' : text[i]);
    }
    return out;
}

// The paths of a dropped file list, in order; empty when the data holds none. A path the
// list cannot give whole is left out.
std::vector<std::string> droppedPaths(DropDataObject* data) {
    std::vector<std::string> paths;
    DropDataRequest request;
    request.format = kClipDroppedFiles;
    DropDataMedium medium;
    if (!data || !data->getData(request, &medium)) return paths;
    const uint32_t count = DragQueryFileA(medium.memory, 0xFFFFFFFF, nullptr, 0);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t length = DragQueryFileA(medium.memory, i, nullptr, 0);
        if (length == 0 || length >= kMaxDroppedPathBytes) continue;
        std::string path(length + 1, '\0');
        DragQueryFileA(medium.memory, i, path.data(), length + 1);
        path.resize(length);
        paths.push_back(std::move(path));
    }
    HandleDispose(medium.memory);
    return paths;
}

// Dropped files whose first is a document: each document file is opened in turn; the first
// file of another kind, or the first that cannot be opened, ends the drop (a picture or text
// file among documents goes nowhere: there is no box for it).
void openDroppedDocuments(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (droppedFileKind(path) != DroppedFileKind::kDocument || !openDroppedDocument(path)) return;
}

class LayoutDropTarget;
// The targets that modules may claim drags over, by their window.
std::map<HWND, LayoutDropTarget*>& claimableTargets() {
    static std::map<HWND, LayoutDropTarget*> all;
    return all;
}

class LayoutDropTarget : public DropTarget {
public:
    LayoutDropTarget(std::function<LayoutContentControl*()> content, HWND window)
        : content_(std::move(content)), window_(window) {
        if (window_) claimableTargets().emplace(window_, this);  // a window keeps its first
    }
    ~LayoutDropTarget() override {
        *alive_ = false;
        auto it = claimableTargets().find(window_);
        if (it != claimableTargets().end() && it->second == this) claimableTargets().erase(it);
    }

    // A module's claim: 5 for one that has claimed the drag already.
    int32_t claim(uint32_t moduleId) {
        if (std::find(moduleIds_.begin(), moduleIds_.end(), moduleId) != moduleIds_.end()) return kApiOutOfRange;
        moduleIds_.push_back(moduleId);
        return 0;
    }

    HRESULT dragEnter(DropDataObject* data, uint32_t keys, SysPoint point, uint32_t* effect) override {
        // Modules hear of the drag first; one that claims it takes every further step.
        moduleIds_.clear();
        if (window_ && countHookHandlers(kHookDragEnters) > 0) {
            LentObjectRef dataRef(data, kDropDataRefKind), effectRef(effect, kDropEffectRefKind);
            DragEnterBlock block{};
            fillEnterBlock(block, dataRef.ref(), keys, point, effectRef.ref());
            // A handler may close the window and so destroy this target: nothing of it is
            // touched once it has gone.
            const std::shared_ptr<bool> alive = alive_;
            callHookHandlers(kHookAllModules, kHookDragEnters, &block, 0, nullptr);
            if (!*alive) return E_FAIL;
            if (!moduleIds_.empty()) return S_OK;
        }
        file_.clear();
        kind_ = DroppedFileKind::kOther;
        text_.clear();
        picture_ = false;
        if (effect) *effect = kDropEffectNone;
        if (!data) return E_POINTER;
        const std::vector<std::string> paths = droppedPaths(data);
        if (!paths.empty()) {
            // The first file decides what the drop is.
            file_ = paths.front();
            kind_ = droppedFileKind(file_);
            return S_OK;
        }
        DropDataRequest request;
        DropDataMedium medium;
        // A picture dragged from another program goes into a picture box as a static picture.
        request.format = kClipDib;
        if (content_() && data->getData(request, &medium)) {
            HandleDispose(medium.memory);
            picture_ = true;
            return S_OK;
        }
        request.format = kClipUnicodeText;
        if (!content_() || !data->getData(request, &medium)) return E_FAIL;
        text_ = storyText(droppedTextOfBlock(medium.memory));
        HandleDispose(medium.memory);
        return S_OK;
    }

    HRESULT dragOver(uint32_t keys, SysPoint point, uint32_t* effect) override {
        if (!effect) return E_POINTER;
        if (!moduleIds_.empty()) {
            // The modules set the effect.
            LentObjectRef effectRef(effect, kDropEffectRefKind);
            DragMoveBlock block{};
            block.keys = keys;
            block.x = point.x;
            block.y = point.y;
            block.effect = effectRef.ref();
            block.window = window_;
            block.document = documentIndexShown();
            for (uint32_t id : std::vector<uint32_t>(moduleIds_)) moduleSend(id, kMessageDragMoves, &block, 0, 0);
            return S_OK;
        }
        *effect = kDropEffectNone;
        // Documents are taken anywhere in the window, whatever lies under the mouse.
        if (kind_ == DroppedFileKind::kDocument || accepts(boxAt(point))) {
            *effect = dropEffectOfKeys(keys);
            return S_OK;
        }
        // Dragged text: the caret shows where it would go in the current text box.
        LayoutContentControl* content = content_();
        if (!text_.empty() && content && !showTextDropCaretInView(content->view(), pixelOf(content, point)))
            *effect = kDropEffectCopy;
        return S_OK;
    }

    HRESULT dragLeave() override {
        const std::vector<uint32_t> ids = std::move(moduleIds_);
        moduleIds_.clear();
        DragLeaveBlock block{};
        block.window = window_;
        block.document = documentIndexShown();
        for (uint32_t id : ids) moduleSend(id, kMessageDragLeaves, &block, 0, 0);
        return S_OK;
    }

    HRESULT drop(DropDataObject* dropped, uint32_t keys, SysPoint point, uint32_t* effect) override {
        if (!effect) return E_POINTER;
        if (!moduleIds_.empty()) {
            const std::vector<uint32_t> ids = std::move(moduleIds_);
            moduleIds_.clear();
            LentObjectRef dataRef(dropped, kDropDataRefKind), effectRef(effect, kDropEffectRefKind);
            DragEnterBlock block{};
            fillEnterBlock(block, dataRef.ref(), keys, point, effectRef.ref());
            for (uint32_t id : ids) moduleSend(id, kMessageDrop, &block, 0, 0);
            return S_OK;
        }
        *effect = kDropEffectNone;
        if (kind_ == DroppedFileKind::kDocument) {
            *effect = dropEffectOfKeys(keys);
            openDroppedDocuments(droppedPaths(dropped));
            return S_OK;
        }
        LayoutContentControl* content = content_();
        LayoutView* view = content ? content->view() : nullptr;
        ItemObject* box = boxAt(point);
        if (!view) return S_OK;
        if (accepts(box) && (kind_ == DroppedFileKind::kPicture || picture_)) {
            Handle dib = picture_ ? pictureOfData(dropped) : pictureOfFile(file_);
            if (dib && pasteStaticPictureIntoBox(box, kClipDib, dib, false, true) == 0) *effect = dropEffectOfKeys(keys);
            if (dib) HandleDispose(dib);
            return S_OK;
        }
        std::u16string text = text_;
        if (accepts(box) && kind_ == DroppedFileKind::kText) {
            // The file's text goes where the mouse is in the box, which becomes the current item.
            if (!storyTextOfFile(file_, &text)) return S_OK;
            view->setCurrentItem(box);
            storeCurrentItem(box);
        }
        if (text.empty()) return S_OK;
        DroppedItemsData data({}, text);
        // Taken, the drop's effect follows the keys, for dragged text as for a text file.
        if (!dropTextOnViewAt(view, pixelOf(content, point), &data)) *effect = dropEffectOfKeys(keys);
        return S_OK;
    }

private:
    // The index of the document whose layout the window shows, -1 for none.
    int16_t documentIndexShown() const {
        LayoutContentControl* content = content_();
        const LayoutView* view = content ? content->view() : nullptr;
        if (!view || !view->document() || !documentTableBuilt()) return -1;
        return documentTable().documentIndexOfRecord(view->document());
    }
    void fillEnterBlock(DragEnterBlock& block, uint32_t data, uint32_t keys, SysPoint point, uint32_t effect) const {
        block.data = data;
        block.keys = keys;
        block.x = point.x;
        block.y = point.y;
        block.effect = effect;
        block.window = window_;
        block.document = documentIndexShown();
    }
    // The picture or text box under a point of the screen; null for none.
    ItemObject* boxAt(SysPoint screen) const {
        LayoutContentControl* content = content_();
        if (!content || !content->view()) return nullptr;
        ItemObject* item = content->itemAtPoint(clientOf(content, screen));
        return item && (asPictureBox(item) || asTextBox(item)) ? item : nullptr;
    }
    // A point of the screen in the window's client pixels, which the view's are.
    static SysPoint clientOf(LayoutContentControl* content, SysPoint screen) {
        const HWND window = content->window() ? content->window()->window : 0;
        if (window) ScreenToClient(window, &screen);
        return screen;
    }
    static IntPoint pixelOf(LayoutContentControl* content, SysPoint screen) {
        const SysPoint p = clientOf(content, screen);
        return IntPoint{static_cast<int16_t>(p.y), static_cast<int16_t>(p.x)};
    }
    // A picture file goes into a picture box, a text file into a text box.
    bool accepts(ItemObject* box) const {
        if (!box) return false;
        return ((kind_ == DroppedFileKind::kPicture || picture_) && asPictureBox(box)) ||
               (kind_ == DroppedFileKind::kText && asTextBox(box));
    }
    // The dropped picture as a packed bitmap, null when the data hold none.
    static Handle pictureOfData(DropDataObject* data) {
        DropDataRequest request;
        request.format = kClipDib;
        DropDataMedium medium;
        return data && data->getData(request, &medium) ? medium.memory : nullptr;
    }

    std::function<LayoutContentControl*()> content_;
    HWND window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // false once destroyed
    std::vector<uint32_t> moduleIds_;  // the modules that claimed the drag under way
    std::string file_;
    DroppedFileKind kind_ = DroppedFileKind::kOther;
    bool picture_ = false;  // the drag brings a picture rather than files or text
    std::u16string text_;
};

std::map<HWND, std::unique_ptr<DropTarget>>& targets() {
    static std::map<HWND, std::unique_ptr<DropTarget>> all;
    return all;
}
}  // namespace

Handle pictureOfFile(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (!readDroppedFile(path, &bytes)) return nullptr;
    if (suffixOf(path) == "png") return dibOfPng(bytes.data(), bytes.size());
    // A BMP file: its 14-byte file header, then the packed bitmap.
    if (bytes.size() <= 14 || bytes[0] != 'B' || bytes[1] != 'M') return nullptr;
    const size_t size = bytes.size() - 14;
    Handle dib = HandleNew(static_cast<int32_t>(size));
    if (dib) std::copy(bytes.begin() + 14, bytes.end(), HandleAs<uint8_t>(dib));
    return dib;
}

bool storyTextOfFile(const std::string& path, std::u16string* out) {
    std::vector<uint8_t> bytes;
    if (!readDroppedFile(path, &bytes)) return false;
    // A byte order mark in front says the file is UTF-8; it is no character of the text.
    static constexpr uint8_t kUtf8Mark[] = {0xEF, 0xBB, 0xBF};
    const size_t skip = bytes.size() >= 3 && std::equal(kUtf8Mark, kUtf8Mark + 3, bytes.begin()) ? 3 : 0;
    *out = storyText(textOfUtf8(bytes.data() + skip, bytes.size() - skip));
    return true;
}

uint32_t dropEffectOfKeys(uint32_t keys) {
    if ((keys & MK_SHIFT) && (keys & MK_CONTROL)) return kDropEffectLink;
    if (keys & MK_CONTROL) return kDropEffectCopy;
    return kDropEffectMove;
}

DroppedFileKind droppedFileKind(const std::string& path) {
    const std::string suffix = suffixOf(path);
    // The program's own files, and the kinds of document file the open reads (books are
    // not documents: the open does not read them).
    static const char* const kDocumentSuffixes[] = {"gdoc", "jvd", "jvt", "jvl", "jvk", "jpt", "jwd", "jwt"};
    for (const char* document : kDocumentSuffixes)
        if (suffix == document) return DroppedFileKind::kDocument;
    if (suffix == "txt") return DroppedFileKind::kText;
    if (suffix == "png" || suffix == "bmp") return DroppedFileKind::kPicture;
    return DroppedFileKind::kOther;
}

namespace {
// The most bytes of a file's name an alert shows: a longer one is cut in its middle, so that
// the alert keeps to the screen and the name's end (its suffix) still shows.
constexpr size_t kMostShownNameBytes = 60;

// A dropped file's name as an alert shows it: a control character (a line end, a tab) shows
// as '?', and a long name loses its middle, cut between whole characters.
std::string shownFileName(const std::string& path) {
    std::string name = NameOfPath(path);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    if (name.size() <= kMostShownNameBytes) return name;
    auto characterStart = [&](size_t at) {
        while (at > 0 && (static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) --at;
        return at;
    };
    const size_t headEnd = characterStart(kMostShownNameBytes / 2);
    const size_t tailStart = characterStart(name.size() - (kMostShownNameBytes / 2 - 3));
    return name.substr(0, headEnd) + "..." + name.substr(tailStart);
}

// Tells the person why the dropped file was not opened: "Cannot open NAME: reason." The name
// goes in as a parameter text, so that a '^' in it stays as it is.
void alertNotOpened(const std::string& path, const std::string& why) {
    const std::string name = shownFileName(path);
    AlertParamText(1000, 0, reinterpret_cast<intptr_t>(name.c_str()), reinterpret_cast<intptr_t>(why.c_str()), 0);
    ShowMessageBox(512, 0, "Cannot open ^0: ^1.", 0);
}
}  // namespace

bool openDroppedDocument(const std::string& path) {
    // Already open: its project comes to the front, as the open command brings it.
    if (ProjectObject* open = openProjectOfPath(path)) return showProjectInFront(open) != 0;
    std::string why;
    if (ProjectObject* project = openProjectFile(path, &why)) return showProjectInFront(project) != 0;
    alertNotOpened(path, why);
    return false;
}

std::unique_ptr<DropTarget> makeLayoutDropTarget(std::function<LayoutContentControl*()> content, HWND window) {
    return std::make_unique<LayoutDropTarget>(std::move(content), window);
}

int32_t acceptDrag(HWND window, uint32_t moduleId) {
    ApiCall call;
    if (!window) return call.fail(kApiNoObject);
    if (!moduleId) return call.fail(kApiOutOfRange);
    auto it = claimableTargets().find(window);
    if (it == claimableTargets().end()) return call.fail(kApiNoObject);
    if (int32_t refused = it->second->claim(moduleId)) return call.fail(refused);
    return 0;
}

void registerDropTarget(HWND window) {
    // What is dragged goes to the pane under the mouse; elsewhere (tabs, a separator) to
    // the pane with the focus.
    auto target = makeLayoutDropTarget([window]() -> LayoutContentControl* {
        ProjectWindowObject* object = windowObjectOf(window);
        if (!object) return nullptr;
        ProjectPane* root = object->layoutWindow().rootPane();
        const SysPoint mouse = MouseInWindow(window);
        IntPoint at;
        at.h = static_cast<int16_t>(std::clamp<int32_t>(mouse.x, INT16_MIN, INT16_MAX));
        at.v = static_cast<int16_t>(std::clamp<int32_t>(mouse.y, INT16_MIN, INT16_MAX));
        ProjectPane* pane = paneAtPoint(root, at);
        if (!pane) pane = layoutWindowObject(root);
        if (pane) return pane->contentControlOf();
        return contentControlOf(object->rootControl());
    }, window);
    if (RegisterDragDrop(window, target.get()) == S_OK) targets()[window] = std::move(target);
}

void revokeDropTarget(HWND window) {
    auto it = targets().find(window);
    if (it == targets().end()) return;
    RevokeDragDrop(window);
    targets().erase(it);
}

// ---- Drags out ----

HRESULT OleDropSource::QueryInterface(OleInterface iid, void** out) {
    return answerInterface(this, iid == OleInterface::unknown || iid == OleInterface::dropSource, out);
}

uint32_t OleDropSource::Release() {
    const uint32_t left = --refCount;
    if (left == 0) delete this;
    return left;
}

HRESULT OleDropSource::QueryContinueDrag(bool escapePressed, uint32_t keys) {
    if (escapePressed) return DRAGDROP_S_CANCEL;
    if (!(keys & MK_LBUTTON)) return DRAGDROP_S_DROP;
    return S_OK;
}

HRESULT OleDropSource::GiveFeedback(uint32_t) {
    SysPoint at{};
    GetCursorPos(&at);
    // Over the window the drag came from the program's own cursor stays.
    if (isAncestorWindow(sourceWindow, WindowFromPoint(at))) return DRAGDROP_S_CANCEL;
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

bool isAncestorWindow(HWND ancestor, HWND window) {
    if (!ancestor) return false;
    for (HWND w = window; w; w = GetParent(w))
        if (w == ancestor) return true;
    return false;
}

bool dragItemOut(PictureBoxItem& box, HWND sourceWindow) {
    auto content = [](uint16_t format, uint32_t tymed) {
        FormatEtc f;
        f.format = format;
        f.tymed = tymed;
        return f;
    };
    OleDataObject data;
    uint16_t format = 0;
    StorageMedium picture, bitmap;
    picture.tymed = TYMED_MFPICT;
    bitmap.tymed = TYMED_HGLOBAL;
    picture.global = renderClipboardMetafile(&box, &format, &bitmap.global);
    if (!picture.global) {
        ReleaseStgMedium(&bitmap);
        return false;
    }
    FormatEtc pict = content(kClipMetafilePicture, TYMED_MFPICT);
    if (data.SetData(&pict, &picture, true) != S_OK) ReleaseStgMedium(&picture);
    FormatEtc dib = content(kClipDib, TYMED_HGLOBAL);
    if (bitmap.global && data.SetData(&dib, &bitmap, true) != S_OK) ReleaseStgMedium(&bitmap);
    // The object goes as its stored storage, copied into a temporary one: no server runs
    // to save it anew.
    OleObjectRecord* record = oleRecordOf(&box);
    if (record && record->storedData) {
        OleStorage* stored = OleStorage::open(*record->storedData, size_t(HandleSize(record->storedData)));
        if (OleStorage* temporary = stored ? OleStorage::create() : nullptr) {
            stored->CopyTo(temporary);
            StorageMedium medium;
            medium.tymed = TYMED_ISTORAGE;
            medium.storage = temporary;
            FormatEtc embed = content(embedSourceFormat(), TYMED_ISTORAGE);
            if (data.SetData(&embed, &medium, true) != S_OK) ReleaseStgMedium(&medium);
        }
        if (stored) stored->Release();
    }
    uint32_t effect = kDropEffectNone;
    auto* source = new OleDropSource(sourceWindow);
    source->AddRef();
    // The last release deletes it, also when a drop target's handling throws.
    const struct Held {
        OleDropSource* source;
        ~Held() { source->Release(); }
    } held{source};
    const HRESULT result =
        DoDragDrop(&data, source, kDropEffectCopy | kDropEffectMove | kDropEffectLink, &effect);
    data.SetData(nullptr, nullptr, true);
    return result != DRAGDROP_S_CANCEL && (effect & (kDropEffectCopy | kDropEffectMove | kDropEffectLink)) != 0;
}

bool startItemDrag(PictureBoxItem& box) { return dragItemOut(box, frameWindow); }

bool pointLeavesFrameWindow(HWND window, SysPoint point) {
    if (!frameWindow || !window) return false;
    ClientToScreen(window, &point);
    SysRect frame;
    GetWindowRect(frameWindow, &frame);
    return point.x < frame.left || point.x >= frame.right || point.y < frame.top || point.y >= frame.bottom;
}
