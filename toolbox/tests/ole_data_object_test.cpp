// The data object's slots (replacing, refusing a fourth format, independent copies, the
// match rules of GetData and QueryGetData, storages copied whole) and its enumerator.
#include <gtest/gtest.h>

#include <cstring>

#include "toolbox/ole_data_object.h"

namespace {

// A release object that counts its releases.
class CountingRelease : public OleUnknown {
public:
    // Passing false makes answerInterface refuse, as the owner test at the end shows, so this
    // object offers no interfaces and only counts.
    HRESULT QueryInterface(OleInterface, void** out) override { return answerInterface(this, false, out); }
    uint32_t AddRef() override { return ++count; }
    // Nothing is deleted when the count reaches 0: the object sits on a test's stack, and its
    // counters are read after the release.
    uint32_t Release() override {
        ++releases;
        return --count;
    }
    uint32_t count = 1, releases = 0;
};

// Only the clipboard format and the medium kind are set; the aspect and index keep the defaults of
// FormatEtc, which the match test later changes one at a time.
FormatEtc formatOf(uint16_t format, uint32_t tymed) {
    FormatEtc f;
    f.format = format;
    f.tymed = tymed;
    return f;
}

// Makes a medium of one byte, so a test can tell by its value which medium it got back. The
// release object is stored without AddRef: its starting count of 1 is the reference the medium
// carries.
StorageMedium globalMedium(uint8_t value, OleUnknown* release = nullptr) {
    StorageMedium m;
    m.tymed = TYMED_HGLOBAL;
    m.global = HandleNew(1);
    **m.global = value;
    m.releaseObject = release;
    return m;
}

// Builds two nested handles: the outer block holds a MetafilePict, whose metafile field is a
// handle of its own. A copy of the outer block alone would share the inner handle, which the
// independence checks below would catch.
StorageMedium metafileMedium() {
    StorageMedium m;
    m.tymed = TYMED_MFPICT;
    m.global = HandleNewClear(sizeof(MetafilePict));
    MetafilePict pict{8, 2540, 1270, HandleNew(4)};
    // The leading 3 is the byte read back at the end of the match test to show that the stored
    // metafile survived.
    std::memcpy(*pict.metafile, "\x03\x00\x00\x00", 4);
    std::memcpy(*m.global, &pict, sizeof pict);
    return m;
}

}  // namespace

TEST(OleDataObject, SlotsAreReplacedByFormatAndAFourthFormatIsRefused) {
    OleDataObject data;
    CountingRelease first;
    FormatEtc text = formatOf(1, TYMED_HGLOBAL);
    StorageMedium m = globalMedium(1, &first);
    ASSERT_EQ(data.SetData(&text, &m, true), S_OK);
    // The same format and medium kind as before, so this goes into the slot already filled instead
    // of taking a second one.
    StorageMedium again = globalMedium(2);
    ASSERT_EQ(data.SetData(&text, &again, true), S_OK);
    EXPECT_EQ(first.releases, 1u) << "the replaced medium is released";
    HandleDispose(m.global);  // released through its release object, so still the test's
    // This medium is offered twice and refused twice. Since a refusal leaves ownership with the
    // caller, it can be reused for the second attempt and is released once, after both.
    StorageMedium refused = globalMedium(9);
    EXPECT_EQ(data.SetData(&text, &refused, false), E_FAIL) << "only data it owns";
    // With format 1 already stored, formats 2 and 8 fill the remaining two of the three slots.
    for (uint16_t f : {2, 8}) {
        FormatEtc other = formatOf(f, TYMED_HGLOBAL);
        StorageMedium more = globalMedium(uint8_t(f));
        ASSERT_EQ(data.SetData(&other, &more, true), S_OK);
    }
    FormatEtc fourth = formatOf(14, TYMED_HGLOBAL);
    // Ownership is offered here, so the refusal comes from the slots: 14 matches none of the
    // stored formats 1, 2 and 8, and no slot is free.
    EXPECT_EQ(data.SetData(&fourth, &refused, true), E_FAIL);
    ReleaseStgMedium(&refused);  // a refused medium stays the caller's
    StorageMedium got;
    ASSERT_EQ(data.GetData(&text, &got), S_OK);
    // The value 2 comes from the second SetData; a 1 would mean the replaced medium was still
    // served.
    EXPECT_EQ(**got.global, 2);
    ReleaseStgMedium(&got);
    // A null format clears every slot.
    EXPECT_EQ(data.SetData(nullptr, nullptr, true), S_OK);
    EXPECT_EQ(data.QueryGetData(&text), E_FAIL);
}

TEST(OleDataObject, GetDataMatchesEveryFieldAndQueryGetDataTheFormatAlone) {
    OleDataObject data;
    FormatEtc pict = formatOf(3, TYMED_MFPICT);
    StorageMedium m = metafileMedium();
    ASSERT_EQ(data.SetData(&pict, &m, true), S_OK);
    struct Case {
        FormatEtc asked;
        HRESULT get, query;
        const char* why;
    };
    // Each copy differs from the stored format in a single field, so a refusal in the table can be
    // put down to that field.
    FormatEtc icon = pict, index = pict, tymed = pict, other = pict;
    icon.aspect = DVASPECT_ICON;
    index.index = 0;
    tymed.tymed = TYMED_MFPICT | TYMED_HGLOBAL;
    other.format = 8;
    const Case cases[] = {
        {pict, S_OK, S_OK, "the same format"},
        {icon, DV_E_FORMATETC, S_OK, "another aspect"},
        {index, DV_E_FORMATETC, S_OK, "another index"},
        {tymed, DV_E_FORMATETC, S_OK, "medium kinds compared whole"},
        {other, DV_E_FORMATETC, E_FAIL, "another clipboard format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        StorageMedium got;
        EXPECT_EQ(data.GetData(&c.asked, &got), c.get);
        // Runs after refused calls as well: only the first case fills the medium, so
        // ReleaseStgMedium also has to accept one that GetData did not fill.
        ReleaseStgMedium(&got);
        EXPECT_EQ(data.QueryGetData(&c.asked), c.query);
    }
    // The medium pointer is null too, so the refusal must come before anything is written through
    // it.
    EXPECT_EQ(data.GetData(nullptr, nullptr), DV_E_FORMATETC);
    // Two metafile copies are independent of each other and of the stored picture.
    StorageMedium a, b;
    ASSERT_EQ(data.GetData(&pict, &a), S_OK);
    ASSERT_EQ(data.GetData(&pict, &b), S_OK);
    // The outer blocks are copied out so that the inner handles can be compared: different outer
    // handles alone would not prove a deep copy.
    MetafilePict pa, pb;
    std::memcpy(&pa, *a.global, sizeof pa);
    std::memcpy(&pb, *b.global, sizeof pb);
    EXPECT_NE(a.global, b.global);
    EXPECT_NE(pa.metafile, pb.metafile);
    EXPECT_EQ(pa.xExtent, 2540);
    ReleaseStgMedium(&a);
    ReleaseStgMedium(&b);
    // The third copy is taken after the first two were released. Had they shared the stored
    // metafile handle, releasing them would have disposed it.
    StorageMedium c;
    ASSERT_EQ(data.GetData(&pict, &c), S_OK);
    MetafilePict pc;
    std::memcpy(&pc, *c.global, sizeof pc);
    EXPECT_EQ(**pc.metafile, 3) << "the stored picture is intact";
    ReleaseStgMedium(&c);
    EXPECT_EQ(data.GetCanonicalFormatEtc(), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(data.DAdvise(), E_FAIL);
}

TEST(OleDataObject, GetDataHereCopiesAWholeStorageOrAStream) {
    OleDataObject data;
    OleStorage* stored = OleStorage::create();
    stored->node().makeChild(u"CONTENTS", false).bytes = {1, 2, 3};
    stored->node().makeChild(u"Inner", true).makeChild(u"x", false).bytes = {4};
    FormatEtc embed = formatOf(0xC001, TYMED_ISTORAGE);
    StorageMedium m;
    m.tymed = TYMED_ISTORAGE;
    m.storage = stored;
    ASSERT_EQ(data.SetData(&embed, &m, true), S_OK);
    // GetDataHere fills a storage that the caller made and still owns, so the test releases the
    // target itself, while the stored one belongs to the data object since SetData took it.
    OleStorage* target = OleStorage::create();
    StorageMedium here;
    here.storage = target;
    ASSERT_EQ(data.GetDataHere(&embed, &here), S_OK);
    EXPECT_EQ(here.tymed, uint32_t(TYMED_ISTORAGE));
    // The root's name is made equal first, so that the comparison turns on what was copied: the
    // bytes of CONTENTS and the nested Inner with its x.
    target->node().name = stored->node().name;
    EXPECT_TRUE(target->node() == stored->node());
    // The same clipboard format with another medium kind is refused, so the format number alone
    // does not select a slot here.
    FormatEtc asGlobal = formatOf(0xC001, TYMED_HGLOBAL);
    EXPECT_EQ(data.GetDataHere(&asGlobal, &here), DV_E_FORMATETC);
    target->Release();

    OleStream* stream = OleStream::create({5, 6, 7, 8});
    FormatEtc streamed = formatOf(0xC002, TYMED_ISTREAM);
    StorageMedium s;
    s.tymed = TYMED_ISTREAM;
    s.stream = stream;
    ASSERT_EQ(data.SetData(&streamed, &s, true), S_OK);
    OleStream* into = OleStream::create();
    // The kind is left unset, as it was for the storage above: the call goes by the kind in the
    // format asked for.
    StorageMedium out;
    out.stream = into;
    ASSERT_EQ(data.GetDataHere(&streamed, &out), S_OK);
    EXPECT_EQ(into->bytes(), (std::vector<uint8_t>{5, 6, 7, 8}));
    into->Release();
}

TEST(OleDataObject, TheEnumeratorListsFilledSlotsInOrder) {
    OleDataObject data;
    FormatEtc f0 = formatOf(1, TYMED_HGLOBAL), f1 = formatOf(2, TYMED_HGLOBAL), f2 = formatOf(8, TYMED_HGLOBAL);
    for (FormatEtc* f : {&f0, &f1, &f2}) {
        StorageMedium m = globalMedium(0);
        ASSERT_EQ(data.SetData(f, &m, true), S_OK);
    }
    // Emptying the middle slot leaves operations 0 and 2 filled.
    {
        // slots() gives a const view, hence the cast. The medium is released before the format is
        // reset, since clearing the format alone would leave the handle behind.
        OleDataObject::Slot& middle = const_cast<OleDataObject::Slot&>(data.slots()[1]);
        ReleaseStgMedium(&middle.medium);
        middle.format = FormatEtc{};
    }
    OleUnknown* none = nullptr;
    EXPECT_EQ(data.EnumFormatEtc(DATADIR_SET, &none), E_FAIL);
    EXPECT_EQ(none, nullptr);
    OleUnknown* unknown = nullptr;
    ASSERT_EQ(data.EnumFormatEtc(DATADIR_GET, &unknown), S_OK);
    auto* e = static_cast<OleFormatEnumerator*>(unknown);
    // The object started with a count of 0, so this 1 is the enumerator's reference.
    EXPECT_EQ(data.refCount(), 1u) << "the enumerator holds the data object";
    FormatEtc got[3];
    // Starts at 9 so that the 2 checked below must have been written by Next.
    uint32_t fetched = 9;
    // Three are asked for and two are left, formats 1 and 8: a partly filled request still
    // succeeds, and the count tells how many entries are valid.
    ASSERT_EQ(e->Next(3, got, &fetched), S_OK);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].format, 1);
    EXPECT_EQ(got[1].format, 8);
    EXPECT_EQ(e->Next(1, got, &fetched), E_FAIL) << "past the last slot";
    // The count pointer may be null only when one entry is asked for, as the clone does below;
    // with two, the caller could not tell how many came.
    EXPECT_EQ(e->Next(2, got, nullptr), E_POINTER);
    e->Reset();
    // Moves past format 1, so the clone made next starts with format 8.
    ASSERT_EQ(e->Skip(1), S_OK);
    OleUnknown* cloned = nullptr;
    ASSERT_EQ(e->Clone(&cloned), S_OK);
    EXPECT_EQ(data.refCount(), 2u);
    auto* clone = static_cast<OleFormatEnumerator*>(cloned);
    ASSERT_EQ(clone->Next(1, got, nullptr), S_OK);
    EXPECT_EQ(got[0].format, 8) << "the clone goes on where its original stood";
    // The original still yields format 8 after the clone has fetched it, so the two positions are
    // separate.
    ASSERT_EQ(e->Next(1, got, &fetched), S_OK);
    EXPECT_EQ(got[0].format, 8);
    EXPECT_EQ(e->Skip(5), E_FAIL);
    // Each enumerator gives back its own reference on the data object, taking its count from 2 to
    // 0. The object is on the stack, so reaching 0 must not free it.
    EXPECT_EQ(clone->Release(), 0u);
    EXPECT_EQ(e->Release(), 0u);
    EXPECT_EQ(data.refCount(), 0u);
}

TEST(OleDataObject, OtherInterfacesComeFromTheOwnerRecord) {
    OleDataObject alone;
    // Starts out non-null, so the null checked after the refusal must have been written by the
    // call.
    void* out = &alone;
    EXPECT_EQ(alone.QueryInterface(OleInterface::clientSite, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(alone.QueryInterface(OleInterface::dataObject, &out), S_OK);
    EXPECT_EQ(out, &alone);
    EXPECT_EQ(alone.refCount(), 0u) << "its own interfaces add no reference";

    // Any other interface is the owner's to give.
    struct Owner {
        OleDataObject* data;
        // The third argument is the pointer given to the data object's constructor, handed back
        // untyped, so it must be the address of an Owner.
        static HRESULT query(OleInterface iid, void** out, void* owner) {
            auto* self = static_cast<Owner*>(owner);
            if (iid != OleInterface::clientSite) return answerInterface(self->data, false, out);
            return answerInterface(self->data, true, out);
        }
    } owner{nullptr};
    // The record and the object need each other's address, so the record starts with a null
    // pointer that is filled in afterwards. No interface may be asked of the owner between these
    // two lines.
    OleDataObject owned(&owner, Owner::query);
    owner.data = &owned;
    EXPECT_EQ(owned.QueryInterface(OleInterface::adviseSink, &out), E_NOINTERFACE);
    EXPECT_EQ(owned.QueryInterface(OleInterface::clientSite, &out), S_OK);
    EXPECT_EQ(out, &owned);
    // The one reference comes from the clientSite answer; the refused adviseSink added none.
    EXPECT_EQ(owned.refCount(), 1u);
}
