// Storages and streams in memory, media and their release.
#include "toolbox/ole_objects.h"

#include <algorithm>
#include <cstring>

// Backs the OLE layer with reference-counted objects over memory: a stream is a byte vector with a
// position, a storage is a pointer into a shared StorageNode tree. Each object starts with one
// reference, which belongs to the caller, and deletes itself when Release brings the count to 0.
// Child storages hold the root as well as their own node, so the tree outlives the storage it was
// opened from. Bytes come in through open and go out through save, which prefers the original
// bytes while the tree still matches them.
HRESULT answerInterface(OleUnknown* self, bool answers, void** out) {
    if (!out) return E_POINTER;
    *out = answers ? self : nullptr;
    if (!answers) return E_NOINTERFACE;
    self->AddRef();
    return S_OK;
}

namespace {

// Counts one down and deletes the object at 0.
template <class T>
uint32_t releaseCounted(T* self, uint32_t& count) {
    // The count lives inside the object, so the result is kept in a local that can still be
    // returned after the delete.
    const uint32_t left = --count;
    if (left == 0) delete self;
    return left;
}

}  // namespace

void ReleaseStgMedium(StorageMedium* medium) {
    if (!medium) return;
    // The release object stands in for every other field: with one set, neither the block nor the
    // storage or stream is touched here.
    if (medium->releaseObject) {
        medium->releaseObject->Release();
    } else {
        switch (medium->tymed) {
        case TYMED_MFPICT:
            // The metafile handle sits inside the block, so it is read out and disposed before the
            // block. A block under 16 bytes holds no whole MetafilePict and is only disposed
            // itself.
            if (medium->global && HandleSize(medium->global) >= int32_t(sizeof(MetafilePict))) {
                MetafilePict pict;
                std::memcpy(&pict, *medium->global, sizeof pict);
                HandleDispose(pict.metafile);
            }
            HandleDispose(medium->global);
            break;
        case TYMED_HGLOBAL:
        case TYMED_GDI:
            HandleDispose(medium->global);
            break;
        case TYMED_ISTORAGE:
            if (medium->storage) medium->storage->Release();
            break;
        case TYMED_ISTREAM:
            if (medium->stream) medium->stream->Release();
            break;
        default:
            break;
        }
    }
    *medium = StorageMedium{};
}

Handle copyGlobal(Handle block) {
    if (!block) return nullptr;
    Handle copy = block;
    if (HandleDuplicate(&copy) != noErr) return nullptr;
    return copy;
}

Handle copyMetafilePicture(Handle picture) {
    if (!picture || HandleSize(picture) < int32_t(sizeof(MetafilePict))) return nullptr;
    MetafilePict pict;
    std::memcpy(&pict, *picture, sizeof pict);
    Handle copy = HandleNewClear(sizeof(MetafilePict));
    if (!copy) return nullptr;
    const Handle metafile = copyGlobal(pict.metafile);
    // A picture without a metafile is copied with a null one; only a failed duplicate gives up,
    // and then the new block must go too.
    if (pict.metafile && !metafile) {
        HandleDispose(copy);
        return nullptr;
    }
    // Each block gets its own metafile, since ReleaseStgMedium disposes the one it finds in the
    // block.
    pict.metafile = metafile;
    std::memcpy(*copy, &pict, sizeof pict);
    return copy;
}

OleStream* OleStream::create(std::vector<uint8_t> bytes) { return new OleStream(std::move(bytes)); }

HRESULT OleStream::QueryInterface(OleInterface iid, void** out) {
    return answerInterface(this, iid == OleInterface::unknown || iid == OleInterface::stream, out);
}

uint32_t OleStream::Release() { return releaseCounted(this, refCount_); }

HRESULT OleStream::Read(void* out, uint32_t count, uint32_t* read) {
    // Seek takes any position, so one past the end counts as nothing available instead of wrapping
    // below zero. With 10 bytes, position 8 and count 4, n is 2 and the result S_FALSE.
    const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const uint32_t n = uint32_t(std::min<uint64_t>(count, available));
    if (n) std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    if (read) *read = n;
    return n == count ? S_OK : S_FALSE;
}

HRESULT OleStream::Write(const void* in, uint32_t count) {
    // Grows only when the write passes the end; a gap left by Seek is filled with zeros. With 4
    // bytes, position 6 and count 2, the size becomes 8 and bytes 4 and 5 are zero.
    if (position_ + count > bytes_.size()) bytes_.resize(size_t(position_ + count));
    if (count) std::memcpy(bytes_.data() + position_, in, count);
    position_ += count;
    return S_OK;
}

HRESULT OleStream::CopyTo(OleStream* target, uint64_t count) {
    if (!target) return E_POINTER;
    const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    // A count beyond the end is cut to what is left, and the shortened copy still returns S_OK.
    const uint64_t n = std::min(count, available);
    if (n > UINT32_MAX) return E_FAIL;
    const uint8_t* from = bytes_.data() + position_;
    position_ += n;
    return target->Write(from, uint32_t(n));
}

OleStorage* OleStorage::create() {
    auto root = std::make_shared<StorageNode>();
    root->isStorage = true;
    root->name = u"Root Entry";
    // Taken before the call, because moving root into the constructor's argument empties it.
    StorageNode* node = root.get();
    return new OleStorage(std::move(root), node);
}

OleStorage* OleStorage::open(const uint8_t* data, size_t size, HRESULT* result) {
    auto root = std::make_shared<StorageNode>();
    if (!readCompoundFile(data, size, *root)) {
        if (result) *result = STG_E_INVALIDHEADER;
        return nullptr;
    }
    if (result) *result = S_OK;
    StorageNode* node = root.get();
    auto* storage = new OleStorage(std::move(root), node);
    // A private copy, so the caller's buffer need not outlive this call; save compares against it.
    storage->readFrom_ = std::make_shared<const std::vector<uint8_t>>(data, data + size);
    return storage;
}

HRESULT OleStorage::QueryInterface(OleInterface iid, void** out) {
    return answerInterface(this, iid == OleInterface::unknown || iid == OleInterface::storage, out);
}

uint32_t OleStorage::Release() { return releaseCounted(this, refCount_); }

HRESULT OleStorage::CreateStorage(const std::u16string& name, OleStorage** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A compound file's directory entry has room for 32 UTF-16 units, the terminating null
    // included.
    if (name.empty() || name.size() > 31) return E_FAIL;
    node_->removeChild(name);
    StorageNode& child = node_->makeChild(name, true);
    *out = new OleStorage(root_, &child);
    return S_OK;
}

HRESULT OleStorage::OpenStorage(const std::u16string& name, OleStorage** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    StorageNode* child = node_->child(name);
    // A stream of that name counts as not found too.
    if (!child || !child->isStorage) return STG_E_FILENOTFOUND;
    *out = new OleStorage(root_, child);
    return S_OK;
}

HRESULT OleStorage::DestroyElement(const std::u16string& name) {
    return node_->removeChild(name) ? S_OK : STG_E_FILENOTFOUND;
}

HRESULT OleStorage::CopyTo(OleStorage* target) const {
    if (!target) return E_POINTER;
    // Two OleStorage objects can share one node, so nodes are compared, not the objects.
    if (target->node_ == node_) return S_OK;
    // A whole copy into an empty storage keeps the bytes this one was read from.
    if (target->node_->children.empty()) target->readFrom_ = readFrom_;
    const std::list<StorageNode> copies = node_->children;  // the target may lie inside this storage
    for (const StorageNode& c : copies) {
        target->node_->removeChild(c.name);
        target->node_->children.push_back(c);
    }
    std::memcpy(target->node_->classId, node_->classId, 16);
    return S_OK;
}

bool OleStorage::save(std::vector<uint8_t>& out) const {
    // Works on a copy, so a child storage can be written as a root without renaming its live node.
    StorageNode root = *node_;
    root.name = u"Root Entry";
    if (readFrom_) {
        StorageNode read;
        if (readCompoundFile(readFrom_->data(), readFrom_->size(), read)) {
            // The names are made alike first, so that only the contents decide the comparison.
            read.name = root.name;
            if (read == root) {
                out = *readFrom_;
                return true;
            }
        }
    }
    // Reached when there are no original bytes, as for a storage made by create or opened as a
    // child, or when the tree has changed since.
    return writeCompoundFile(root, out);
}
