// The program's own OLE layer: counted interfaces, result codes, format descriptions and
// storage media, and storages and streams kept in memory (StorageNode trees) that read
// from and write to compound-file bytes. No class registry, no server is ever run: an
// object is its stored bytes and cached picture. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "toolbox/compound_file.h"
#include "toolbox/memory.h"

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0, S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = int32_t(0x80004001), E_NOINTERFACE = int32_t(0x80004002), E_POINTER = int32_t(0x80004003),
                  E_FAIL = int32_t(0x80004005), E_OUTOFMEMORY = int32_t(0x8007000E);
constexpr HRESULT DV_E_FORMATETC = int32_t(0x80040064), DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT OLE_E_NOTRUNNING = int32_t(0x80040005), REGDB_E_CLASSNOTREG = int32_t(0x80040154);
constexpr HRESULT STG_E_FILENOTFOUND = int32_t(0x80030002), STG_E_INVALIDHEADER = int32_t(0x800300FB);

// Interfaces are asked for by these numbers in place of interface ids.
enum class OleInterface : uint32_t {
    unknown, dataObject, enumFormats, storage, stream, oleObject, clientSite, adviseSink, persistStorage, oleLink, dropSource,
};

// An OLE interface: a 32-bit count; what Release does at 0 is the class's own.
class OleUnknown {
public:
    virtual ~OleUnknown() = default;
    virtual HRESULT QueryInterface(OleInterface iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;
};

// The QueryInterface answer of an object that answers for itself: the object with one
// more reference when answers is true, else E_NOINTERFACE and null.
HRESULT answerInterface(OleUnknown* self, bool answers, void** out);

enum : uint32_t {
    TYMED_NULL = 0, TYMED_HGLOBAL = 1, TYMED_FILE = 2, TYMED_ISTREAM = 4, TYMED_ISTORAGE = 8, TYMED_GDI = 16,
    TYMED_MFPICT = 32,
};
enum : uint32_t { DVASPECT_CONTENT = 1, DVASPECT_ICON = 4 };
enum : uint32_t { DATADIR_GET = 1, DATADIR_SET = 2 };

class OleStorage;
class OleStream;

// A format description: clipboard format, target device (unused, kept as given),
// aspect, index and the medium kinds accepted.
struct FormatEtc {
    uint16_t format = 0;
    const void* targetDevice = nullptr;
    uint32_t aspect = DVASPECT_CONTENT;
    int32_t index = -1;
    uint32_t tymed = TYMED_NULL;
};

// A storage medium: its kind and the memory block, storage or stream it holds, with the
// object (if any) that releases it in its owner's place.
struct StorageMedium {
    uint32_t tymed = TYMED_NULL;
    Handle global = nullptr;  // TYMED_HGLOBAL, TYMED_MFPICT (a MetafilePict block), TYMED_GDI
    OleStorage* storage = nullptr;
    OleStream* stream = nullptr;
    OleUnknown* releaseObject = nullptr;
};
// Frees a medium's block (and a metafile picture's metafile) or releases its storage or
// stream; the release object, when there is one, is released in place of freeing. The
// medium is cleared.
void ReleaseStgMedium(StorageMedium* medium);

// A metafile picture, the block of TYMED_MFPICT: mapping mode, extents in 0.01 mm, and
// the metafile's bytes as a Handle of their own.
#pragma pack(push, 1)
struct MetafilePict {
    int32_t mappingMode;
    int32_t xExtent, yExtent;
    Handle metafile;
};
#pragma pack(pop)
static_assert(sizeof(MetafilePict) == 16);
// A new metafile picture block (a copy of the metafile); null when a block cannot be made.
Handle copyMetafilePicture(Handle picture);
// A copy of a memory block that the receiver frees; null on failure.
Handle copyGlobal(Handle block);

// A stream in memory with a position; owned by its references.
class OleStream : public OleUnknown {
public:
    static OleStream* create(std::vector<uint8_t> bytes = {});
    HRESULT QueryInterface(OleInterface iid, void** out) override;
    uint32_t AddRef() override { return ++refCount_; }
    uint32_t Release() override;
    uint64_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    HRESULT Read(void* out, uint32_t count, uint32_t* read);
    HRESULT Write(const void* in, uint32_t count);
    void Seek(uint64_t position) { position_ = position; }
    // Copies count bytes from the position into target at its position.
    HRESULT CopyTo(OleStream* target, uint64_t count);

private:
    explicit OleStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    uint32_t refCount_ = 1;
    std::vector<uint8_t> bytes_;
    uint64_t position_ = 0;
};

// A storage in memory: a StorageNode tree (shared with the storage it is a child of);
// owned by its references.
class OleStorage : public OleUnknown {
public:
    // A new empty root storage.
    static OleStorage* create();
    // A root storage read from compound-file bytes; null (and STG_E_INVALIDHEADER in
    // result when given) for bytes that are not one.
    static OleStorage* open(const uint8_t* data, size_t size, HRESULT* result = nullptr);
    HRESULT QueryInterface(OleInterface iid, void** out) override;
    uint32_t AddRef() override { return ++refCount_; }
    uint32_t Release() override;

    StorageNode& node() { return *node_; }
    const std::u16string& name() const { return node_->name; }
    // A child storage, made anew (mode create: one of the name goes first).
    HRESULT CreateStorage(const std::u16string& name, OleStorage** out);
    HRESULT OpenStorage(const std::u16string& name, OleStorage** out);
    HRESULT DestroyElement(const std::u16string& name);
    // Copies every element into target, replacing elements of the same names there.
    HRESULT CopyTo(OleStorage* target) const;
    // The compound-file bytes of this storage as a root; false when it cannot be written.
    // A storage that holds what the bytes it was read from (or copied whole from) hold
    // gives those bytes unchanged.
    bool save(std::vector<uint8_t>& out) const;

private:
    OleStorage(std::shared_ptr<StorageNode> root, StorageNode* node) : root_(std::move(root)), node_(node) {}
    uint32_t refCount_ = 1;
    std::shared_ptr<StorageNode> root_;  // keeps the tree alive while a child is held
    StorageNode* node_;
    std::shared_ptr<const std::vector<uint8_t>> readFrom_;  // the bytes it was read from
};
