// Item commands over a named-reference service kept in memory: executing sets the text
// and keeps the one before, undo puts it back, and the entry points release the command
// whatever its execution throws.
#include "items/item_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// Texts by name and value; a name can be made to throw an integer when set.
class MemoryReferences : public NamedReferenceService {
public:
    std::map<std::string, std::map<int32_t, std::string>> texts;
    std::map<std::string, int> throwOnSet;
    // Raised by each successful lookup and lowered by each release; it must be back at 0 when a
    // test ends.
    int held = 0;

    // A reference is the name's position in the sorted map plus 1, which keeps 0 free for an
    // unknown name; that answer is not counted as held. Adding a name that sorts earlier would
    // shift the references already given out.
    Reference lookup(const std::string& name, int32_t, int16_t) override {
        auto it = texts.find(name);
        if (it == texts.end()) return 0;
        ++held;
        return static_cast<Reference>(std::distance(texts.begin(), it) + 1);
    }
    bool accepts(Reference, int32_t) override { return true; }
    // Indexing the map means that a value without a text answers an empty string and gains an
    // entry.
    std::string textOf(Reference r, int32_t value) override { return entry(r)[value]; }
    void setText(Reference r, int32_t value, const std::string& text) override {
        const std::string& name = std::next(texts.begin(), r - 1)->first;
        // Throws before the text is stored, so a failed set leaves the earlier text in place.
        if (auto t = throwOnSet.find(name); t != throwOnSet.end()) throw t->second;
        entry(r)[value] = text;
    }
    void release(Reference) override { --held; }

private:
    std::map<int32_t, std::string>& entry(Reference r) { return std::next(texts.begin(), r - 1)->second; }
};

class ItemCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        refs.texts["page label"][key.ref()] = "A";
        setNamedReferenceService(&refs);
    }
    // Runs after the test body's own commands and parameters are destroyed, so references they
    // release at their end are counted. The service is unset first because refs lives only as long
    // as the fixture.
    void TearDown() override {
        setNamedReferenceService(nullptr);
        EXPECT_EQ(refs.held, 0) << "every looked-up reference is released";
    }
    std::string text() { return refs.texts["page label"][key.ref()]; }
    ItemTextParameter* parameter() { return new ItemTextParameter(static_cast<int32_t>(key.ref()), "page label"); }

    MemoryReferences refs;
    String key{"the key"};
};

TEST_F(ItemCommandTest, UndoRestoresTheTextFromBeforeTheFirstExecution) {
    ItemCommand command(parameter(), 7, 108, 0);
    EXPECT_FALSE(command.isDone()) << "nothing kept before it ran";
    EXPECT_EQ(command.execute(), 0);
    EXPECT_EQ(text(), "7");
    EXPECT_TRUE(command.isDone());
    EXPECT_TRUE(command.textMatches());
    // Changes the text behind the command's back. The second run sets "7" again but does not take
    // "B" into reply, so undo goes back to "A", the text from before the first run.
    refs.texts["page label"][key.ref()] = "B";
    EXPECT_EQ(command.execute(), 0);
    EXPECT_EQ(command.reply.str(), "A") << "the second run keeps the first run's text";
    EXPECT_EQ(command.undo(), 0);
    EXPECT_EQ(text(), "A");

    ItemCommand copy(command);
    EXPECT_EQ(copy.reply.str(), "A");
    EXPECT_NE(copy.parameter, command.parameter) << "the copy owns a clone of the parameter";
}

TEST_F(ItemCommandTest, ACommandThatMayNotRunAnswersWithoutChange) {
    // Without a parameter the command is not enabled: both directions answer the same code and the
    // stored text is not touched.
    ItemCommand command(nullptr, 7, 108, 0);
    EXPECT_EQ(command.execute(), kCommandNotEnabled);
    EXPECT_EQ(command.undo(), kCommandNotEnabled);
    EXPECT_TRUE(command.reply.empty());
    EXPECT_FALSE(command.isDone());
    EXPECT_EQ(text(), "A");
}

TEST_F(ItemCommandTest, TheEntryPointsRunTheCommandAndPassOnWhatTheyMust) {
    EXPECT_EQ(executeItemCommand("page label", 12, 108, 0, &key), 0);
    EXPECT_EQ(text(), "12");
    const String second("xii");
    // Here the given text is stored as it is and the number 0 plays no part in the result.
    EXPECT_EQ(executeItemCommandWithText("page label", 0, &second, &key), 0);
    EXPECT_EQ(text(), "xii");

    // The service throws from inside the run. This one code is turned into a result of 0, while 9
    // below reaches the caller; the check in TearDown shows that the reference is released either
    // way.
    refs.throwOnSet["page label"] = kCommandAlreadyDone;
    EXPECT_EQ(executeItemCommand("page label", 13, 108, 0, &key), 0) << "7 counts as done";
    refs.throwOnSet["page label"] = 9;
    EXPECT_THROW(executeItemCommand("page label", 14, 108, 0, &key), int);
    refs.throwOnSet.clear();
    // Caught by hand because EXPECT_THROW would check the type of the exception but not its value.
    try {
        executeItemCommand("no such name", 1, 108, 0, &key);
        ADD_FAILURE() << "an unknown name throws";
    } catch (int code) {
        EXPECT_EQ(code, kCommandUnknownName);
    }
}

TEST_F(ItemCommandTest, ObserversHearEachRunBeforeAndAfter) {
    // Writes two characters for each notice: "<" for a nonzero phase, ">" for zero, then "x" for
    // executing or "u" for undoing. One run and one undo give "<x>x<u>u", so the nonzero phase is
    // the one heard before.
    struct Ear : CommandObserver {
        std::string heard;
        bool commandNotice(int32_t phase, int32_t direction, int32_t, CommandObject*) override {
            heard += std::string(phase ? "<" : ">") + (direction ? "x" : "u");
            return true;
        }
    } ear;
    addCommandObserver(&ear);
    ItemCommand command(parameter(), 1, 108, 0);
    command.execute();
    command.undo();
    // The run after this must add nothing to heard. Ear is a local object, so it also has to be
    // off the list before the test returns.
    removeCommandObserver(&ear);
    command.execute();
    EXPECT_EQ(ear.heard, "<x>x<u>u");
}

TEST_F(ItemCommandTest, ParametersDescribeAndQualifyThemselves) {
    ItemTextParameter p(static_cast<int32_t>(key.ref()), "page label");
    EXPECT_TRUE(p.isRegistered());
    EXPECT_FALSE(p.isRegisteredWhenNamed()) << "no second name";
    String registered;
    EXPECT_EQ(p.registeredText(registered).str(), "A");
    ItemTextParameter unknown(1, "missing");
    EXPECT_FALSE(unknown.isRegistered());
    EXPECT_EQ(unknown.registeredText(registered).str(), kParameterFallbackText);
    String qualified;
    // With no second name, nothing stands before the separator.
    EXPECT_EQ(p.qualifiedText(qualified).str(), std::string(kParameterSeparatorText) + "page label");
    std::string described;
    p.describe(described);
    EXPECT_EQ(described, "page label=" + std::to_string(static_cast<int32_t>(key.ref())));
}

}  // namespace
