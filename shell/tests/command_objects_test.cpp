/*
 * Tests command objects through the text they leave behind. LoggingCommand adds its letter to a
 * shared log when it runs, and Ear turns observer notices into characters, so order, nesting and
 * early stops can be compared as plain strings. The CommandObjects fixture keeps one Ear
 * registered during each of its tests, while the recorder tests register a recorder as the
 * observer themselves. Whatever is registered is a local or a fixture member, so it is removed
 * again before it goes out of scope.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "shell/commands/command_objects.h"

namespace {

// A command that logs its runs into a shared text and answers a set status.
class LoggingCommand : public CommandObject {
public:
    LoggingCommand(std::string* log, char name, int32_t status = 0, int32_t flags = kEffective)
        : CommandObject(nullptr), log_(log), name_(name), status_(status) {
        // Combining keeps or drops a command by this flag: a command made with flags 0 is left out
        // of the composite.
        state1 = flags;
        state2 = 0;
    }
    LoggingCommand* clone() const override { return new LoggingCommand(*this); }
    int32_t execute() override {
        notifyCommandObservers(this, true, true, 1);
        *log_ += name_;
        // Sent whatever status_ is, so a failing child still closes its own pair of notices.
        notifyCommandObservers(this, false, true, 1);
        return status_;
    }
    // Logs the letter in upper case ('d' gives 'D') and sends no notices, unlike execute. What Ear
    // hears during a composite's undo is therefore the composite's own.
    int32_t undo() override {
        *log_ += static_cast<char>(name_ - 'a' + 'A');
        return status_;
    }
    bool executeEnabled() const override { return true; }
    bool undoEnabled() const override { return true; }

private:
    std::string* log_;
    char name_;
    int32_t status_;
};

// Hears the notices as text: <x before execute, >u after undo, and so on.
struct Ear : CommandObserver {
    std::string heard;
    bool commandNotice(int32_t phase, int32_t direction, int32_t flag, CommandObject*) override {
        EXPECT_EQ(flag, 1);
        // A nonzero phase is the notice before the run and a nonzero direction is an execution, so
        // the pair (1, 1) is written "<x" and (0, 0) is written ">u".
        heard += std::string(phase ? "<" : ">") + (direction ? "x" : "u");
        return false;
    }
};

class CommandObjects : public ::testing::Test {
protected:
    void SetUp() override { addCommandObserver(&ear); }
    void TearDown() override { removeCommandObserver(&ear); }
    std::string log;
    Ear ear;
};

TEST_F(CommandObjects, CombiningKeepsOnlyEffectiveCommandsInOrder) {
    LoggingCommand a(&log, 'a'), b(&log, 'b', 0, 0), c(&log, 'c');
    struct Case {
        CommandObject* self;
        CommandObject* other;
        bool after;
        std::string want;
        int32_t flags;
    };
    // The text gives both the commands kept and their order: c combined before a logs "ca".
    // Combining b with itself keeps nothing, which leaves state1 at 0, yet the empty composite
    // still executes with status 0.
    const Case cases[] = {
        {&a, &c, true, "ac", 2}, {&a, &c, false, "ca", 2}, {&a, &b, true, "a", 2}, {&b, &b, true, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.want);
        log.clear();
        CompositeCommand* both = k.after ? combineAfter(k.self, k.other) : combineBefore(k.self, k.other);
        EXPECT_EQ(both->state1, k.flags);
        EXPECT_EQ(both->state2, 0);
        EXPECT_EQ(both->execute(), 0);
        EXPECT_EQ(log, k.want);
        releaseCombined(both);  // a and c are still ours
    }
}

TEST_F(CommandObjects, CompositeStopsAtTheFirstFailureAndStillSendsTheAfterNotice) {
    CompositeCommand composite(1, 2, 0);
    composite.doList = {new LoggingCommand(&log, 'a'), new LoggingCommand(&log, 'b', 9),
                        new LoggingCommand(&log, 'c')};
    // The second child answers 9, which becomes the composite's status, and the third child never
    // runs.
    EXPECT_EQ(composite.execute(), 9);
    EXPECT_EQ(log, "ab");
    // The outer "<x" comes first, then "<x>x" from each of the two children that ran, then the
    // outer ">x".
    EXPECT_EQ(ear.heard, "<x<x>x<x>x>x");

    // Undo runs the undo list; a failure there is announced as an execution.
    composite.undoList = {new LoggingCommand(&log, 'd'), new LoggingCommand(&log, 'e', 5)};
    ear.heard.clear();
    EXPECT_EQ(composite.undo(), 5);
    // The closing notice is ">x" because the second child answered 5; an undo that succeeds closes
    // with ">u", as the completion test below shows.
    EXPECT_EQ(ear.heard, "<u>x");
    CompositeCommand* copy = composite.clone();
    EXPECT_EQ(copy->doList.size(), 3u);
    EXPECT_NE(copy->doList[0], composite.doList[0]) << "the clone copies its children";
    delete copy;
}

TEST_F(CommandObjects, CompletionRunsItsCallbackBetweenTheNotices) {
    // Static storage lets the lambda use the counter without a capture. It keeps its value between
    // runs of the test in one process, hence the reset below.
    static int calls;
    calls = 0;
    // Each run of the callback adds d[0] + d[2] = 1 + 1 = 2 to calls.
    CompletionCommand done(new CallbackHolder([](const std::array<uint8_t, 3>& d) { calls += d[0] + d[2]; }, {1, 0, 1}));
    EXPECT_EQ(done.userAction, 0);
    EXPECT_EQ(done.execute(), 0);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(ear.heard, "<x>x");
    ear.heard.clear();
    EXPECT_EQ(done.undo(), 0);
    EXPECT_EQ(ear.heard, "<u>u");
    CompletionCommand* copy = done.clone();
    copy->execute();
    // 2 from the first execution and 2 from the clone's: the undo in between added nothing, so it
    // does not run the callback.
    EXPECT_EQ(calls, 4) << "the clone has its own callback";
    delete copy;
}

TEST_F(CommandObjects, IdCommandsCannotBeUndone) {
    IdCommand command(4711);
    EXPECT_EQ(command.state1, 2);
    EXPECT_EQ(command.state2, 0);
    EXPECT_EQ(command.userAction, 1);
    EXPECT_EQ(command.undo(), kCommandNotAllowed);
    EXPECT_EQ(ear.heard, "") << "a refused undo sends no notice";
}

// Recorders: the top-level command is recorded when it ends; commands run inside it are not.
struct RecorderCase {
    const char* why;
    bool macro;
    bool excluded;
    // A composite is written "()" and any other command "c", whatever its own letter is.
    std::string want;  // the recorded commands' names, after two top-level runs
    // GoogleTest finds this function through the argument's type and prints the reason as the
    // parameter's value.
    friend void PrintTo(const RecorderCase& c, std::ostream* out) { *out << c.why; }
};

class Recorders : public ::testing::TestWithParam<RecorderCase> {};

TEST_P(Recorders, RecordTopLevelCommands) {
    const RecorderCase& k = GetParam();
    SCOPED_TRACE(k.why);
    std::string log;
    LastCommandRecorder last;
    MacroRecorder macro;
    CommandRecorder& recorder = k.macro ? static_cast<CommandRecorder&>(macro) : last;
    // Needed for the macro cases, since this recorder keeps nothing while it is off; the
    // last-command cases do not register it.
    macro.recordingOn = 1;
    addCommandObserver(&recorder);

    // A composite whose children run inside it: only the composite is recorded.
    CompositeCommand outer(1, 2, 0);
    outer.doList = {new LoggingCommand(&log, 'a'), new LoggingCommand(&log, 'b')};
    LoggingCommand second(&log, 'c');
    if (k.excluded) recorder.excludedCommand = &second;
    // The children send notices of their own while the composite is still in progress, and these
    // must not add entries.
    outer.execute();
    second.execute();
    removeCommandObserver(&recorder);

    std::string recorded;
    for (CommandObject* c : recorder.recording->doList) {
        if (auto* composite = dynamic_cast<CompositeCommand*>(c)) {
            recorded += "(";
            EXPECT_EQ(composite->doList.size(), 2u) << "the clone holds copies of the children";
            recorded += ")";
        } else {
            recorded += "c";
        }
    }
    EXPECT_EQ(recorded, k.want);
    EXPECT_EQ(recorder.inProgress, nullptr) << "the recorder is idle again";
    EXPECT_EQ(recorder.recording->state1, k.want.empty() ? 0 : 2);
}

// Each case runs the composite and then the plain command. Replacing leaves the later one, "c",
// and appending leaves both, "()c". With the plain command excluded the composite stays in both
// recorders, so an excluded command does not push out what was recorded before it.
INSTANTIATE_TEST_SUITE_P(
    All, Recorders,
    ::testing::Values(RecorderCase{"the last-command recorder replaces", false, false, "c"},
                      RecorderCase{"the macro recorder appends", true, false, "()c"},
                      RecorderCase{"an excluded command ends tracking unrecorded", false, true, "()"},
                      RecorderCase{"the macro recorder with the second excluded", true, true, "()"}));

TEST(MacroRecorder, RecordsNothingWhileOff) {
    std::string log;
    // recordingOn is left at its initial value, which is off.
    MacroRecorder macro;
    addCommandObserver(&macro);
    LoggingCommand a(&log, 'a');
    a.execute();
    removeCommandObserver(&macro);
    // The recording exists even though nothing was put into it; only its list is empty.
    EXPECT_TRUE(macro.recording->doList.empty());
    EXPECT_EQ(macro.inProgress, nullptr);
}

TEST(CommandRecorder, KeepsAtMostEightyCharactersOfItsName) {
    struct Named : CommandRecorder {
        // The false passed here goes with the null recording expected at the end.
        explicit Named(const char* text) : CommandRecorder(text, false) {}
        bool replaces() const override { return true; }
    };
    const std::string longName(200, 'n');
    Named named(longName.c_str());
    // Of the 200 characters given, the first 80 are kept: a long name is cut, not refused.
    EXPECT_EQ(std::string(named.name), std::string(80, 'n'));
    EXPECT_EQ(named.recording, nullptr);
}

}  // namespace
