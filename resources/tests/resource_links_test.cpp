/*
 * Exercises links that pair the resources of two sets of tables by id: adding a resource copies it
 * along with what it refers to, and later changes are carried over to the partner. The tests take
 * the two sets from the base fixture, make a link, pair something through it and read both sides
 * back. Where ids matter, a filler in the second tables makes the two sides count differently, and
 * measure130 marks which definition a style holds. Links are disposed before the tables they join,
 * and a test that registers a link kind erases it again.
 */
#include "resources/resource_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resources/link_entries.h"
#include "resources/resource_record_entries.h"
#include "resources/tests/append_fixture.h"
#include "resources/tests/test_resource_module.h"
#include "toolbox/interface_requests.h"

namespace {

constexpr int32_t kPara = 2, kColour = 3, kDash = 4, kList = 6, kOutput = 7;

// Writes what a list reports into a log, until it goes.
struct ListLog : ResourceListHandler {
    ListLog(ResourceList& list, std::vector<std::string>& log, std::string tag)
        : list(list), log(log), tag(std::move(tag)) {
        // The list keeps a pointer to this object until the destructor removes it, so the list and
        // the log must both outlive it.
        list.addHandler(this);
    }
    ~ListLog() override { list.removeHandler(this); }
    void added(ResourceList&, int32_t id) override { log.push_back("added " + tag + " " + std::to_string(id)); }
    void changed(ResourceList&, int32_t id, uint8_t) override {
        log.push_back("changed " + tag + " " + std::to_string(id));
    }
    ResourceList& list;
    std::vector<std::string>& log;
    std::string tag;
};

// Counts the changes a list reports.
struct ChangeCounter : ResourceListHandler {
    void changed(ResourceList&, int32_t, uint8_t) override { ++changes; }
    int32_t changes = 0;
};

class ResourceLinksTest : public TwoTablesTest {
protected:
    void TearDown() override {
        // Links go first, then the extra tables, then the two sets of the base fixture, so no link
        // is disposed after a set it joins.
        for (ResourceLink* link : made) apiDisposeResourceLink(link);
        for (ResourceTables* t : extra) apiDisposeResourceTables(t);
        TwoTablesTest::TearDown();
    }
    ResourceLink* link(ResourceTables* a, ResourceTables* b) {
        ResourceLink* out = nullptr;
        EXPECT_EQ(apiNewResourceLink(a, b, &out), 0);
        // Remembered for TearDown; a test that disposes a link itself uses unlinkMade so that it
        // is not disposed twice.
        made.push_back(out);
        return out;
    }
    ResourceTables* third() {
        extra.push_back(apiNewResourceTables());
        return extra.back();
    }
    // Sends the change through the record setter, which is what makes links carry it. A failed
    // ASSERT here ends this helper and not the calling test.
    void setMeasure(ResourceTables* t, int32_t id, int32_t value) {
        auto r = paragraphOf(t, id);
        r.measure130 = value;
        ASSERT_EQ(setParagraphStyleRecord(t, id, &r), 0);
    }
    void unlinkMade(ResourceLink* l) {
        EXPECT_EQ(apiDisposeResourceLink(l), 0);
        made.erase(std::find(made.begin(), made.end(), l));
    }

    std::vector<ResourceLink*> made;
    std::vector<ResourceTables*> extra;
};

TEST_F(ResourceLinksTest, CopyingAStyleGivesItsBasedOnNamesakeTheSourceDefinitionAndAddsWhatIsMissing) {
    const int32_t base = addParagraph(src(), "Base", [](ParagraphStyleRecord& r) { r.measure130 = 1; });
    const int32_t hj = addHj(src(), "Tight", 4);
    const int32_t body = addParagraph(src(), "Body", [&](ParagraphStyleRecord& r) {
        r.header.basedOnId = base;
        r.hjSetId = static_cast<int16_t>(hj);
    });
    // Takes up an id in the second tables, so a reference copied over without being rewritten
    // would point at the wrong style.
    addParagraph(dst(), "Filler");
    const int32_t namesake = addParagraph(dst(), "Base", [](ParagraphStyleRecord& r) { r.measure130 = 2; });
    ResourceLink* l = link(src(), dst());
    int32_t partner = 0;
    // Body brings two things with it. Its base has a namesake in the second tables, which takes
    // the source definition, so measure130 goes from 2 to 1; Tight has none and is added.
    ASSERT_EQ(addResourceToLinkedTables(l, src(), kPara, body, &partner), 0);
    EXPECT_EQ(+paragraphOf(dst(), namesake).measure130, 1);
    EXPECT_EQ(+paragraphOf(dst(), partner).header.basedOnId, namesake);
    EXPECT_EQ(+paragraphOf(dst(), partner).hjSetId, idOf(dst()->hyphenationSets, "Tight"));
    int32_t pair = 0;
    EXPECT_EQ(linkedPartnerId(l, src(), kPara, base, &pair), 0);
    EXPECT_EQ(pair, namesake);
    EXPECT_EQ(linkedPartnerId(l, dst(), kPara, partner, &pair), 0);
    EXPECT_EQ(pair, body);
    // Two styles are now paired, Base and Body, although just Body was asked for.
    EXPECT_EQ(linkedResourceCount(l, kPara), 2);
    int32_t at = 0;
    EXPECT_EQ(linkedResourceIdAt(l, dst(), kPara, 1, &at), 0);
    // Position 1 is Body's partner, so Base was paired before the style that is based on it.
    EXPECT_EQ(at, partner);
    // A position equal to the count is no failure: the call returns 0 and the id is -1.
    EXPECT_EQ(linkedResourceIdAt(l, dst(), kPara, 2, &at), 0);
    EXPECT_EQ(at, -1);
    // The partner now has the name.
    EXPECT_EQ(addResourceToLinkedTables(l, src(), kPara, body, &partner), 12);
    // The refused call also resets the out value, which still held the first partner's id.
    EXPECT_EQ(partner, -1);
}

TEST_F(ResourceLinksTest, StylesOfACycleAreCopiedOnceEachAndTheSecondReferenceIsFixed) {
    const int32_t a = addParagraph(src(), "A");
    // A must exist before B can name it, so the other half of the cycle, A based on B, is set
    // afterwards through the record setter.
    const int32_t b = addParagraph(src(), "B", [&](ParagraphStyleRecord& r) { r.header.nextStyleId = a; });
    auto r = paragraphOf(src(), a);
    r.header.basedOnId = b;
    ASSERT_EQ(setParagraphStyleRecord(src(), a, &r), 0);
    addParagraph(dst(), "Filler");
    ResourceLink* l = link(src(), dst());
    int32_t partner = -1;
    ASSERT_EQ(addResourceToLinkedTables(l, src(), kPara, a, &partner), 0);
    // Filler, A and B: following the cycle must not make a second copy of A.
    EXPECT_EQ(dst()->paragraphStyles.count(), 3);
    const int32_t newB = idOf(dst()->paragraphStyles, "B");
    EXPECT_EQ(+paragraphOf(dst(), partner).header.basedOnId, newB);
    // Whichever style is copied first refers to one the second tables do not hold yet, so its
    // reference has to be put right later. Both directions are checked.
    EXPECT_EQ(+paragraphOf(dst(), newB).header.nextStyleId, partner);
}

TEST_F(ResourceLinksTest, ALinkWithOneSideOnlyRecordsTheSourceId) {
    const int32_t body = addParagraph(src(), "Body");
    ResourceLink* l = link(src(), nullptr);
    int32_t partner = 0;
    // With no second tables there is nothing to copy into. The call succeeds, the source id is
    // recorded, and its partner is -1.
    EXPECT_EQ(addResourceToLinkedTables(l, src(), kPara, body, &partner), 0);
    EXPECT_EQ(partner, -1);
    EXPECT_EQ(linkedResourceCount(l, kPara), 1);
    EXPECT_EQ(l->paragraphStyleIds->partnerIdOf(&src()->paragraphStyles, body), -1);
    ResourceTables* first = nullptr;
    // Starts as a real pointer so that the null written for the empty side shows.
    ResourceTables* second = dst();
    EXPECT_EQ(getResourceLinkTables(l, &first, &second), 0);
    EXPECT_EQ(first, src());
    EXPECT_EQ(second, nullptr);
    // Both out values may be left out.
    EXPECT_EQ(getResourceLinkTables(l, nullptr, nullptr), 0);

    ResourceLink* none = reinterpret_cast<ResourceLink*>(1);
    // Joining tables to themselves returns 0 but yields no link, so the code alone does not tell a
    // caller that there is a link.
    EXPECT_EQ(apiNewResourceLink(src(), src(), &none), 0);
    EXPECT_EQ(none, nullptr);
}

TEST_F(ResourceLinksTest, ChangesTravelAChainAndACycleOfLinksUsingEachTableOnce) {
    ResourceTables* c = third();
    const int32_t x = addParagraph(src(), "X");
    ResourceLink* ab = link(src(), dst());
    int32_t inB = -1, inC = -1;
    ASSERT_EQ(addResourceToLinkedTables(ab, src(), kPara, x, &inB), 0);
    ResourceLink* bc = link(dst(), c);
    // Uses B's copy as the source for C, which makes the chain A-B-C with no direct link between A
    // and C yet.
    ASSERT_EQ(addResourceToLinkedTables(bc, dst(), kPara, inB, &inC), 0);

    ChangeCounter inBChanges, inCChanges;
    dst()->paragraphStyles.addHandler(&inBChanges);
    c->paragraphStyles.addHandler(&inCChanges);
    setMeasure(src(), x, 7);
    EXPECT_EQ(+paragraphOf(c, inC).measure130, 7);
    EXPECT_EQ(inBChanges.changes, 1);
    EXPECT_EQ(inCChanges.changes, 1);

    // Close the cycle: C-A. Each table still carries the change once.
    ResourceLink* ca = link(c, src());
    // Pairs the two existing styles instead of copying one, which closes the cycle without adding
    // a resource.
    ASSERT_EQ(linkResources(ca, c, kPara, inC, x), 0);
    // Reset after linking, so a change made by the pairing itself is not counted.
    inBChanges.changes = inCChanges.changes = 0;
    // The change can now reach C through B and directly from A. A count of 1 on each side shows
    // that the second way in is stopped.
    setMeasure(src(), x, 8);
    EXPECT_EQ(+paragraphOf(dst(), inB).measure130, 8);
    EXPECT_EQ(+paragraphOf(c, inC).measure130, 8);
    EXPECT_EQ(inBChanges.changes, 1);
    EXPECT_EQ(inCChanges.changes, 1);

    // A change that starts in C reaches A the other way round.
    setMeasure(c, inC, 9);
    EXPECT_EQ(+paragraphOf(src(), x).measure130, 9);
    EXPECT_EQ(+paragraphOf(dst(), inB).measure130, 9);
    // The counters are locals that the lists point to, so they are taken out before the test ends.
    dst()->paragraphStyles.removeHandler(&inBChanges);
    c->paragraphStyles.removeHandler(&inCChanges);

    // Dropping one of two links of a list keeps the other working.
    unlinkMade(ca);
    // Starts in the middle table, so the change has to go out over both links that are left.
    setMeasure(dst(), inB, 10);
    EXPECT_EQ(+paragraphOf(c, inC).measure130, 10);
    EXPECT_EQ(+paragraphOf(src(), x).measure130, 10);
}

TEST_F(ResourceLinksTest, LockedPartnersVetoChangesAndRemovalUnpairs) {
    const int32_t x = addParagraph(src(), "X");
    ResourceLink* l = link(src(), dst());
    int32_t partner = -1;
    ASSERT_EQ(addResourceToLinkedTables(l, src(), kPara, x, &partner), 0);
    ResourceObject* q = dst()->paragraphStyles.resourceAtIndex(dst()->paragraphStyles.resourceIndexOfId(partner));
    // Locks the partner entry alone. The source is free to change, yet its setter is refused with
    // 13, so the partner is asked before anything is written.
    q->listeners.setLocked(true);
    auto r = paragraphOf(src(), x);
    r.measure130 = 4;
    EXPECT_EQ(setParagraphStyleRecord(src(), x, &r), 13);
    q->listeners.setLocked(false);

    // A removal another handler refuses keeps the pair; one that goes drops it.
    struct Veto : ResourceListHandler {
        bool allowRemove(ResourceList&, int32_t) override { return false; }
    } veto;
    src()->paragraphStyles.addHandler(&veto);
    EXPECT_EQ(deleteResource(src(), kPara, x, -1), 13);
    src()->paragraphStyles.removeHandler(&veto);
    EXPECT_EQ(linkedResourceCount(l, kPara), 1);
    const int32_t lone = addParagraph(src(), "Lone");
    EXPECT_EQ(deleteResource(src(), kPara, lone, -1), 0);  // unpaired resources go too
    EXPECT_EQ(deleteResource(src(), kPara, x, -1), 0);
    EXPECT_EQ(linkedResourceCount(l, kPara), 0);
    int32_t pair = 0;
    EXPECT_EQ(linkedPartnerId(l, dst(), kPara, partner, &pair), 0);
    // Asked from the other side, the former partner has no pair: the call returns 0 and the id is
    // -1.
    EXPECT_EQ(pair, -1);
}

TEST_F(ResourceLinksTest, PairingStylesOfOtherNamesRemovesThePartnersNamesake) {
    const int32_t x = addParagraph(src(), "X", [](ParagraphStyleRecord& r) { r.measure130 = 5; });
    const int32_t q = addParagraph(dst(), "Q");
    const int32_t namesake = addParagraph(dst(), "X");
    // Based on the style that is about to be removed, to show where its reference ends up.
    const int32_t user = addParagraph(dst(), "User", [&](ParagraphStyleRecord& r) { r.header.basedOnId = namesake; });
    ResourceLink* l = link(src(), dst());
    EXPECT_EQ(linkResources(l, src(), kPara, x, q), 12);  // the entry refuses it
    // The id table accepts what the entry refuses. Q takes over X's definition and with it the
    // name X, so the old X in the second tables is removed and User, which was based on it, is
    // based on Q.
    ASSERT_EQ(l->paragraphStyleIds->linkExistingResource(&src()->paragraphStyles, x, q), 0);
    EXPECT_FALSE(dst()->paragraphStyles.containsId(namesake));
    EXPECT_EQ(+paragraphOf(dst(), user).header.basedOnId, q);
    EXPECT_EQ(dst()->paragraphStyles.resourceAtIndex(dst()->paragraphStyles.resourceIndexOfId(q))->name(), "X");
    // Pairing again appends nothing.
    ASSERT_EQ(linkResources(l, src(), kPara, x, q), 0);
    EXPECT_EQ(linkedResourceCount(l, kPara), 1);
}

TEST_F(ResourceLinksTest, ARegisteredKindIsCopiedAfterTheResourcesItsModuleReportsItUses) {
    constexpr int32_t K = TestResourceModule::kKind;
    TestResourceModule module;
    ASSERT_EQ(registerResourceKind(src(), K), 0);
    ASSERT_EQ(registerResourceKind(dst(), K), 0);
    const int32_t ink = addColour(src(), "Ink");
    const int32_t body = addParagraph(src(), "Body", [](ParagraphStyleRecord& r) { r.measure130 = 3; });
    addColour(dst(), "Filler");
    addParagraph(dst(), "Filler");
    const int32_t namesake = addParagraph(dst(), "Body", [](ParagraphStyleRecord& r) { r.measure130 = 4; });
    const int32_t missing = 999;
    module.of(src()) = {{7, "Marker"}};
    // Three references: a colour with no partner yet, a style with a namesake, and a colour id
    // that no resource has.
    module.of(src())[0].uses = {{kColour, ink}, {kPara, body}, {kColour, missing}};

    // A link made before the kind was linkable keeps no table of it: nothing is copied.
    ResourceLink* early = link(src(), dst());
    int32_t partner = 0;
    const int32_t colours = dst()->colours.count();
    EXPECT_EQ(addResourceToLinkedTables(early, src(), K, 7, &partner), 12);
    EXPECT_EQ(partner, -1);
    EXPECT_EQ(dst()->colours.count(), colours);
    EXPECT_TRUE(module.of(dst()).empty());
    unlinkMade(early);

    // Has to come before the link is made, because a link sets up its id tables for the kinds
    // linkable at that time.
    ASSERT_EQ(registerLinkKind(K), 0);
    ResourceLink* l = link(src(), dst());
    {
        // The list logs write into the module's own log, so a position in that one vector gives
        // the order of events across lists and module. The inner scope unhooks them before the
        // later checks.
        module.log.clear();
        ListLog colourLog(dst()->colours, module.log, "colour");
        ListLog styleLog(dst()->paragraphStyles, module.log, "style");
        EXPECT_EQ(addResourceToLinkedTables(l, src(), K, 7, &partner), 0);
    }
    const int32_t newInk = idOf(dst()->colours, "Ink");
    ASSERT_NE(newInk, -1);
    EXPECT_NE(newInk, ink) << "the partner's ids differ, so a rewrite shows";
    // Gives the position of a line, or the size of the log if the line is absent.
    const auto at = [&](const std::string& line) {
        return std::find(module.log.begin(), module.log.end(), line) - module.log.begin();
    };
    const auto added = at("711 7 " + std::to_string(partner));
    // Proves that the add was logged. The two order checks below then also prove that their lines
    // exist, since an absent line would come out past this position.
    ASSERT_LT(added, std::ssize(module.log));
    EXPECT_EQ(at("834 " + std::to_string(K) + " 7 0"), 0) << "the module is asked what the resource uses";
    EXPECT_LT(at("changed style " + std::to_string(namesake)), added) << "the namesake takes the definition first";
    EXPECT_LT(at("added colour " + std::to_string(newInk)), added) << "the missing colour is added first";

    int32_t pair = 0;
    EXPECT_EQ(linkedPartnerId(l, src(), kColour, ink, &pair), 0);
    EXPECT_EQ(pair, newInk);
    EXPECT_EQ(linkedPartnerId(l, src(), kPara, body, &pair), 0);
    EXPECT_EQ(pair, namesake);
    EXPECT_EQ(+paragraphOf(dst(), namesake).measure130, 3);
    EXPECT_EQ(linkedPartnerId(l, src(), K, 7, &pair), 0);
    EXPECT_EQ(pair, partner);
    ASSERT_EQ(module.of(dst()).size(), 1u);
    EXPECT_EQ(module.of(dst())[0].name, "Marker");

    // Through the link the resource's references lead to the partners; one without keeps its id.
    const ResourceObject* marker = entryWithId(*src()->registeredListOfKind(K), 7);
    ASSERT_NE(marker, nullptr);
    RegisteredKindNode node(src(), *marker);
    EXPECT_EQ(node.tables, src());
    EXPECT_EQ(node.kind, K);
    EXPECT_EQ(node.id, 7);
    EXPECT_EQ(node.name, "Marker");
    EXPECT_EQ(node.moduleKinds, (std::set<int32_t>{kPara, kColour}));
    // Ink and Body are replaced by their partners' ids; 999 has no partner and stays as it is.
    rewriteNodeReferences(node, *l, src(), dst(), partner);
    const auto ids = [&](int32_t kind) {
        std::vector<int32_t> out;
        for (const auto& ref : node.resourceNodesOfKind(kind)) out.push_back(ref->referencedId());
        return out;
    };
    EXPECT_EQ(ids(kColour), (std::vector<int32_t>{newInk, missing}));
    EXPECT_EQ(ids(kPara), std::vector<int32_t>{namesake});

    unlinkMade(l);
    // The link manager outlives the test, so the kind is erased to keep it from being linkable in
    // later tests; the link made with it goes first.
    linkManager().moduleRegistries.erase(K);
}

TEST_F(ResourceLinksTest, TablesClosedWhileLinkedAreForgotten) {
    ResourceTables* c = third();
    const int32_t x = addParagraph(src(), "X");
    ResourceLink* l = link(src(), c);
    int32_t partner = -1;
    ASSERT_EQ(addResourceToLinkedTables(l, src(), kPara, x, &partner), 0);
    EXPECT_EQ(apiDisposeResourceTables(c), 0);
    // The tables were disposed above, so they are dropped from the list that TearDown works
    // through.
    extra.clear();
    setMeasure(src(), x, 3);  // nothing to carry the change to
    ResourceTables* first = nullptr;
    ResourceTables* second = src();
    EXPECT_EQ(getResourceLinkTables(l, &first, &second), 0);
    EXPECT_EQ(first, src());
    EXPECT_EQ(second, nullptr);
    // The pair's other side is gone, and that must not block the removal of the source style.
    EXPECT_EQ(deleteResource(src(), kPara, x, -1), 0);
}

TEST_F(ResourceLinksTest, EntriesCheckTheirArguments) {
    const int32_t x = addParagraph(src(), "X");
    ResourceLink* l = link(src(), dst());
    int32_t out = 0;
    struct Case {
        const char* why;
        int32_t code;
        int32_t got;
        int32_t out;
    };
    const auto partnerOf = [&](ResourceLink* link, ResourceTables* t, int32_t kind, int32_t id) {
        out = 0;
        const int32_t code = linkedPartnerId(link, t, kind, id, &out);
        return Case{"", code, code, out};
    };
    // The missing out value is found first: the link is null as well, but the code is 8 and not 4.
    EXPECT_EQ(linkedPartnerId(nullptr, src(), kPara, x, nullptr), 8);
    // The address 8 gives the same 4 as a null link, so a link is looked up among the known ones
    // before it is followed. Tables that belong to neither side give 5, as null tables do, and an
    // id that is not linked is no error.
    for (auto [why, want, got, wantOut] :
         {Case{"no link", 4, partnerOf(nullptr, src(), kPara, x).code, -1},
          Case{"unknown link", 4, partnerOf(reinterpret_cast<ResourceLink*>(8), src(), kPara, x).code, -1},
          Case{"no tables", 5, partnerOf(l, nullptr, kPara, x).code, -1},
          Case{"tables of no side", 5, partnerOf(l, third(), kPara, x).code, -1},
          Case{"kind", 6, partnerOf(l, src(), 99, x).code, -1},
          Case{"id -1", 7, partnerOf(l, src(), kPara, -1).code, -1},
          Case{"not linked", 0, partnerOf(l, src(), kPara, x).code, -1},
          Case{"output styles", 0, partnerOf(l, src(), kOutput, x).code, -1}}) {
        SCOPED_TRACE(why);
        EXPECT_EQ(got, want);
    }
    // Output styles cannot be linked, yet the calls for them return 0 with no pair or a count of
    // 0; an unknown kind such as 99 is refused.
    EXPECT_EQ(apiUnlinkResource(l, src(), kOutput, x), 0);
    EXPECT_EQ(linkedResourceIdAt(l, src(), kPara, -1, &out), 7);
    EXPECT_EQ(linkedResourceIdAt(l, src(), kOutput, 0, &out), 0);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(linkedResourceCount(nullptr, kPara), 0);
    EXPECT_EQ(linkedResourceCount(l, kOutput), 0);
    EXPECT_EQ(apiNewResourceLink(nullptr, dst(), nullptr), 6);
    EXPECT_EQ(apiDisposeResourceLink(nullptr), 4);

    EXPECT_EQ(isLinkableKind(kDash), 1);
    EXPECT_EQ(isLinkableKind(kOutput), 0);
    EXPECT_EQ(isLinkableKind(0x51525354), 0);
    EXPECT_EQ(registerLinkKind(0x51525354), 0);
    // Registering a kind twice succeeds and leaves a single registry for it.
    EXPECT_EQ(registerLinkKind(0x51525354), 0);
    EXPECT_EQ(isLinkableKind(0x51525354), 1);
    EXPECT_EQ(linkManager().moduleRegistries.count(0x51525354), 1u);
    linkManager().moduleRegistries.erase(0x51525354);
}

TEST_F(ResourceLinksTest, RecordSettersAndTheDefaultTables) {
    auto dash = named<DashStripeRecord>("D");
    EXPECT_EQ(setDashRecord(src(), 77, &dash), 5);
    // The record is checked before the id: id 77 does not exist either, but the code is 6.
    EXPECT_EQ(setDashRecord(src(), 77, nullptr), 6);
    EXPECT_EQ(setDashRecord(nullptr, 77, &dash), 4);
    EXPECT_EQ(setDashRecord(src(), -1, &dash), 5);
    const int32_t d = addDashStyle(src(), "D");
    dash.patternLength = 12;
    EXPECT_EQ(setDashRecord(src(), d, &dash), 0);

    const int32_t p = addParagraph(src(), "P");
    auto record = paragraph("P");
    // A next style of -1 is stored as the style's own id, as the check after the setter shows.
    record.header.nextStyleId = -1;
    EXPECT_EQ(setParagraphStyleRecord(src(), p, &record), 0);
    EXPECT_EQ(+paragraphOf(src(), p).header.nextStyleId, p);

    // Emptied first, so the single request found below belongs to the failed setter. That setter
    // returns 5 for a missing list definition and posts a request with value 8.
    InterfaceRequestLogClear();
    auto list = named<ListDefinitionRecord>("L");
    EXPECT_EQ(setListDefinitionRecord(src(), 5, &list), 5);
    ASSERT_EQ(InterfaceRequestLog().size(), 1u);
    EXPECT_EQ(InterfaceRequestLog()[0].value, 8);
    InterfaceRequestLogClear();

    ResourceTables* defaults = nullptr;
    EXPECT_EQ(getDefaultResourceTables(nullptr), 4);
    EXPECT_EQ(getDefaultResourceTables(&defaults), 0);
    EXPECT_EQ(defaults, defaultResourceTablesHolder()->tables());
    (void)kList;
}

}  // namespace
