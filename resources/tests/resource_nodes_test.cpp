/*
 * Tests the nodes that show which resources a stored resource names, and the dependency lists that
 * getResourceDependencies returns. The fixture's helpers store records in the tables and hand back
 * their ids; a node built over a stored entry then offers its references grouped by kind.
 * Rewriting a reference changes the node's own copy, so the stored record stays as it was. A
 * dependency list works in two directions: mode 0 follows what a resource uses through all levels,
 * mode 1 names its direct users. Where a test needs real ids, it stores the used resource before
 * the user.
 */
#include "resources/resource_nodes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "modules/hook_bus.h"
#include "resources/resource_dependencies.h"
#include "resources/resource_entries.h"
#include "resources/resource_tables.h"
#include "resources/tests/resource_api_fixture.h"
#include "resources/tests/test_colours.h"
#include "resources/tests/test_entries.h"
#include "toolbox/api_error.h"
#include "toolbox/memory.h"

namespace {

// The kind numbers decide the order of many expected lists: references are kept sorted by kind, so
// a colour (3) comes before an H&J set (5).
constexpr int32_t kChar = 1, kPara = 2, kColour = 3, kDash = 4, kHj = 5, kList = 6, kOutput = 7;

class ResourceNodesTest : public ResourceApiTest {
protected:
    // Stores a record and returns its id. The list answers with an index, which is not the id, so
    // the id is read back from the stored entry. EXPECT is used because the ASSERT macros cannot
    // stand in a function that returns a value.
    template <class Entry, class Record>
    int32_t add(ResourceList& list, const Record& record, int32_t wanted = -1) {
        int32_t at = -1;
        EXPECT_EQ(list.addResource(Entry(record), wanted, &at), 0);
        return list.resourceAtIndex(at)->id;
    }
    int32_t addColour(const ColourDefinition& definition, int32_t wanted = -1) {
        int32_t at = -1;
        EXPECT_EQ(tables->colours.addColourDefinition(definition, wanted, &at), 0);
        return tables->colours.resourceAtIndex(at)->id;
    }
    // Takes an id, not an index, and the id must be in the list, because the entry found is
    // dereferenced at once.
    const ResourceObject& entry(ResourceList& list, int32_t id) { return *list.resourceAtIndex(list.resourceIndexOfId(id)); }

    // The node's references as {kind, id}, kinds ascending.
    static std::vector<ResourceDependency> refsOf(ResourceNode& node) {
        std::vector<ResourceDependency> out;
        for (auto& [kind, refs] : node.references)
            for (auto& r : refs) out.push_back({kind, r->referencedId()});
        return out;
    }
    // Asks for a dependency list, copies it into plain pairs and disposes of it, so that a test
    // can compare the whole answer, order included, in one line. Mode 0 asks what the resource
    // uses, mode 1 who uses it.
    std::vector<ResourceDependency> dependencies(int32_t kind, int32_t id, int32_t mode) {
        ResourceDependencyList* list = nullptr;
        EXPECT_EQ(getResourceDependencies(tables, kind, id, mode, &list), 0);
        std::vector<ResourceDependency> pairs;
        // The list stays null if the call failed; the loop is then skipped and the helper returns
        // no pairs.
        for (int32_t i = 0; list && i < resourceDependencyCount(list); ++i) {
            int32_t k = 0, d = -1;
            EXPECT_EQ(resourceDependencyAt(list, i, &k, &d), 0);
            pairs.push_back({k, d});
        }
        // Disposing of a null list is itself an error (code 4), hence the test.
        if (list) {
            EXPECT_EQ(disposeResourceDependencyList(list), 0);
        }
        return pairs;
    }
};

using Pairs = std::vector<ResourceDependency>;

TEST_F(ResourceNodesTest, StyleNodesReferToWhatTheirFieldsNameAndDropTheirOwnNextStyle) {
    auto c = named<CharacterStyleRecord>("C");
    c.header.basedOnId = 50;
    c.character.colourId = 9;
    // The wanted id is also 20, so this style names itself as its next style.
    c.header.nextStyleId = 20;
    const int32_t cId = add<CharacterStyleResource>(tables->characterStyles, c, 20);
    auto stored = static_cast<const CharacterStyleResource&>(entry(tables->characterStyles, cId)).record;
    // The unary plus makes a plain value of the field, so the macro binds its reference to a
    // temporary and not to the field itself. The check proves that the stored record really holds
    // the style's own id before the node is built from it.
    ASSERT_EQ(+stored.header.nextStyleId, cId);
    CharacterStyleNode cNode(tables, entry(tables->characterStyles, cId));
    EXPECT_EQ(refsOf(cNode), (Pairs{{kChar, 50}, {kColour, 9}}));
    // The node's copy holds the self marker where the stored record holds 20, and so 20 is missing
    // from the references above. setCharacterStyleRecord does the reverse and turns the marker
    // into the style's own id.
    EXPECT_EQ(+cNode.record.header.nextStyleId, kSelfStyleId);

    // One variation of a paragraph style: set changes a fresh record, and want holds the
    // references its node must then give, in ascending order of kind.
    struct Case {
        const char* why;
        std::function<void(ParagraphStyleRecord&)> set;
        Pairs want;
    };
    const std::vector<Case> cases = {
        {"own attributes name their colour even when negative",
         [](auto& p) { p.characterStyleId = kOwnCharacterAttributes; p.character.colourId = -5; },
         {{kColour, -5}}},
        {"a character style hides the own attributes' colour",
         [](auto& p) { p.characterStyleId = 33; p.character.colourId = 6; }, {{kChar, 33}}},
        {"rules only while their flag is set",
         [](auto& p) {
             // Both rules are filled in but only the second is switched on, so ids 1 and 2 must
             // not turn up while 3 and 4 do.
             p.paragraphFlags = kParagraphSecondRule;
             p.firstRule.dashId = 1; p.firstRule.colourId = 2;
             p.secondRule.dashId = 3; p.secondRule.colourId = 4;
         },
         {{kColour, 4}, {kDash, 3}}},
        {"a style based on itself keeps the reference",
         [](auto& p) { p.header.basedOnId = 70; }, {{kPara, 70}}},
        {"H&J set, next style", [](auto& p) { p.hjSetId = 2; p.header.nextStyleId = 71; }, {{kPara, 71}, {kHj, 2}}},
        {"special ids are no references",
         [](auto& p) { p.characterStyleId = -3; p.hjSetId = -1; p.header.basedOnId = -2; }, {}},
    };
    int32_t wanted = 70;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        auto p = named<ParagraphStyleRecord>(("P" + std::to_string(wanted)).c_str());
        // An id of -1 means no H&J set, so a case has an H&J reference only if its own set
        // function asks for one.
        p.hjSetId = -1;
        k.set(p);
        // The number goes into the name before it is raised here, so P70 is stored with id 70. All
        // cases share one list, and distinct names and ids keep them from clashing.
        const int32_t id = add<ParagraphStyleResource>(tables->paragraphStyles, p, wanted++);
        ParagraphStyleNode node(tables, entry(tables->paragraphStyles, id));
        EXPECT_EQ(refsOf(node), k.want);
        // Asking for a kind without references adds it, empty.
        EXPECT_TRUE(node.resourceNodesOfKind(kList).empty());
        EXPECT_EQ(node.references.count(kList), 1u);
    }
}

TEST_F(ResourceNodesTest, AFullListDefinitionGivesTwoReferencesPerEntryAndAnEndMarkStopsThem) {
    auto full = named<ListDefinitionRecord>("Full");
    // Odd entries name a character style and even ones a paragraph style, and each entry adds a
    // format style, which is a paragraph style. With 32 entries that makes 16 character references
    // and 16 + 32 = 48 paragraph references.
    for (int32_t i = 0; i < kListDefinitionEntries; ++i) {
        full.entries[i].styleId = 100 + i;
        full.entries[i].styleKind = i % 2 ? kListEntryCharacterStyle : kListEntryParagraphStyle;
        full.entries[i].formatStyleId = 200 + i;
    }
    const int32_t fullId = add<ListDefinitionResource>(tables->listDefinitions, full);
    ListDefinitionNode node(tables, entry(tables->listDefinitions, fullId));
    EXPECT_EQ(node.resourceNodesOfKind(kChar).size(), 16u);
    EXPECT_EQ(node.resourceNodesOfKind(kPara).size(), 48u);
    // The paragraph references run 100, 200, 201, 102 and so on: entry 0 gives its style and then
    // its format, while entry 1 gives only its format here because its style is a character style.
    EXPECT_EQ(node.resourceNodesOfKind(kPara)[1]->referencedId(), 200) << "the format style follows the entry's style";
    // Rewriting a reference writes the node's copy, not the document's record.
    EXPECT_TRUE(node.resourceNodesOfKind(kChar).back()->setReferencedId(999, -1));
    // The last character reference belongs to entry 31, the last odd one, whose style was 100 + 31
    // = 131. The node now says 999 and the stored record still says 131.
    EXPECT_EQ(+node.record.entries[31].styleId, 999);
    EXPECT_EQ(+static_cast<const ListDefinitionResource&>(entry(tables->listDefinitions, fullId)).record.entries[31].styleId, 131);

    auto ended = named<ListDefinitionRecord>("Ended");
    ended.entries[0].styleId = 5;
    // Unlike the H&J set of a paragraph style, a format style of -1 does count as a reference, as
    // the expected pairs show.
    ended.entries[0].formatStyleId = -1;
    ended.entries[1].styleId = kListEntriesEnd;
    // This style lies behind the end mark in entry 1, so it must not be read.
    ended.entries[2].styleId = 7;
    // The trailing underscore is needed because short is a keyword.
    ListDefinitionNode short_(tables, entry(tables->listDefinitions, add<ListDefinitionResource>(tables->listDefinitions, ended)));
    EXPECT_EQ(refsOf(short_), (Pairs{{kPara, 5}, {kPara, -1}}));
}

// A 16-bit reference takes the ids its field holds and refuses the others, storing nothing.
TEST_F(ResourceNodesTest, ASixteenBitReferenceRefusesAnIdItsFieldCannotHold) {
    auto p = named<ParagraphStyleRecord>("Ruled");
    p.paragraphFlags = kParagraphFirstRule;
    p.hjSetId = 2;
    p.firstRule.dashId = 3;
    p.firstRule.colourId = 4;
    p.character.colourId = -1;
    ParagraphStyleNode node(tables, entry(tables->paragraphStyles, add<ParagraphStyleResource>(tables->paragraphStyles, p)));
    struct Case {
        int32_t id;
        bool stored;
    };
    // Both ends of the signed 16-bit range and the first value beyond each. Cut down to 16 bits,
    // 40000 would become -25536 and 70000 would become 4464, a plausible but wrong id, so both
    // must be refused rather than shortened.
    const Case cases[] = {{32767, true}, {32768, false}, {-32768, true}, {-32769, false}, {40000, false}, {70000, false}};
    for (int32_t kind : {kHj, kDash}) {
        ResourceRef& ref = *node.resourceNodesOfKind(kind).at(0);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(kind) + ": " + std::to_string(c.id));
            // Read afresh for each case, since an accepted id becomes the old value of the next
            // one: 32768 must leave 32767 in place, and -32769 must leave -32768.
            const int32_t before = ref.referencedId();
            EXPECT_EQ(ref.setReferencedId(c.id, -1), c.stored);
            EXPECT_EQ(ref.referencedId(), c.stored ? c.id : before);
        }
    }
    // Writing the dash id with more than its 16 bits could spill into the colour of the same rule.
    EXPECT_EQ(+node.record.firstRule.colourId, 4) << "the neighbouring field is untouched";
}

TEST_F(ResourceNodesTest, AMultiInkColourRefersToItsInksInKeyOrderAndRewritesItsCopy) {
    const int32_t cyan = addColour(TestColour("Cyan"));
    const int32_t black = addColour(TestColour("Black"));
    TestColour mixed("Mixed", ColourDefinitionType::multiInk);
    InkSourceRecord ink;
    ink.colourId = 0;
    ink.inkColourId = static_cast<int16_t>(black);
    // Black is added first but under the higher key, 7, and cyan second under key 3. The
    // references must therefore come out as cyan, black; the order of adding would give the
    // reverse.
    mixed.addInkSourceRecord(7, ink);
    ink.inkColourId = static_cast<int16_t>(cyan);
    mixed.addInkSourceRecord(3, ink);
    const int32_t mixedId = addColour(mixed);
    const auto& colour = static_cast<const ColourResource&>(entry(tables->colours, mixedId));
    ColourNode node(tables, colour);
    ASSERT_EQ(refsOf(node), (Pairs{{kColour, cyan}, {kColour, black}}));

    // The ink source of the copy takes the owner's id in the other document and the new ink.
    EXPECT_TRUE(node.resourceNodesOfKind(kColour)[0]->setReferencedId(40, 12));
    InkSourceRecord rewritten;
    // The keys come from the stored definition and are looked up in the node's copy, which keeps
    // the same ones. The first key is 3, the cyan ink that was just changed.
    ASSERT_TRUE(node.definition->inkSourceRecord(colour.definition->firstInkSourceId(), rewritten));
    // The owner was 0 when the ink was added, so 12 can only come from the second argument of
    // setReferencedId.
    EXPECT_EQ(+rewritten.colourId, 12);
    EXPECT_EQ(+rewritten.inkColourId, 40);
    // Without an owner id only the reference changes.
    EXPECT_TRUE(node.resourceNodesOfKind(kColour)[1]->setReferencedId(41, -1));
    EXPECT_EQ(node.resourceNodesOfKind(kColour)[1]->referencedId(), 41);
    // Steps from key 3 to key 7. The reference already answers 41, yet the ink source in the copy
    // still names black, because no owner id was given.
    ASSERT_TRUE(node.definition->inkSourceRecord(colour.definition->nextInkSourceId(colour.definition->firstInkSourceId()), rewritten));
    EXPECT_EQ(+rewritten.inkColourId, black);

    ColourNode plain(tables, entry(tables->colours, cyan));
    EXPECT_TRUE(refsOf(plain).empty());
}

TEST_F(ResourceNodesTest, DependentsNodesFindTheUsersOfEachKind) {
    const int32_t hj = add<HyphenationSetResource>(tables->hyphenationSets, named<HjSetRecord>("H"));
    const int32_t dash = add<DashResource>(tables->dashes, named<DashStripeRecord>("D"));
    const int32_t colour = addColour(TestColour("Red"));
    const int32_t c = add<CharacterStyleResource>(tables->characterStyles, named<CharacterStyleRecord>("C"));
    auto user = named<CharacterStyleRecord>("CU");
    // Makes CU a user of C by its based-on field and, on the next line, a user of the colour.
    user.header.basedOnId = c;
    user.character.colourId = static_cast<int16_t>(colour);
    const int32_t cu = add<CharacterStyleResource>(tables->characterStyles, user);

    auto p = named<ParagraphStyleRecord>("P");
    p.characterStyleId = c;  // not -2: the own attributes' colour still counts for its users
    p.character.colourId = static_cast<int16_t>(colour);
    p.hjSetId = static_cast<int16_t>(hj);
    p.paragraphFlags = kParagraphFirstRule;
    p.firstRule.dashId = static_cast<int16_t>(dash);
    p.secondRule.dashId = static_cast<int16_t>(dash);  // its rule is off
    const int32_t pId = add<ParagraphStyleResource>(tables->paragraphStyles, p);
    auto q = named<ParagraphStyleRecord>("Q");
    // Q names P twice, as next style and as based-on style, yet the users of P must list Q once.
    q.header.nextStyleId = pId;
    q.header.basedOnId = pId;
    q.hjSetId = -1;
    const int32_t qId = add<ParagraphStyleResource>(tables->paragraphStyles, q);

    auto l = named<ListDefinitionRecord>("L");
    // Both entries name character style C, and the first also has P as its format style, so the
    // list definition uses C twice and P once.
    l.entries[0] = {c, 0, 0, kListEntryCharacterStyle, pId, {}};
    l.entries[1] = {c, 0, 0, kListEntryCharacterStyle, 0, {}};
    l.entries[2].styleId = kListEntriesEnd;
    const int32_t lId = add<ListDefinitionResource>(tables->listDefinitions, l);

    // Only the direct user is listed: Q is based on P and L names P as a format, but neither
    // appears among the users of the H&J set.
    EXPECT_EQ(dependencies(kHj, hj, 1), (Pairs{{kPara, pId}}));
    EXPECT_EQ(dependencies(kDash, dash, 1), (Pairs{{kPara, pId}}));
    EXPECT_EQ(dependencies(kColour, colour, 1), (Pairs{{kChar, cu}, {kPara, pId}}));
    EXPECT_EQ(dependencies(kChar, c, 1), (Pairs{{kChar, cu}, {kPara, pId}, {kList, lId}}));
    EXPECT_EQ(dependencies(kPara, pId, 1), (Pairs{{kPara, qId}, {kList, lId}}));
    EXPECT_EQ(dependencies(kList, lId, 1), Pairs{}) << "nothing uses a list definition";
    EXPECT_EQ(dependencies(kChar, cu, 1), Pairs{}) << "an unused style";

    // The dependents node keeps one reference per matching list entry; the list keeps one.
    CharacterStyleDependentsNode node(tables, entry(tables->characterStyles, c));
    // Two references here against the single list pair expected above for the same style:
    // duplicates are dropped when the dependency list is built, not in the node.
    EXPECT_EQ(node.resourceNodesOfKind(kList).size(), 2u);
}

TEST_F(ResourceNodesTest, UsedResourcesAreFollowedThroughAllLevelsAndCyclesEnd) {
    const int32_t red = addColour(TestColour("Red"));
    const int32_t hj = add<HyphenationSetResource>(tables->hyphenationSets, named<HjSetRecord>("H"));
    auto base = named<ParagraphStyleRecord>("Base");
    base.paragraphFlags = kParagraphFirstRule;
    base.firstRule.colourId = static_cast<int16_t>(red);
    base.firstRule.dashId = -1;
    base.hjSetId = static_cast<int16_t>(hj);
    const int32_t baseId = add<ParagraphStyleResource>(tables->paragraphStyles, base);
    auto body = named<ParagraphStyleRecord>("Body");
    body.header.basedOnId = baseId;
    // With this value the style's own colour counts as a reference, so the colour is reached both
    // from Body and from Base.
    body.characterStyleId = kOwnCharacterAttributes;
    body.character.colourId = static_cast<int16_t>(red);
    // Body itself names no H&J set, so the one in the result can only have come through Base.
    body.hjSetId = -1;
    // The result expected below is not sorted by kind: the H&J set (5) stands before the colour
    // (3). The comparison is sensitive to the order in which the levels are followed.
    const int32_t bodyId = add<ParagraphStyleResource>(tables->paragraphStyles, body);
    // The colour once, although both styles use it; the H&J set through the based-on style.
    EXPECT_EQ(dependencies(kPara, bodyId, 0), (Pairs{{kPara, baseId}, {kHj, hj}, {kColour, red}}));

    // Two styles whose next styles point at each other.
    auto a = named<CharacterStyleRecord>("A");
    auto b = named<CharacterStyleRecord>("B");
    // With -1 neither style names a colour, which leaves the next styles as the only references.
    a.character.colourId = b.character.colourId = -1;
    // The ring takes three steps because an id is known only after storing: A is stored without a
    // next style, B is stored pointing at A, and then A's record is rewritten to point at B.
    const int32_t aId = add<CharacterStyleResource>(tables->characterStyles, a);
    b.header.nextStyleId = aId;
    const int32_t bId = add<CharacterStyleResource>(tables->characterStyles, b);
    a.header.nextStyleId = bId;
    ASSERT_EQ(tables->characterStyles.storeResourceRecord(
                  const_cast<ResourceObject&>(entry(tables->characterStyles, aId)), &a, 1), 0);
    // The style asked about is in its own list, because B leads back to it. It is not followed a
    // second time, which is what ends the walk.
    EXPECT_EQ(dependencies(kChar, aId, 0), (Pairs{{kChar, bId}, {kChar, aId}}));
    EXPECT_EQ(dependencies(kChar, bId, 0), (Pairs{{kChar, aId}, {kChar, bId}}));

    // A missing resource is listed, not followed; H&J sets and dashes use nothing.
    auto orphan = named<ParagraphStyleRecord>("Orphan");
    orphan.header.basedOnId = 4000;
    orphan.hjSetId = -1;
    // No style has id 4000, so there is nothing to read below it, and the query still succeeds
    // with that one pair.
    EXPECT_EQ(dependencies(kPara, add<ParagraphStyleResource>(tables->paragraphStyles, orphan), 0), (Pairs{{kPara, 4000}}));
    EXPECT_EQ(dependencies(kHj, hj, 0), Pairs{});
}

TEST_F(ResourceNodesTest, ModulesReportWhatAnOutputStyleUsesThroughHook834) {
    const int32_t style = add<OutputSettingsDocument>(tables->outputStyles, SettingsDocument{});
    // This query has to come before the handler is registered; later the same call gives two
    // pairs.
    EXPECT_EQ(dependencies(kOutput, style, 0), Pairs{}) << "no handler, no references";

    // What the handler leaves for the test: a copy of the block it was given and the number of
    // calls. It reaches the handler through the data pointer, since the lambda captures nothing.
    struct Seen {
        ResourceDependenciesHookBlock block;
        int calls = 0;
    } seen;
    ASSERT_EQ(registerCodeHandler(
                  kProgramOwnerCode, kHookResourceDependencies,
                  [](void* raw, void* data) {
                      auto* s = static_cast<Seen*>(data);
                      s->block = *static_cast<ResourceDependenciesHookBlock*>(raw);
                      ++s->calls;
                      // Two whole entries and a stray half: only whole ones count.
                      const int32_t answer[] = {0x41424344, 12, kColour, 3, 99};
                      Handle h = Handle::fromRef(s->block.answer);
                      // The handle is sized before the copy and dereferenced only afterwards,
                      // since resizing may move its block. The five numbers form the pairs
                      // {0x41424344, 12} and {3, 3}, and the 99 left over is dropped.
                      HandleSetSize(h, sizeof answer);
                      std::memcpy(*h, answer, sizeof answer);
                      return 0;
                  },
                  kHookModeInTurn, 100, nullptr, &seen),
              0);
    // The handler names its own kind first, but the colour, with the smaller kind number, comes
    // first in the result.
    EXPECT_EQ(dependencies(kOutput, style, 0), (Pairs{{kColour, 3}, {0x41424344, 12}}));
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.block.kind, kOutput);
    EXPECT_EQ(seen.block.id, style);
    EXPECT_EQ(seen.block.direction, kDependenciesUsed);
    EXPECT_EQ(ObjectFromRef(seen.block.tables), tables);

    // Building a node asks the handler again, so the call count is checked before this line.
    OutputStyleNode node(tables, entry(tables->outputStyles, style));
    EXPECT_EQ(node.moduleKinds, (std::set<int32_t>{kColour, 0x41424344}));
    // The handler is still registered and would answer with two pairs, but none of them may appear
    // when users are asked for.
    EXPECT_EQ(dependencies(kOutput, style, 1), Pairs{}) << "nothing uses an output style";
}

TEST_F(ResourceNodesTest, DependencyEntriesCheckTheirArgumentsInOrder) {
    const int32_t hj = add<HyphenationSetResource>(tables->hyphenationSets, named<HjSetRecord>("H"));
    auto p = named<ParagraphStyleRecord>("P");
    p.hjSetId = static_cast<int16_t>(hj);
    // Gives the H&J set exactly one user, so the list below has one pair and index 1 is the first
    // one out of range.
    add<ParagraphStyleResource>(tables->paragraphStyles, p);
    ResourceDependencyList* list = nullptr;
    ASSERT_EQ(getResourceDependencies(tables, kHj, hj, 1, &list), 0);
    int32_t kind = 9, id = 9;
    ResourceDependencyList* out = nullptr;
    struct Case {
        const char* what;
        std::function<int32_t()> call;
        int32_t code;
    };
    // The codes follow the position of the bad argument, starting at 4: for
    // getResourceDependencies the tables are 4, kind 5, id 6, mode 7 and the out pointer 8. An id
    // that is well formed but not stored gets the same 6 as -1.
    const std::vector<Case> cases = {
        {"no tables", [&] { return getResourceDependencies(nullptr, kHj, hj, 0, &out); }, 4},
        {"kind", [&] { return getResourceDependencies(tables, 99, hj, 0, &out); }, 5},
        {"id -1", [&] { return getResourceDependencies(tables, kHj, -1, 0, &out); }, 6},
        {"mode", [&] { return getResourceDependencies(tables, kHj, hj, 2, &out); }, 7},
        {"no out", [&] { return getResourceDependencies(tables, kHj, hj, 0, nullptr); }, 8},
        {"missing", [&] { return getResourceDependencies(tables, kHj, 77, 0, &out); }, 6},
        {"at: no list", [&] { return resourceDependencyAt(nullptr, 0, &kind, &id); }, 4},
        {"at: no kind pointer", [&] { return resourceDependencyAt(list, 0, nullptr, &id); }, 6},
        {"at: no id pointer beats the index", [&] { return resourceDependencyAt(list, 5, &kind, nullptr); }, 7},
        {"at: index = count", [&] { return resourceDependencyAt(list, 1, &kind, &id); }, 5},
        {"at: negative index", [&] { return resourceDependencyAt(list, -1, &kind, &id); }, 5},
        {"dispose none", [&] { return disposeResourceDependencyList(nullptr); }, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reported.clear();
        kind = id = 9;
        // A pointer that is not null and is never followed, so that a call which clears it can be
        // told from one that leaves it alone.
        out = reinterpret_cast<ResourceDependencyList*>(1);
        EXPECT_EQ(c.call(), c.code);
        // Each failure must be reported exactly once; the list was emptied just before the call.
        EXPECT_EQ(reported, std::vector<int32_t>{c.code});
        if (std::string(c.what).rfind("at:", 0) == 0) {
            // The pointers given are preset before any test.
            EXPECT_EQ(kind, std::string(c.what) == "at: no kind pointer" ? 9 : 0);
            // The presets are kind 0 and id -1. A 9 remains only where the call was not given that
            // pointer.
            EXPECT_EQ(id, std::string(c.what) == "at: no id pointer beats the index" ? 9 : -1);
        } else if (std::string(c.what) != "no out" && std::string(c.what) != "dispose none") {
            EXPECT_EQ(out, nullptr);
        }
    }
    // A null list counts as empty here and reports nothing, whereas reading from it or disposing
    // of it is an error.
    EXPECT_EQ(resourceDependencyCount(nullptr), 0);
    EXPECT_EQ(resourceDependencyCount(list), 1);
    EXPECT_EQ(disposeResourceDependencyList(list), 0);
}

TEST_F(ResourceNodesTest, AFixupSetsTheStyleFieldOfTheNamedStyleInTheTarget) {
    auto a = named<ParagraphStyleRecord>("A");
    a.header.nextStyleId = 44;
    a.header.basedOnId = 45;
    a.hjSetId = -1;
    ParagraphStyleNode node(tables, entry(tables->paragraphStyles, add<ParagraphStyleResource>(tables->paragraphStyles, a)));
    ASSERT_EQ(node.resourceNodesOfKind(kPara).size(), 2u);
    // Position 0 is the next style and position 1 the based-on style; the two ids checked at the
    // end depend on this order.
    auto next = node.resourceNodesOfKind(kPara)[0]->makeFixup();
    auto basedOn = node.resourceNodesOfKind(kPara)[1]->makeFixup();
    ASSERT_TRUE(next && basedOn);
    EXPECT_EQ(next->name, "A");

    // A second, separate set of tables, which the test must dispose of itself.
    ResourceTables* target = apiNewResourceTables();
    auto t = named<ParagraphStyleRecord>("A");
    int32_t at = -1;
    ASSERT_EQ(target->paragraphStyles.addResource(ParagraphStyleResource(t), -1, &at), 0);
    // The fix-up finds its style in the target by the name it carries, A, and writes the given id
    // into the one field it was made for. So 7 and 8 end up in different fields of the same
    // record.
    next->apply(*target, 7);
    basedOn->apply(*target, 8);
    const auto& stored = static_cast<const ParagraphStyleResource*>(target->paragraphStyles.resourceAtIndex(at))->record;
    EXPECT_EQ(+stored.header.nextStyleId, 7);
    EXPECT_EQ(+stored.header.basedOnId, 8);
    apiDisposeResourceTables(target);

    // Other references make no fix-up.
    IdRef plain(3);
    EXPECT_EQ(plain.makeFixup(), nullptr);
}

}  // namespace
