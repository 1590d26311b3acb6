// The resource chain: open resource files held in memory, their resource handles, and
// string lists read from 'STR#' resources.
#include "toolbox/resources.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "toolbox/resource_locations.h"

// Holds -1 again after ResourceCloseFile closes that file. ResourceContextGet copies the value
// into each context it makes.
int16_t appResourceFile = -1;

namespace {

// One resource of an open file. The contents can live in two places, data and the handle's block;
// contentsOf decides which of them counts. A handle can be set while loaded is false: it was given
// out empty because loading was off.
struct Resource {
    FourCharCode type = 0;
    int16_t id = 0;
    uint8_t attrs = 0;
    std::string name;
    // Falls behind the handle while the caller edits it; commit and writeFile bring it up to date.
    std::vector<uint8_t> data;  // the contents as last read or committed
    Handle handle;              // the handle given out, or null
    bool loaded = false;        // the handle holds the contents
    bool changed = false;       // marked changed and not yet written
};

using ResourceKey = std::pair<FourCharCode, int16_t>;

// The map must keep its nodes in place, because the table of given handles points straight at the
// Resource objects. Moving a std::map keeps its nodes, so a ResourceFile may move within the
// chain's vector.
struct ResourceFile {
    int16_t ref = 0;
    bool writable = false;
    bool dirty = false;  // the map changed (adds, removes, attributes)
    std::map<ResourceKey, Resource> resources;
};

// The file is kept by reference number and not by pointer, since opening or closing a file moves
// the elements of Chain::files. The resource pointer holds until its map entry is erased, so
// takeBack has to run before that.
struct GivenHandle {
    int16_t file;
    Resource* resource;
};

struct Chain {
    std::vector<ResourceFile> files;  // the base first, the most recently opened last
    std::unordered_map<uint32_t, GivenHandle> given;  // by handle: the resources given out
    int16_t current = -1;
    bool load = true;
    OSErr lastError = noErr;
};

Chain& chain() {
    static Chain c;
    return c;
}

// Answers the code it stores, so that a function can record and return an error in one statement.
OSErr setError(OSErr e) {
    chain().lastError = e;
    return e;
}

// The pointer is good only until a file is added to or erased from the chain. Reference 0 answers
// the base, so callers that keep or compare a reference take f->ref from the result.
ResourceFile* fileOf(int16_t ref) {
    Chain& c = chain();
    if (ref == 0) return c.files.empty() ? nullptr : &c.files.front();
    for (ResourceFile& f : c.files)
        if (f.ref == ref) return &f;
    return nullptr;
}

// Unlike fileOf, this does not turn 0 into the base; it needs the file's real reference.
int indexOfFile(int16_t ref) {
    Chain& c = chain();
    for (size_t i = 0; i < c.files.size(); ++i)
        if (c.files[i].ref == ref) return static_cast<int>(i);
    return -1;
}

// Overwrites an entry left under the same number by a handle that was disposed of directly.
void giveOut(ResourceFile& f, Resource& r, Handle h) {
    r.handle = h;
    chain().given[h.ref()] = {f.ref, &r};
}

// Whether the table of given handles has h as the handle of r.
bool givenAs(Handle h, const Resource& r) {
    auto it = chain().given.find(h.ref());
    return it != chain().given.end() && it->second.resource == &r;
}

// The resource no longer has a handle given out.
void takeBack(Resource& r) {
    // The entry is erased only when it still belongs to r; under a reused number it may be another
    // resource's. The handle itself is not disposed of, and the changed mark stays.
    if (givenAs(r.handle, r)) chain().given.erase(r.handle.ref());
    r.handle = nullptr;
    r.loaded = false;
}

// A handle that the caller disposed of directly no longer counts as given out. Its table
// entry may since have been handed out again under the same number (the generation count
// wraps), so a valid number alone does not make the handle still the resource's.
bool handleLive(Resource& r) {
    // Asking has a side effect: a dead handle is forgotten here, which also clears loaded, so the
    // resource falls back to the contents in data.
    if (r.handle && !(HandleIsValid(r.handle) && (HandleGetState(r.handle) & kHandleResource) &&
                      givenAs(r.handle, r)))
        takeBack(r);
    return static_cast<bool>(r.handle);
}

struct Located {
    ResourceFile* file = nullptr;
    Resource* resource = nullptr;
    explicit operator bool() const { return resource != nullptr; }
};

// Accepts a handle only when it is valid, carries the resource bit, is in the table, and is still
// the one its resource holds. The last test compares whole handles, not just the number used as
// the key.
Located locate(Handle h) {
    if (!h || !HandleIsValid(h) || !(HandleGetState(h) & kHandleResource)) return {};
    auto it = chain().given.find(h.ref());
    if (it == chain().given.end()) return {};
    ResourceFile* f = fileOf(it->second.file);
    if (!f || it->second.resource->handle != h) return {};
    return {f, it->second.resource};
}

// The current file, or null with resFNotFound.
ResourceFile* currentFile() {
    ResourceFile* f = fileOf(chain().current);
    if (!f) setError(resFNotFound);
    return f;
}

Resource* find(ResourceFile& f, FourCharCode type, int16_t id) {
    auto it = f.resources.find({type, id});
    return it == f.resources.end() ? nullptr : &it->second;
}

// Changes the one bit and keeps the other state bits of the handle.
void markAsResource(Handle h, bool on) {
    uint8_t state = HandleGetState(h);
    HandleSetState(h, on ? state | kHandleResource : state & ~kHandleResource);
}

std::vector<uint8_t> handleBytes(Handle h) {
    int32_t size = HandleSize(h);
    const uint8_t* p = *h;
    return std::vector<uint8_t>(p, p + size);
}

// The contents that the file is to hold for a resource.
std::vector<uint8_t> contentsOf(Resource& r) {
    // An edited handle wins over data only if it was filled: one given out with loading off is
    // empty, and its zero bytes must not replace the real contents. handleLive comes before the
    // test of loaded because it may clear that flag.
    if (r.changed && handleLive(r) && r.loaded) return handleBytes(r.handle);
    return r.data;
}

// Moves a changed handle's contents into the file's copy, before the handle goes.
void commit(Resource& r) {
    // The changed mark is left set, so the file still counts as changed and the next writeFile
    // takes the bytes from data.
    if (r.changed && handleLive(r) && r.loaded) r.data = handleBytes(r.handle);
}

bool hasChanges(ResourceFile& f) {
    // Both marks are needed: a removed resource leaves no entry to carry a changed mark, and new
    // attributes set only dirty.
    if (f.dirty) return true;
    for (const auto& [key, r] : f.resources)
        if (r.changed) return true;
    return false;
}

OSErr writeFile(ResourceFile& f) {
    // Tested before the access, so closing or updating an unchanged read-only file succeeds.
    if (!hasChanges(f)) return noErr;
    if (!f.writable) return resAttrErr;
    std::vector<ResourceImageEntry> entries;
    entries.reserve(f.resources.size());
    // Every resource goes into the image, changed or not, since the file is replaced as a whole.
    for (auto& [key, r] : f.resources)
        entries.push_back({r.type, r.id, r.attrs, r.name, contentsOf(r)});
    std::vector<uint8_t> image;
    OSErr err = ResourceImageBuild(entries, &image);
    if (err) return err;
    err = FileReplaceContents(f.ref, image.data(), static_cast<int32_t>(image.size()));
    if (err) return err;
    // The marks are cleared only once the file has been replaced, so after a failure the changes
    // stay pending. The entries were pushed in map order and the map has not changed since, so
    // index i meets the same resource again.
    size_t i = 0;
    for (auto& [key, r] : f.resources) {
        r.data = std::move(entries[i++].data);
        r.changed = false;
    }
    f.dirty = false;
    return noErr;
}

bool fillHandle(Handle h, const std::vector<uint8_t>& data) {
    if (HandleResize(h, static_cast<int32_t>(data.size())) != noErr) return false;
    // The handle is dereferenced after the resize, and an empty vector is skipped because its
    // data() may be null.
    if (!data.empty()) memcpy(*h, data.data(), data.size());
    return true;
}

// The resource's handle, made (and filled when loading is on) when it has none.
Handle handleFor(ResourceFile& f, Resource& r) {
    // Gives the same handle for as long as it lives. Example: a get with loading off gives an
    // empty handle; after ResourceSetLoad(1) the next get of that resource fills and returns that
    // same handle.
    Chain& c = chain();
    if (handleLive(r)) {
        if (c.load && !r.loaded) {
            if (!fillHandle(r.handle, r.data)) {
                setError(memFullErr);
                return nullptr;
            }
            r.loaded = true;
        }
        setError(noErr);
        return r.handle;
    }
    Handle h = HandleNew(c.load ? static_cast<int32_t>(r.data.size()) : 0);
    if (!h) {
        setError(memFullErr);
        return nullptr;
    }
    if (c.load && !r.data.empty()) memcpy(*h, r.data.data(), r.data.size());
    // The bit and the table entry go together: handleLive and locate reject a handle that lacks
    // either.
    markAsResource(h, true);
    giveOut(f, r, h);
    r.loaded = c.load;
    setError(noErr);
    return h;
}

// The resource of a handle, or none with resNotFound.
Located locateOrFail(Handle h) {
    // Leaves the last error alone on success; the calling function sets the final code.
    Located at = locate(h);
    if (!at) setError(resNotFound);
    return at;
}

// The resource of a handle for a change to it: resNotFound when the handle is none, and
// resAttrErr when its file is read-only.
Located locateForChange(Handle h) {
    Located at = locateOrFail(h);
    if (!at) return {};
    if (!at.file->writable) {
        setError(resAttrErr);
        return {};
    }
    return at;
}

int16_t openFile(const FileSpec& fileSpec, int8_t permission, bool asBase) {
    Chain& c = chain();
    // A file already in the chain becomes current and keeps the access and the place it was opened
    // with; permission and asBase are ignored for it.
    for (ResourceFile& f : c.files) {
        if (FileRefIsSpec(f.ref, fileSpec)) {
            c.current = f.ref;
            setError(noErr);
            return f.ref;
        }
    }
    // The map is read whatever the caller means to do.
    if (permission == kFilePermissionWrite) permission = kFilePermissionReadWrite;
    int16_t ref = 0;
    int8_t granted = 0;
    OSErr err = FileOpenSpec(fileSpec, permission, &ref, &granted);
    if (err) {
        setError(err);
        return -1;
    }
    int32_t length = 0;
    std::vector<uint8_t> bytes;
    std::vector<ResourceImageEntry> entries;
    err = FileGetLength(ref, &length);
    if (!err) {
        // The header is checked before the file is read whole: a file that is no resource
        // file, however large, costs 32 bytes.
        uint8_t header[kResourceImageHeaderSize];
        int32_t count = static_cast<int32_t>(sizeof header);
        // A 20-byte file fails here without a read, since the header needs 32. An end of file met
        // while reading also counts as a damaged map.
        err = length < count ? OSErr(mapReadErr) : FileSetPosition(ref, kFromStart, 0);
        if (!err) err = FileRead(ref, &count, header);
        if (err == eofErr) err = mapReadErr;
        if (!err) err = ResourceImageCheckHeader(header, static_cast<uint64_t>(length));
    }
    if (!err) {
        try {
            bytes.resize(length);
        } catch (const std::bad_alloc&) {
            err = memFullErr;
        }
    }
    if (!err) {
        int32_t count = length;
        // The header check left the position 32 bytes in, so the full read has to go back to the
        // start.
        err = FileSetPosition(ref, kFromStart, 0);
        if (!err) err = FileRead(ref, &count, bytes.data());
        if (err == eofErr) err = mapReadErr;  // shorter than it said a moment ago
    }
    if (!err) err = ResourceImageParse(bytes.data(), bytes.size(), &entries);
    // Every failure since the file was opened ends here, so the reference is closed in one place
    // and the chain is untouched.
    if (err) {
        FileClose(ref);
        setError(err);
        return -1;
    }
    // No exception leaves the toolbox: a map there is no memory for is memFullErr.
    try {
        ResourceFile f;
        f.ref = ref;
        // Uses the access that was granted, not the one asked for. locateForChange, ResourceAdd
        // and writeFile rely on this flag.
        f.writable = !PermissionIsReadOnly(granted);
        for (ResourceImageEntry& e : entries) {
            Resource r;
            r.type = e.type;
            r.id = e.id;
            // A stored changed bit is dropped, since the changed field keeps that state while the
            // file is open.
            r.attrs = e.attrs & ~kResourceChanged;
            r.name = std::move(e.name);
            r.data = std::move(e.data);
            // emplace keeps the first entry for a key, so a repeated type and id would not replace
            // it.
            f.resources.emplace(ResourceKey{r.type, r.id}, std::move(r));
        }
        // The first place makes the file the one that reference 0 names and the last one that
        // ResourceGet searches.
        if (asBase)
            c.files.insert(c.files.begin(), std::move(f));
        else
            c.files.push_back(std::move(f));
    } catch (const std::bad_alloc&) {
        FileClose(ref);
        setError(memFullErr);
        return -1;
    }
    // Set only after success, so a failed open leaves the former current file. The reference stays
    // open until ResourceCloseFile, because writeFile replaces the contents through it.
    c.current = ref;
    setError(noErr);
    return ref;
}

// The strings of a list resource: a count, then length-prefixed strings. False when the
// list or the string is missing or the list is cut short.
bool indexedString(int16_t listId, int16_t index, std::string* out) {
    // Cleared first, so each false return leaves an empty text. The last error is put back after
    // the lookup, so reading a string does not disturb the code a caller is about to check.
    out->clear();
    OSErr saved = chain().lastError;
    Handle h = ResourceGet(kStringListType, listId);
    chain().lastError = saved;
    if (!h || index < 1) return false;
    const uint8_t* p = *h;
    size_t size = static_cast<size_t>(HandleSize(h));
    if (size < 2) return false;
    // Low byte first: bytes 2 and 0 give a count of 2.
    size_t count = p[0] | p[1] << 8;
    if (static_cast<size_t>(index) > count) return false;
    size_t at = 2;
    // Walks from length byte to length byte. In the list 2 0 2 H i 3 B y e, string 2 starts at 2 +
    // 1 + 2 = 5, and its length 3 just fits, as 9 - 5 - 1 = 3. The test of at against size keeps
    // that subtraction from wrapping below zero.
    for (int16_t i = 1;; ++i) {
        if (at >= size) return false;
        size_t length = p[at];
        if (length > size - at - 1) return false;
        if (i == index) {
            out->assign(reinterpret_cast<const char*>(p + at + 1), length);
            return true;
        }
        at += 1 + length;
    }
}

}  // namespace

// Also resets the last error, so a code from an earlier call must be read before this one.
int16_t ResourceCurrentFile() {
    setError(noErr);
    return chain().current;
}

void ResourceUseFile(int16_t ref) {
    ResourceFile* f = fileOf(ref);
    if (!f) {
        setError(resFNotFound);
        return;
    }
    // Stores the real reference even when 0 was passed; ResourceGet looks the current file up with
    // indexOfFile, which does not know 0 as the base.
    chain().current = f->ref;
    setError(noErr);
}

Handle ResourceGet1(FourCharCode type, int16_t id) {
    ResourceFile* f = currentFile();
    if (!f) return nullptr;
    Resource* r = find(*f, type, id);
    if (!r) {
        setError(resNotFound);
        return nullptr;
    }
    return handleFor(*f, *r);
}

Handle ResourceGet(FourCharCode type, int16_t id) {
    Chain& c = chain();
    int start = indexOfFile(c.current);
    if (start < 0) {
        setError(resFNotFound);
        return nullptr;
    }
    // With three files open and the second current, indexes 1 and 0 are searched and 2 is not. The
    // first file that has the resource settles the answer, even when handleFor then fails for lack
    // of memory.
    for (int i = start; i >= 0; --i)
        if (Resource* r = find(c.files[i], type, id)) return handleFor(c.files[i], *r);
    setError(resNotFound);
    return nullptr;
}

void ResourceSetLoad(uint8_t load) {
    chain().load = load != 0;
    setError(noErr);
}

void ResourceLoad(Handle resource) {
    Located at = locateOrFail(resource);
    if (!at) return;
    // Fills the handle whatever ResourceSetLoad says. One already filled is left alone, so edits
    // in it are not overwritten.
    if (!at.resource->loaded) {
        if (!fillHandle(resource, at.resource->data)) {
            setError(memFullErr);
            return;
        }
        at.resource->loaded = true;
    }
    setError(noErr);
}

int16_t ResourceCount(FourCharCode type) {
    ResourceFile* f = currentFile();
    if (!f) return 0;
    int count = 0;
    // Keys sort by type and then by signed id, so INT16_MIN finds the first resource of the type
    // and the loop ends at the next type.
    for (auto it = f->resources.lower_bound({type, INT16_MIN});
         it != f->resources.end() && it->first.first == type; ++it)
        ++count;
    setError(noErr);
    // A type can have up to 65536 ids, more than the result can hold, so the count stops at 32767.
    return static_cast<int16_t>(std::min(count, INT16_MAX));
}

Handle ResourceGetIndexed(FourCharCode type, int16_t index) {
    ResourceFile* f = currentFile();
    if (!f) return nullptr;
    int n = 0;
    // Ids are signed, so among -5, 3 and 128 index 1 is -5. An index below 1 or past the end gives
    // resNotFound.
    if (index >= 1)
        for (auto it = f->resources.lower_bound({type, INT16_MIN});
             it != f->resources.end() && it->first.first == type; ++it)
            if (++n == index) return handleFor(*f, it->second);
    setError(resNotFound);
    return nullptr;
}

// The out arguments are left untouched when the handle is no resource. A name over 255 bytes is
// cut to leave room for the zero.
void ResourceGetInfo(Handle resource, int16_t* idOut, FourCharCode* typeOut, char* name256) {
    Located at = locateOrFail(resource);
    if (!at) return;
    if (idOut) *idOut = at.resource->id;
    if (typeOut) *typeOut = at.resource->type;
    if (name256) {
        size_t n = std::min<size_t>(at.resource->name.size(), 255);
        memcpy(name256, at.resource->name.data(), n);
        name256[n] = 0;
    }
    setError(noErr);
}

int16_t ResourceUniqueId(FourCharCode type) {
    ResourceFile* f = currentFile();
    if (!f) return 0;
    // The counter is an int so that it can pass 32767 and end the loop. The id is not reserved: a
    // second call before ResourceAdd answers the same one.
    for (int id = 128; id <= INT16_MAX; ++id) {
        if (!find(*f, type, static_cast<int16_t>(id))) {
            setError(noErr);
            return static_cast<int16_t>(id);
        }
    }
    setError(addResFailed);
    return 0;
}

void ResourceAdd(Handle h, FourCharCode type, int16_t id, const char* name) {
    ResourceFile* f = currentFile();
    if (!f) return;
    if (!h || !HandleIsValid(h) || (name && strlen(name) > 255)) {
        setError(paramErr);
        return;
    }
    if (!f->writable) {
        setError(resAttrErr);
        return;
    }
    // A second resource of the same type and id would hide the first for good.
    if ((HandleGetState(h) & kHandleResource) || find(*f, type, id)) {
        setError(addResFailed);
        return;
    }
    Resource& r = f->resources[{type, id}];
    r.type = type;
    r.id = id;
    r.name = name ? name : "";
    // data stays empty until a write or commit; until then the handle is the only copy. contentsOf
    // reads the handle only when loaded and changed are both set.
    r.loaded = true;
    r.changed = true;
    markAsResource(h, true);
    giveOut(*f, r, h);
    f->dirty = true;
    setError(noErr);
}

void ResourceMarkChanged(Handle resource) {
    Located at = locateForChange(resource);
    if (!at) return;
    // Only a mark: the bytes are taken from the handle when the file is written or the handle
    // goes, so edits made after this call count too.
    at.resource->changed = true;
    setError(noErr);
}

void ResourceWrite(Handle resource) {
    Located at = locateOrFail(resource);
    if (!at) return;
    // Writes the whole file, with the changes of its other resources. New attributes alone do not
    // mark the resource changed, so they wait for another write of the file.
    setError(at.resource->changed ? writeFile(*at.file) : OSErr{noErr});
}

void ResourceSaveChanges(Handle resource) {
    ResourceMarkChanged(resource);
    if (ResourceLastError() == noErr) ResourceWrite(resource);
}

// The order matters: commit needs the handle and the loaded flag, which takeBack clears, and the
// block can go only after its bytes are copied. Edits never marked changed are dropped.
void ResourceRelease(Handle resource) {
    Located at = locateOrFail(resource);
    if (!at) return;
    commit(*at.resource);
    takeBack(*at.resource);
    HandleDispose(resource);
    setError(noErr);
}

void ResourceRemove(Handle resource) {
    Located at = locateForChange(resource);
    if (!at) {
        // A read-only file keeps its resAttrErr; only the not-found code is turned into this
        // call's own.
        if (ResourceLastError() == resNotFound) setError(rmvResFailed);
        return;
    }
    Resource& r = *at.resource;
    // Must come before the erase, which destroys r and would leave the table pointing at it. The
    // handle is not disposed of, as it passes to the caller.
    takeBack(r);
    at.file->resources.erase({r.type, r.id});
    at.file->dirty = true;
    markAsResource(resource, false);
    setError(noErr);
}

void ResourceDetach(Handle resource) {
    Located at = locateOrFail(resource);
    if (!at) return;
    // Filled now because ResourceLoad refuses the handle once it is no longer a resource.
    if (!at.resource->loaded) ResourceLoad(resource);
    commit(*at.resource);
    takeBack(*at.resource);
    markAsResource(resource, false);
    setError(noErr);
}

uint8_t ResourceGetAttrs(Handle resource) {
    Located at = locateOrFail(resource);
    if (!at) return 0;
    setError(noErr);
    // The changed bit is added from the field: attributes 0x20 on a changed resource read as 0x22.
    return at.resource->attrs | (at.resource->changed ? kResourceChanged : 0);
}

void ResourceSetAttrs(Handle resource, uint8_t attrs) {
    Located at = locateForChange(resource);
    if (!at) return;
    at.resource->attrs = attrs & ~kResourceChanged;
    // Marks the file and not the resource, so the handle's contents are not taken as changed.
    at.file->dirty = true;
    setError(noErr);
}

int16_t ResourceHomeFile(Handle resource) {
    Located at = locateOrFail(resource);
    if (!at) return -1;
    setError(noErr);
    return at.file->ref;
}

int16_t ResourceOpenFile(int16_t volume, int32_t folder, const char* name, int8_t permission) {
    FileSpec fileSpec;
    OSErr err = FileSpecMake(volume, folder, name ? name : "", &fileSpec);
    if (err) {
        setError(err);
        return -1;
    }
    return ResourceOpenFileSpec(fileSpec, permission);
}

int16_t ResourceOpenFileSpec(const FileSpec& fileSpec, int8_t permission) {
    return openFile(fileSpec, permission, false);
}

void ResourceCreateFile(int16_t volume, int32_t folder, const char* name) {
    FileSpec fileSpec;
    OSErr err = FileSpecMake(volume, folder, name ? name : "", &fileSpec);
    if (err) {
        setError(err);
        return;
    }
    ResourceCreateFileSpec(fileSpec);
}

// The image is built before the file is made, so a failed build leaves nothing on disk. The new
// file is closed again and does not join the chain.
void ResourceCreateFileSpec(const FileSpec& fileSpec) {
    std::vector<uint8_t> image;
    OSErr err = ResourceImageBuild({}, &image);
    if (!err) err = FileCreateSpec(fileSpec, 0, 0);
    if (err) {
        setError(err);
        return;
    }
    int16_t ref = 0;
    err = FileOpenSpec(fileSpec, kFilePermissionWrite, &ref);
    if (!err) {
        int32_t count = static_cast<int32_t>(image.size());
        err = FileWrite(ref, &count, image.data());
        // Closed even after a failed write, whose error is kept over that of the close.
        OSErr closeErr = FileClose(ref);
        if (!err) err = closeErr;
    }
    // Reached only for a file made by this call; when FileCreateSpec fails, for instance because
    // the file exists, the function has already returned.
    if (err) FileDeleteSpec(fileSpec);
    setError(err);
}

void ResourceCloseFile(int16_t ref) {
    Chain& c = chain();
    ResourceFile* f = fileOf(ref);
    if (!f) {
        setError(resFNotFound);
        return;
    }
    // Turns 0 into the real reference, which the comparisons and indexOfFile below need.
    ref = f->ref;
    // Comes before the handles are freed, because changed contents are read from them. A failed
    // write does not stop the close; its code is reported first.
    OSErr err = writeFile(*f);
    for (auto& [key, r] : f->resources) {
        if (!handleLive(r)) continue;
        // Copied because takeBack sets r.handle to null.
        Handle h = r.handle;
        takeBack(r);
        HandleDispose(h);
    }
    OSErr closeErr = FileClose(ref);
    // f is no longer good after this erase, so the rest works from ref.
    c.files.erase(c.files.begin() + indexOfFile(ref));
    if (c.current == ref) c.current = c.files.empty() ? -1 : c.files.back().ref;
    if (appResourceFile == ref) appResourceFile = -1;
    setError(err ? err : closeErr);
}

void ResourceUpdateFile(int16_t ref) {
    ResourceFile* f = fileOf(ref);
    setError(f ? writeFile(*f) : OSErr{resFNotFound});
}

OSErr ResourceContextGet(int16_t module, int32_t, Handle* contextOut) {
    if (!contextOut) return setError(paramErr);
    *contextOut = nullptr;
    if (module != 0) return setError(paramErr);
    Handle h = HandleNew(4);
    if (!h) return setError(memFullErr);
    // The reference is copied as it is now; a later change of appResourceFile does not reach
    // contexts already made. The handle is a plain one, without the resource bit.
    int16_t words[2] = {module, appResourceFile};
    memcpy(*h, words, sizeof words);
    *contextOut = h;
    return setError(noErr);
}

void ResourceContextRelease(Handle context) {
    if (context && HandleIsValid(context)) HandleDispose(context);
}

int16_t ResourceContextFile(Handle context) {
    // The size is checked so that the copy never reads past a shorter handle.
    if (!context || !HandleIsValid(context) || HandleSize(context) < 4) return -1;
    int16_t words[2];
    memcpy(words, *context, sizeof words);
    return words[1];
}

OSErr ResourceLastError() { return chain().lastError; }

void LoadIndexedCString(char* buffer256, int16_t listId, int16_t index) {
    if (!buffer256) return;
    std::string text;
    // The result can be ignored, since a failed lookup leaves text empty.
    indexedString(listId, index, &text);
    memcpy(buffer256, text.data(), text.size());  // at most 255 by the list's format
    buffer256[text.size()] = 0;
}

String& LoadIndexedString(String& out, int16_t listId, int16_t index) {
    std::string text;
    indexedString(listId, index, &text);
    out = String(std::string_view(text));
    return out;
}

OSErr openApplicationResources() {
    std::string path = findApplicationResourceFile();
    if (path.empty()) return setError(fnfErr);
    FileSpec fileSpec;
    OSErr err = FileSpecFromPath(path.c_str(), &fileSpec);
    if (err) return setError(err);
    // Goes in front of files already open, and becomes the current file as well.
    int16_t ref = openFile(fileSpec, kFilePermissionRead, true);
    if (ref < 0) return ResourceLastError();
    appResourceFile = ref;
    return noErr;
}
