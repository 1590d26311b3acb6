/*
 * Runs output jobs of the print and EPS kinds on a live hook bus and checks what reaches settings
 * sets, requests, modules, the progress display and the PostScript stream. A run asks the
 * installed OutputJobParts for a job, has it set up and then calls its pass; the tests put traced
 * parts in their place. The fixtures build on one another: the first starts the bus and the kinds,
 * the next adds the traced job and its hook watches, the last the progress calls. Parts, progress
 * calls, cancel installer and current stream are program-wide, so they have to be taken out before
 * the objects they refer to go.
 */
#include "output/output_kinds.h"
#include "output/output_pass_pieces.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "colour/output_item_colours.h"
#include "toolbox/object_refs.h"
#include "toolbox/api_error.h"
#include "output/ps_stream.h"
#include "output/output_passes.h"
#include "output/output_kind_adapter.h"
#include "document/document_operations.h"
#include "colour/colour_space_stack.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "document/layout_view.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/view_pages.h"
#include "modules/hook_bus.h"
#include "modules/hook_registration.h"
#include "modules/program_startup.h"
#include "output/glyph_collection.h"
#include "output/output_error.h"
#include "output/module_glyph_runs.h"
#include "output/output_requests.h"
#include "output/print_settings_objects.h"
#include "output/tests/run_kind.h"
#include "resources/output_style_entries.h"
#include "resources/output_styles.h"
#include "resources/resource_tables.h"
#include "resources/tests/program_resources.h"

namespace {

// The two kinds with the hook bus up; the program-wide sets are the test's own.
class OutputKindsTest : public ::testing::Test {
protected:
    // The bus has to be up before the kinds register on it, and the flush completes that
    // registration. The sets are removed last, because the registration is what makes them:
    // emptied any earlier, the list would fill again and the tests would find sets they did not
    // add.
    void SetUp() override {
        startHookBus();
        startOutputKinds();
        flushPendingHookRegistrations(kProgramOwnerCode);
        // The kinds' registration made default sets; the tests make their own.
        defaultResourceTablesHolder()->tables()->outputStyles.removeAll(1);
    }
    void TearDown() override {
        stopOutputKinds();
        defaultResourceTablesHolder()->tables()->outputStyles.removeAll(1);
        stopHookBus();
    }
    // A default set of the kind with one changed field in its group.
    void addDefaultSet(uint32_t kind, int16_t resolution) {
        // The set is marked as a default before it is added, since requests and
        // findDefaultOutputSettings look for the default set of a code. The resolution is changed
        // in the record first and then stored, so a test that reads the number back knows the
        // value came through the set and not from a fresh object.
        OutputSettingsDocument set("Default", kind);
        setSettingsNodeKind(set, kOutputSettingDefaultFlag, true);
        auto object = makePrintSettingsObject(kind);
        static_cast<PrintSettings*>(object->record())->resolution = resolution;
        object->storeToSet(nullptr, &set);
        int32_t at = 0;
        ASSERT_EQ(defaultResourceTablesHolder()->tables()->outputStyles.addResource(set, -1, &at), 0);
    }
    ProgramResources resources;
};

TEST_F(OutputKindsTest, ANewSetIsFilledByTheKindOfItsCodeAlone) {
    OutputSettingsDocument* set = nullptr;
    ASSERT_EQ(apiCreateOutputSettings(kEpsKindCode, 0, &set), 0);
    std::unique_ptr<OutputSettingsDocument> owned(set);
    EXPECT_TRUE(findSettingsGroup(*set, kProgramSettingsOwner)) << "the EPS kind stored its defaults";
    EXPECT_TRUE(findSettingsGroup(*set, kFontOptionsCode));
    EpsFormSettingsObject back;
    // A new EpsFormSettingsObject already holds the defaults, so the field is cleared before the
    // load. Otherwise the comparison below would also hold if loadFromSet had read nothing.
    back.settings.options.option22 = 0;
    back.loadFromSet(nullptr, set);
    EXPECT_EQ(back.settings.options.option22, EpsFormSettingsObject().settings.options.option22);
    // The group holds the EPS tree only: the print kind left the set alone.
    XmlElement group = findSettingsGroup(*set, kProgramSettingsOwner);
    ASSERT_EQ(group.childElements().size(), 1u);
    EXPECT_EQ(group.childElements()[0].name(), settingKey(72));
}

TEST_F(OutputKindsTest, ARequestCarriesEachKindsObjectFromItsSetUntilItGoes) {
    addDefaultSet(kPrintKindCode, 1200);
    ObjectRef ref = 0;
    ASSERT_EQ(apiNewOutputRequest(int32_t(kPrintKindCode), &ref), 0);
    OutputRequest* request = outputRequestOf(ref);
    ASSERT_NE(request, nullptr);
    OutputKind* print = outputKindOfCode(kPrintKindCode);
    OutputKind* eps = outputKindOfCode(kEpsKindCode);
    ASSERT_TRUE(print && eps);
    EXPECT_EQ(print->name(), "Print");
    auto* printObject = dynamic_cast<PrintFormSettingsObject*>(request->objectOf("Print"));
    ASSERT_NE(printObject, nullptr);
    EXPECT_EQ(printObject->settings.resolution, 1200) << "loaded from the default set of the request's code";
    auto* epsObject = dynamic_cast<EpsFormSettingsObject*>(request->objectOf("EPS"));
    ASSERT_NE(epsObject, nullptr) << "the EPS kind attaches its defaults";

    // The document operations move the record between the object and a document: a
    // module's value for the document (898) stores, the request for it (897) loads.
    ScopedTestDocument doc;
    // The 7 goes from the object into the document's record; the object is then cleared to 0, so
    // the 7 seen after the second call can only have come back from the document.
    printObject->settings.paperSizeId = 7;
    EXPECT_EQ(apiOutputForDocument(int32_t(ref), doc.id()), 0);
    EXPECT_EQ(reinterpret_cast<PrintSettings*>(*doc.record().outputSettings)->paperSizeId, 7);
    printObject->settings.paperSizeId = 0;
    EXPECT_EQ(apiOutputRequestForDocument(ref, doc.id()), 0);
    EXPECT_EQ(printObject->settings.paperSizeId, 7);

    EXPECT_EQ(apiDisposeOutputRequest(ref), 0);  // each kind takes its object back (under ASan: no leak)

    ObjectRef orphan = 0;
    ASSERT_EQ(apiNewOutputRequest(int32_t(fourCC("NONE")), &orphan), 0);
    EXPECT_EQ(outputRequestOf(orphan)->objectOf("Print"), nullptr) << "no set of the code: no object";
    EXPECT_EQ(apiDisposeOutputRequest(orphan), 0);
}

TEST_F(OutputKindsTest, AttachingANameTwiceThrowsAndKeepsTheFirst) {
    OutputRequest handle(kPrintKindCode);
    // The request holds plain pointers to these two objects. They are declared after it and so are
    // destroyed before it, which is why the test ends by detaching the first: no pointer to a dead
    // object is left in the request. The second detach finds the name free and answers null.
    PrintFormSettingsObject first, second;
    handle.attachObject("Mine", &first);
    try {
        handle.attachObject("Mine", &second);
        ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
        EXPECT_EQ(e.code(), 4);
    }
    EXPECT_EQ(handle.objectOf("Mine"), &first);
    EXPECT_EQ(handle.detachObject("Mine"), &first);
    EXPECT_EQ(handle.detachObject("Mine"), nullptr);
}

TEST_F(OutputKindsTest, AGlyphRunAddsEachGlyphWithItsCharacter) {
    // A font source with the single font 3, whose glyph numbers and character codes are the same.
    // The glyph run below gives characters that differ from its glyph numbers, so a character
    // looked up here instead of taken from the run would show.
    class OneFont : public GlyphFontSource {
    public:
        bool fontExists(int16_t font) override { return font == 3; }
        bool facts(FontKey key, Facts* out) override {
            *out = {key.font, key.style, 2, 10};
            return key.font == 3;
        }
        int32_t characterOfGlyph(FontKey, uint16_t g) override { return g; }
        uint16_t glyphOfCharacter(FontKey, uint32_t c) override { return static_cast<uint16_t>(c); }
    } fonts;
    GlyphCollection collection(&fonts);
    // Glyph 4 comes twice, first with character 65 and then with 97. The use count takes each
    // occurrence, 3 in all, while the character map keeps the first: 4 maps to 65. A lookup in the
    // font source would have given 4.
    const uint16_t glyphs[] = {4, 5, 4}, characters[] = {65, 66, 97};
    GlyphRun run;
    run.glyphs = glyphs;
    run.characters = characters;
    run.count = 3;
    run.font = 3;
    run.encodingSecond = 9;
    addGlyphRun(run, collection);
    FontGlyphEntry* entry = nullptr;
    ASSERT_TRUE(findFontEntry(collection, {3, 0}, &entry));
    EXPECT_EQ(entry->useCount, 3u);
    EXPECT_EQ(entry->glyphCharacters.at(4), 65);
    // The run sets only the second part of its encoding, so the key it is filed under is 0 for the
    // first part and 9 for the second.
    EXPECT_EQ(entry->primaryStyles[0].encodings.count(EncodingKey{0, 9}), 1u);
}

}  // namespace

namespace {

// A job whose pieces tell the test what they saw.
struct JobTrace {
    int made = 0, ended = 0, destroyed = 0, passes = 0, plainPasses = 0, setUps = 0, prepared = 0;
    // Starts as a pointer that is neither null nor a real tracker, so that null after a run means
    // a pass was called without one. It is only compared and must not be dereferenced.
    ProgressTracker* trackerInPass = reinterpret_cast<ProgressTracker*>(1);
    bool separationsInPass = false;
    std::vector<int16_t> hooks;
    uint32_t jobFlags = 0;
    uint32_t outputFlags = 0;
    bool goOn = true;
    bool throwInPass = false, throwOther = false;
};

class TracedJob : public KindJob {
public:
    // The flags and output flags are copied from the trace when the job is made, so a test has to
    // set them before the run; a later change reaches the next job only. The trace itself is held
    // by reference and written to in the destructor, so it must outlive the job.
    explicit TracedJob(JobTrace& t) : trace_(t) {
        flags = t.jobFlags;
        settings_.outputFlags = t.outputFlags;
    }
    ~TracedJob() override { ++trace_.destroyed; }
    void end(ProgressTracker*) override { ++trace_.ended; }
    void prepare() override { ++trace_.prepared; }
    const PrintSettings* settings() const override { return &settings_; }

private:
    JobTrace& trace_;
    PrintSettings settings_{};
};

// Records the hooks of a job and answers hook 766 as the test says.
class HookWatch : public HookRegistration {
public:
    HookWatch(int16_t hook, JobTrace& t) : HookRegistration(hook, 5, 100), trace_(t) {}
    // The hook's number is noted before anything else. All watches of a test share one list in the
    // trace, so the list gives the order of calls across different hooks and not just within one.
    int32_t handleHook(void* block) override {
        trace_.hooks.push_back(hookId());
        if (hookId() == kPrintJobEndedHook) succeeded = static_cast<PrintJobHookBlock*>(block)->succeeded;
        if (hookId() == kOutputJobStartHook && block) {
            const auto* started = static_cast<JobStartHookBlock*>(block);
            startedKind = started->outputKind;
            startedDocument = started->document;
            const auto* bytes = static_cast<const uint8_t*>(block);
            // The document, the kind and the job reference lie in bytes 8 to 19. The two ranges
            // checked here, 0 to 7 and 20 to 31, are what remains of the 32 bytes.
            startedRestZero = std::all_of(bytes, bytes + 8, [](uint8_t b) { return b == 0; }) &&
                              std::all_of(bytes + 20, bytes + 32, [](uint8_t b) { return b == 0; });
            // The reference is resolved inside the handler and only the answer is kept, because
            // the job is destroyed by the end of the run and the reference could not be checked
            // afterwards.
            startedJob = ObjectFromRef(static_cast<JobStartHookBlock*>(block)->job) != nullptr;
        }
        if (hookId() == kPrintJobSetUpHook) {
            // These fields are the module's answers, read by the run after the handler returns.
            // With the values the watch starts with, the job goes on and gets a tracker. A raw
            // titleRef is written after title and so replaces it when a test sets both.
            auto* b = static_cast<PrintSetUpHookBlock*>(block);
            b->cancel = cancel;
            b->progress = progress;
            if (title) b->title = title->ref();
            if (titleRef) b->title = titleRef;
        }
        return 0;
    }
    uint8_t cancel = 0;
    uint16_t progress = 1;
    const String* title = nullptr;
    StringRef titleRef = 0;  // a reference as it stands
    int succeeded = -1;
    int32_t startedKind = -1, startedDocument = -1;
    bool startedJob = false, startedRestZero = false;

private:
    JobTrace& trace_;
};

class RunJobTest : public OutputKindsTest {
protected:
    // The base fixture goes first, as the watches need a running bus and the flush at the end puts
    // them on it. The parts capture this fixture, so they may stay installed only as long as it
    // exists; TearDown takes them out.
    void SetUp() override {
        OutputKindsTest::SetUp();
        OutputJobParts parts;
        parts.makeJob = [this](uint32_t, const OutputJobRequest& r) {
            EXPECT_EQ(r.page, 1);
            ++trace.made;
            return std::make_unique<TracedJob>(trace);
        };
        parts.setUp = [this](uint32_t, KindJob&) {
            ++trace.setUps;
            // False stands for a user who closes the set-up with Cancel: the run then answers
            // kOutputUserStop and makes no pass.
            return trace.goOn;
        };
        parts.postScriptPass = [this](KindJob&, ProgressTracker* tracker) {
            ++trace.passes;
            trace.trackerInPass = tracker;
            trace.separationsInPass = outputWritesSeparations();
            // Both throws come after the pass has been counted and the tracker noted, so the trace
            // also describes a failing pass. One is an error with a code, the other a plain int,
            // to show that neither kind of exception leaves the run.
            if (trace.throwInPass) throw OutputError(7, kUnitOutputHandle, __LINE__, 0);
            if (trace.throwOther) throw 1;
        };
        setOutputJobParts(parts);
        for (int16_t hook : {kPrintJobBeginsHook, kPrintJobEndedHook, kPrintJobSetUpHook, kOutputJobStartHook})
            watches.push_back(std::make_unique<HookWatch>(hook, trace));
        flushPendingHookRegistrations(kProgramOwnerCode);
    }
    void TearDown() override {
        // The watches go while the bus still runs, since the base TearDown stops it. The parts are
        // emptied before the fixture they capture is gone.
        watches.clear();
        setOutputJobParts({});
        OutputKindsTest::TearDown();
    }
    HookWatch& watch(int16_t hook) {
        for (auto& w : watches)
            if (w->hookId() == hook) return *w;
        throw 0;
    }
    JobTrace trace;
    std::vector<std::unique_ptr<HookWatch>> watches;
};

TEST_F(RunJobTest, APrintJobRunsItsPassBetweenItsHooks) {
    OutputKind& print = *outputKindOfCode(kPrintKindCode);
    trace.outputFlags = kOutputSeparations;
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), 0);
    EXPECT_EQ(trace.setUps, 1);
    EXPECT_EQ(trace.passes, 1);
    EXPECT_NE(trace.trackerInPass, nullptr) << "a tracker of the job's progress";
    EXPECT_TRUE(trace.separationsInPass) << "the job's settings answer the separations query";
    // Hook 766 is watched as well but is not in the list: without kJobNoSetUpDialog the run asks
    // the setUp part and does not call that hook.
    EXPECT_EQ(trace.hooks, (std::vector<int16_t>{kPrintJobBeginsHook, kOutputJobStartHook, kPrintJobEndedHook}));
    EXPECT_EQ(watch(kPrintJobEndedHook).succeeded, 1);
    EXPECT_EQ(watch(kOutputJobStartHook).startedDocument, 5) << "hook 282 names the document";
    EXPECT_TRUE(watch(kOutputJobStartHook).startedJob) << "and the job while it runs";
    EXPECT_EQ(watch(kOutputJobStartHook).startedKind, 3) << "and its output kind";
    EXPECT_TRUE(watch(kOutputJobStartHook).startedRestZero) << "in a 32-byte block, the rest 0";
    EXPECT_EQ(trace.ended, 1);
    EXPECT_EQ(trace.destroyed, 1);
    EXPECT_EQ(currentOutputSetup(), nullptr) << "popped";
    EXPECT_EQ(print.progressTracker(), nullptr) << "gone when the outermost call ended";
    EXPECT_FALSE(outputWritesSeparations()) << "no job runs";
}

// Choosing a colour set-up in the dialog works out the job of the current set-up again;
// a set-up pushed over the job's (a plate walk's) is not a job's, and nothing is redone.
// The hooks of the job's start, of the beginning of its output and of its end, in order:
// 681 may refuse the job (213, before its set-up, with no pass and no 283); 326's block is
// kept with the job; 283 tells the result of a job whose output had begun.
class LifeWatch : public HookRegistration {
public:
    LifeWatch(int16_t hook, JobTrace& t) : HookRegistration(hook, 5, 100), trace_(t) {}
    int32_t handleHook(void* block) override {
        trace_.hooks.push_back(hookId());
        if (hookId() == kJobStartsHook) {
            auto* b = static_cast<JobStartsHookBlock*>(block);
            kind = b->outputKind, document = b->document, hadJob = ObjectFromRef(b->job) != nullptr;
            // An answer of 0 lets the job go on. Any other value set by the test, 7 below, refuses
            // it, and the run gives kJobRefusedByModule and not the module's number.
            b->answer = refuse;
        }
        // The mark is written into the block of hook 326 and looked for in the job's own copy at
        // the later start hook. Finding 0x5A there shows that the block was kept after the
        // handlers had filled it in, not before.
        if (hookId() == kOutputBeginsHook) static_cast<uint8_t*>(block)[15] = 0x5A;
        if (hookId() == kOutputJobStartHook) {
            if (KindJob* job = jobOfCurrentSetup()) keptByte = job->outputBeginsBlock[15];
        }
        if (hookId() == kJobFinishedHook) {
            auto* b = static_cast<JobFinishedHookBlock*>(block);
            result = b->result, finishedKind = b->outputKind, finishedDocument = b->document;
        }
        return 0;
    }
    int32_t refuse = 0, kind = -1, document = -1, result = -1, finishedKind = -1, finishedDocument = -1;
    bool hadJob = false;
    uint8_t keptByte = 0;

private:
    JobTrace& trace_;
};

TEST_F(RunJobTest, ModulesHearTheJobStartItsOutputBeginAndItsEnd) {
    // These watches write into the same list as the fixture's own. The start hook has one of each,
    // which is why kOutputJobStartHook stands twice in the expected order below.
    LifeWatch starts(kJobStartsHook, trace), begins(kOutputBeginsHook, trace), finished(kJobFinishedHook, trace);
    LifeWatch started(kOutputJobStartHook, trace);
    flushPendingHookRegistrations(kProgramOwnerCode);
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), 0);
    EXPECT_EQ(trace.hooks, (std::vector<int16_t>{kPrintJobBeginsHook, kJobStartsHook, kOutputBeginsHook,
                                                 kOutputJobStartHook, kOutputJobStartHook, kJobFinishedHook,
                                                 kPrintJobEndedHook}));
    EXPECT_EQ(starts.kind, 3);
    EXPECT_EQ(starts.document, 5);
    EXPECT_TRUE(starts.hadJob);
    EXPECT_EQ(started.keptByte, 0x5A) << "the job keeps what hook 326 filled in";
    EXPECT_EQ(finished.result, 0);
    EXPECT_EQ(finished.finishedKind, 3);
    EXPECT_EQ(finished.finishedDocument, 5);
    // A failing pass: 283 tells the failure.
    trace.hooks.clear();
    trace.throwInPass = true;
    EXPECT_NE(runKindForDocument(kPrintKindCode, 5), 0);
    EXPECT_NE(finished.result, 0);
    trace.throwInPass = false;
    // A refusal stops the job before its set-up: no pass, no 283; the job still ends.
    trace.hooks.clear();
    // The counts run on from the two jobs before, so the refusal is measured against saved values:
    // set-ups and passes stay as they were, and ended rises by one.
    const int setUps = trace.setUps, passes = trace.passes, ended = trace.ended;
    starts.refuse = 7;
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), kJobRefusedByModule);
    EXPECT_EQ(trace.setUps, setUps);
    EXPECT_EQ(trace.passes, passes);
    EXPECT_EQ(trace.ended, ended + 1);
    EXPECT_EQ(trace.hooks, (std::vector<int16_t>{kPrintJobBeginsHook, kJobStartsHook, kPrintJobEndedHook}));
}

TEST_F(RunJobTest, RefreshingTheCurrentJobPreparesTheJobOfTheCurrentSetUp) {
    EXPECT_EQ(refreshCurrentJob(), 0);  // no job runs
    // The checks sit inside the set-up part because only there is a job's set-up the current one
    // and under the test's control. The job has been prepared once by then, and a refresh makes it
    // twice.
    OutputJobParts parts;
    parts.makeJob = [this](uint32_t, const OutputJobRequest&) { return std::make_unique<TracedJob>(trace); };
    parts.setUp = [this](uint32_t, KindJob& job) {
        EXPECT_EQ(trace.prepared, 1);
        job.setup.screenPresetsBuilt = true;
        EXPECT_EQ(refreshCurrentJob(), 0);
        EXPECT_EQ(trace.prepared, 2);
        EXPECT_FALSE(job.setup.screenPresetsBuilt) << "presets are built again from the set-up";
        OutputSetup walk;
        // With this set-up on top, the current one belongs to no job, so the refresh answers 0 and
        // prepares nothing. It is a local object and has to be popped before the function returns,
        // or the stack would keep a pointer to it.
        pushOutputSetup(&walk);
        EXPECT_EQ(refreshCurrentJob(), 0);
        popOutputSetup(&walk);
        EXPECT_EQ(trace.prepared, 2);
        // Stopping here ends the run as a user's cancel, so no pass is needed and these parts
        // leave it out. The count of 2 checked after the run shows that ending the job prepares
        // nothing more.
        return false;
    };
    setOutputJobParts(parts);
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), kOutputUserStop);
    EXPECT_EQ(trace.prepared, 2);
}

TEST_F(RunJobTest, ACancelledSetUpAnswers7FFFAndStillEndsTheJob) {
    // This flag sends the question to hook 766 instead of the setUp part, so the cancel comes from
    // the watch. The job has been made by then; it is still ended and destroyed once, and the
    // set-up stack is empty again.
    trace.jobFlags = kJobNoSetUpDialog;
    watch(kPrintJobSetUpHook).cancel = 1;
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), kOutputUserStop);
    EXPECT_EQ(trace.passes, 0);
    EXPECT_EQ(trace.setUps, 0) << "hook 766 stands for the dialog";
    EXPECT_EQ(watch(kPrintJobEndedHook).succeeded, 0);
    EXPECT_EQ(trace.ended, 1);
    EXPECT_EQ(trace.destroyed, 1);
    EXPECT_EQ(currentOutputSetup(), nullptr);

    // No pass has run so far, so trackerInPass still holds its starting value. Null after this run
    // therefore shows both that the pass was called and that it got no tracker.
    watch(kPrintJobSetUpHook).cancel = 0;
    watch(kPrintJobSetUpHook).progress = 0;
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), 0);
    EXPECT_EQ(trace.trackerInPass, nullptr) << "a progress value of 0 makes no tracker";
}

TEST_F(RunJobTest, ASeparatedJobThatCannotKeepItsPlatesFails) {
    trace.outputFlags = kOutputSeparations;
    OutputJobParts parts;
    parts.makeJob = [this](uint32_t, const OutputJobRequest&) {
        ++trace.made;
        return std::make_unique<TracedJob>(trace);
    };
    // The job of no open document allocates nothing before its plate table.
    parts.setUp = [](uint32_t, KindJob&) {
        // Makes the next allocation fail. It is armed as the last act of the set-up so that the
        // failure falls on the plate table; armed sooner, it could hit an allocation of the job's
        // making and test something else.
        MemoryFailAllocation(1, false);
        return true;
    };
    parts.postScriptPass = [this](KindJob&, ProgressTracker*) { ++trace.passes; };
    setOutputJobParts(parts);
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), kApiStorageFailure);
    // The forced failure is switched off before the checks, so that it cannot strike in them or in
    // a later test.
    MemoryFailAllocation(0, false);
    EXPECT_EQ(trace.passes, 0) << "no pass without the plates";
    EXPECT_EQ(trace.destroyed, trace.made);
    EXPECT_EQ(watch(kPrintJobEndedHook).succeeded, 0);
}

TEST_F(RunJobTest, EpsJobsShowProgressUnlessWithoutInterfaceAndErrorsBecomeResults) {
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 0);
    EXPECT_NE(trace.trackerInPass, nullptr);
    EXPECT_EQ(trace.hooks, (std::vector<int16_t>{kOutputJobStartHook})) << "hooks 718 and 719 are the print kind's";
    // Applies to the jobs made from here on: the EPS kind makes no tracker for a job without
    // interface, although the same job without the flag had one.
    trace.jobFlags = kJobWithoutInterface;
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 0);
    EXPECT_EQ(trace.trackerInPass, nullptr);
    trace.throwInPass = true;
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 12) << "an OutputError of no known category is a general failure";
    trace.throwInPass = false;
    trace.throwOther = true;
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 12);
    // throwOther is still set. The result is the cancel and not 12, which shows that a refused
    // set-up ends the run before its pass is reached.
    trace.goOn = false;
    trace.jobFlags = 0;
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), kOutputUserStop);
    // The jobs so far ended by success, by exception and by cancel; equal counts show that none of
    // these ways leaks its job or destroys it twice.
    EXPECT_EQ(trace.made, trace.destroyed);
    setOutputJobParts({});
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 12) << "no job object: nothing pushed";
    EXPECT_EQ(currentOutputSetup(), nullptr);
}

}  // namespace

namespace {

// What the kinds hand the progress dialog.
struct ShownProgress {
    std::vector<std::string> titles, documents;
    std::vector<ProgressTracker*> trackers;
    int32_t nesting = 0;
};
// The calls installed by the fixture below capture nothing and reach the record through this
// function. It lives as long as the program, so SetUp resets it; otherwise one test would count
// another's titles.
ShownProgress& shown() {
    static ShownProgress s;
    return s;
}

class ProgressCallsTest : public RunJobTest {
protected:
    void SetUp() override {
        RunJobTest::SetUp();
        shown() = {};
        OutputProgressCalls calls;
        calls.setSecondTracker = [](ProgressTracker* t) {
            shown().trackers.push_back(t);
            return 0;
        };
        calls.setTitle = [](const std::string& t) {
            shown().titles.push_back(t);
            return 0;
        };
        calls.setDocumentLine = [](const std::string& t) {
            shown().documents.push_back(t);
            return 0;
        };
        // Stands for the count of output calls still running, which the kinds ask for at hook 801.
        // At its usual 0 a tracker goes with its run; a test sets 1 to act as if another call were
        // around it.
        calls.nesting = [] { return shown().nesting; };
        setOutputProgressCalls(calls);
    }
    void TearDown() override {
        setOutputProgressCalls({});
        RunJobTest::TearDown();
    }
};

TEST_F(ProgressCallsTest, AJobShowsItsTitleDocumentAndTracker) {
    ScopedTestDocument doc;
    EXPECT_EQ(runKindForDocument(kPrintKindCode, doc.id()), 0);
    EXPECT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
    EXPECT_EQ(shown().titles, (std::vector<std::string>{"Printing", "Exporting EPS"})) << "list 500, 112 and 705";
    ASSERT_EQ(shown().documents.size(), 2u);
    String title;
    documentDisplayTitle(doc.record(), title);
    EXPECT_EQ(shown().documents[0], std::string(title.view()));
    ASSERT_EQ(shown().trackers.size(), 2u);
    EXPECT_NE(shown().trackers[0], nullptr);

    // A module's hook-766 title wins; without a document the line is left alone.
    trace.jobFlags = kJobNoSetUpDialog;
    // Only the reference of this string reaches the hook's block, so the string has to live until
    // the run below is over. The inner block further down does the opposite on purpose, to get a
    // reference whose string is gone.
    const String moduleTitle("Proof run");
    watch(kPrintJobSetUpHook).title = &moduleTitle;
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 0), 0);
    EXPECT_EQ(shown().titles.back(), "Proof run");
    EXPECT_EQ(shown().documents.size(), 2u);
    // A reference that names no string any more gives no title: the kind's own is shown.
    StringRef stale = 0;
    {
        const String gone("Gone");
        stale = gone.ref();
    }
    watch(kPrintJobSetUpHook).title = nullptr;
    watch(kPrintJobSetUpHook).titleRef = stale;
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 0), 0);
    EXPECT_EQ(shown().titles.back(), "Printing");
}

// The tracker goes at the hook-801 that finds no output call left (the manager's count,
// which it lowers first); an inner call's end leaves it.
TEST_F(ProgressCallsTest, TheTrackerGoesOnlyWhenNoOutputCallIsLeft) {
    OutputKind& eps = *outputKindOfCode(kEpsKindCode);
    shown().nesting = 1;  // another call runs around the job
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 0);
    EXPECT_NE(eps.progressTracker(), nullptr) << "the outer call still runs";
    ProgressTracker* kept = eps.progressTracker();
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 0);
    EXPECT_EQ(shown().trackers.size(), 1u) << "a job inside neither makes nor replaces the tracker";
    EXPECT_EQ(trace.trackerInPass, kept);
    shown().nesting = 0;
    // The runs above ended with a count of 1 and kept the tracker. Now the count is 0 and the hook
    // is called by hand, with no block, so the kind must decide by the count alone.
    callHookHandlers(kHookAllModules, kOutputCallEndsHook, nullptr, 0, nullptr);
    EXPECT_EQ(eps.progressTracker(), nullptr);
}

TEST_F(RunJobTest, AnExportEndsItsFileAndWritesNothingAfterCancel) {
    PsStream stream;
    setCurrentPsStream(&stream);
    // The fixture's pass writes nothing to the stream, so the trailer is all that the export
    // itself adds.
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 0);
    EXPECT_EQ(stream.bytes, "%%EOF\n") << "the EPS pass's trailer";
    static CancelAction installed = nullptr;
    // The initialiser above works only once in the program's life, so a repeated test needs this
    // assignment. The variable is static because the installer and the pass capture nothing.
    installed = nullptr;
    setCancelActionInstaller([](CancelAction a) { installed = a; });
    OutputJobParts parts;
    parts.makeJob = [](uint32_t, const OutputJobRequest&) { return std::make_unique<KindJob>(); };
    parts.postScriptPass = [](KindJob&, ProgressTracker*) {
        psWriteText("page 1", kPsLineEndAfter);
        // Calls the action the export installed, in the middle of the page. The first line is
        // already in the stream; the text after this is dropped, and the run answers
        // kPostScriptCancelled.
        if (installed) installed();  // Cancel pressed during the page
        psWriteText("page 2", kPsLineEndAfter);
    };
    setOutputJobParts(parts);
    stream.bytes.clear();
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), kPostScriptCancelled);
    EXPECT_EQ(stream.bytes, "page 1\n") << "nothing after Cancel, no trailer either";
    // A print job after the cancelled export writes again, and the export's Cancel action
    // is not the print job's (a print code without a cancel routine here).
    setPrintCodeCalls({});
    stream.bytes.clear();
    // The same pass runs again and would call an action that was still installed. Both pages in
    // the stream show that neither the cancelled state nor the export's action carried over to the
    // print job.
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), 0);
    EXPECT_EQ(stream.bytes, "page 1\npage 2\n");
    // The stream is a local object and the installer and the error word are program-wide, so all
    // three are put back here. A left-over stream pointer would point at a dead object in the next
    // test.
    setCancelActionInstaller(nullptr);
    setCurrentPsStream(nullptr);
    outputErrorWord() = 0;
}

TEST_F(OutputKindsTest, TheKindsAreRegisteredAndAnswerTheirNamesAndRuns) {
    OutputKind& print = *outputKindOfCode(kPrintKindCode);
    std::string text;
    print.kindName(text);
    EXPECT_EQ(text, "Print");
    print.kindLabel(text);
    EXPECT_EQ(text, "Print");
    outputKindOfCode(kEpsKindCode)->kindLabel(text);
    EXPECT_EQ(text, "Save Page as EPS");

    // Hook 740 through the kind table's owner: the name, or with the flag the label.
    const OutputSetupStack* stack = outputSetupStack();
    // Both kinds belong to the program's own module, so the owner's code alone does not tell them
    // apart. The name has to be found by the kind's code, which is passed as the key below.
    ASSERT_EQ(stack->kinds.at(kEpsKindCode), moduleIdOfCode(kProgramOwnerCode));
    String name;
    moduleNameOfKey(stack, &name, kEpsKindCode, 0);
    EXPECT_EQ(name.view(), "EPS");
    moduleNameOfKey(stack, &name, kEpsKindCode, 1);
    EXPECT_EQ(name.view(), "Save Page as EPS");

    // Message 800 runs the kind's job and carries its own result back; the bus hears a
    // cancel as success and only a real failure as "not ready".
    static int passes = 0;
    passes = 0;
    OutputJobParts parts;
    parts.makeJob = [](uint32_t, const OutputJobRequest&) { return std::make_unique<KindJob>(); };
    parts.postScriptPass = [](KindJob&, ProgressTracker*) { ++passes; };
    setOutputJobParts(parts);
    EXPECT_EQ(runKindForDocument(kEpsKindCode, 5), 0);
    EXPECT_EQ(passes, 1) << "the EPS kind alone ran";
    parts.setUp = [](uint32_t, KindJob&) { return false; };
    setOutputJobParts(parts);
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), kOutputUserStop) << "a cancel passes as it is";
    // What the kinds' handlers answer the bus (the bus itself answers 0).
    static int32_t heard = 0;
    auto send = [](uint32_t kind, RunKindBlock& block) {
        block.document = 5;
        block.kind = kind;
        heard = 0;
        // The bus's own return value is ignored. The callback gets each handler's answer as its
        // last argument and keeps the last one that is not 0, so a kind that passes over the
        // message cannot hide the answer of the one that serves it.
        callHookHandlers(kHookAllModules, kRunOutputKindMessage, &block, 0, [](int16_t, int16_t, void*, int32_t r) {
            if (r) heard = r;
            return 0;
        });
        return heard;
    };
    RunKindBlock cancelled;
    EXPECT_EQ(send(kPrintKindCode, cancelled), 0) << "a cancel is no failure to the bus";
    // A result travels two ways: the block holds the kind's own result, here the cancel, while the
    // handler's answer to the bus was 0. For the missing job below both tell of a failure, but
    // with different codes.
    EXPECT_EQ(cancelled.result, kOutputUserStop);
    setOutputJobParts({});
    EXPECT_EQ(runKindForDocument(kPrintKindCode, 5), kApiStorageFailure) << "no job object: the kind's own 12";
    RunKindBlock failed;
    EXPECT_EQ(send(kPrintKindCode, failed), apiStatusNotReady);
    EXPECT_EQ(failed.result, kApiStorageFailure);
    EXPECT_EQ(runKindForDocument(fourCC("NONE"), 5), kApiStorageFailure) << "no module serves the kind";
}

// A run has its document current and its kind as the colour space while it lasts, the
// request's flags at 16 and the kind's result at 20 of the block; both states come back
// after it, also when a module's handler throws at the call's beginning.
TEST_F(OutputKindsTest, ARunHasItsDocumentAndColourSpaceForTheCallAndGivesThemBack) {
    startColourSpaceStack();
    ScopedTestDocument printed;
    // Made after the document to be printed, and so the current one when the run starts. The run
    // must therefore really switch documents, and give this one back at its end; with a single
    // document neither could be seen.
    ScopedTestDocument other;  // the current one
    static int32_t documentInPass = 0;
    static FourCharCode spaceInPass = 0;
    static uint32_t flagsInPass = 0;
    documentInPass = 0;
    spaceInPass = 0;
    OutputJobParts parts;
    parts.makeJob = [](uint32_t, const OutputJobRequest&) { return std::make_unique<KindJob>(); };
    parts.postScriptPass = [](KindJob& job, ProgressTracker*) {
        documentInPass = currentDocument() ? currentDocument()->documentId : 0;
        currentColourSpace(&spaceInPass);
        flagsInPass = job.flags;
    };
    setOutputJobParts(parts);
    FourCharCode before = 0;
    currentColourSpace(&before);
    const int32_t depth = colourSpaceDepth();
    OutputRequest request(kEpsKindCode);
    request.flags = kJobWithoutInterface;
    static RunKindBlock heard;
    heard = {};
    uint16_t watch = 0;
    ASSERT_EQ(registerHookHandler(kOutputCallEndsHook, [](void* block) {
        // The block is copied while the handler has it, since the pointer is good only during the
        // call. At hook 801 the kind has already run, so the copy shows the block as the run left
        // it.
        heard = static_cast<OutputCallBlock*>(block)->run;
        return int32_t(0);
    }, kHookModeInTurn, kHookPriorityFirst, &watch), 0);
    EXPECT_EQ(runOutputKind(printed.record().documentId, request), 0);
    unregisterHookHandler(kOutputCallEndsHook, watch);
    EXPECT_EQ(documentInPass, printed.record().documentId);
    EXPECT_EQ(spaceInPass, kEpsKindCode);
    EXPECT_EQ(flagsInPass & kJobWithoutInterface, kJobWithoutInterface) << "the request's flags reach the job";
    EXPECT_EQ(heard.flags, kJobWithoutInterface);
    EXPECT_EQ(heard.kind, kEpsKindCode);
    EXPECT_NE(heard.request, 0u) << "the request's reference at 24";
    EXPECT_EQ(currentDocument(), &other.record());
    FourCharCode after = 0;
    currentColourSpace(&after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(colourSpaceDepth(), depth);

    // A module that throws at the call's beginning: the run does not happen, and the
    // document and the colour space are given back.
    documentInPass = 0;
    // This handler throws before the kind is called. The exception leaves runOutputKind, unlike
    // one thrown in a pass, so the current document and the colour space must be restored on the
    // way out. documentInPass was set to 0 and staying 0 proves that no pass ran.
    ASSERT_EQ(registerHookHandler(kOutputCallBeginsHook, [](void*) -> int32_t { throw std::runtime_error("module"); },
                                  kHookModeInTurn, kHookPriorityFirst, &watch), 0);
    EXPECT_THROW(runOutputKind(printed.record().documentId, request), std::runtime_error);
    unregisterHookHandler(kOutputCallBeginsHook, watch);
    EXPECT_EQ(documentInPass, 0);
    EXPECT_EQ(currentDocument(), &other.record());
    EXPECT_EQ(colourSpaceDepth(), depth);

    // No module serves the kind: 12, and nothing is pushed or raised.
    OutputRequest unserved(fourCC("NONE"));
    // This kind and the silent one below give the same result for different reasons: this one is
    // not in the kind table, while the other is found there but its module does not answer the
    // message.
    EXPECT_EQ(runOutputKind(printed.record().documentId, unserved), kApiStorageFailure);
    EXPECT_EQ(colourSpaceDepth(), depth);
    // A kind registered for a module that never answers message 800 failed: its zeroed
    // result would have read as success.
    // The registry keeps its entries for the program's life: a repeated run finds it there.
    registerOutputKind(fourCC("SILK"), fourCC("SILM"));
    ASSERT_EQ(outputSetupStack()->kinds.count(fourCC("SILK")), 1u);
    OutputRequest silent(fourCC("SILK"));
    EXPECT_EQ(runOutputKind(printed.record().documentId, silent), kApiStorageFailure);
    EXPECT_EQ(colourSpaceDepth(), depth);
    setOutputJobParts({});
    clearColourSpaceStack();
}

TEST_F(OutputKindsTest, RegistrationMakesADefaultSetOfEachKindThatHasNone) {
    OutputStyleList& list = defaultResourceTablesHolder()->tables()->outputStyles;
    addDefaultSet(kPrintKindCode, 1200);
    // Restarting the kinds repeats their registration, this time with a print set already in the
    // list. Starting from an empty list, it would make a set for each kind, and nothing would show
    // that an existing one is respected.
    stopOutputKinds();
    startOutputKinds();
    flushPendingHookRegistrations(kProgramOwnerCode);
    ASSERT_EQ(list.count(), 2) << "the print kind had a set; the EPS kind gets one";
    OutputSettingsDocument* eps = findDefaultOutputSettings(kEpsKindCode);
    ASSERT_NE(eps, nullptr);
    // Set to 1 first, so that the 0 checked below must have been written by the call.
    uint8_t removable = 1;
    apiOutputSettingsProperty5(eps, &removable);
    EXPECT_EQ(removable, 0);
    OutputSettingsDocument* print = findDefaultOutputSettings(kPrintKindCode);
    PrintFormSettingsObject back;
    back.loadFromSet(nullptr, print);
    EXPECT_EQ(back.settings.resolution, 1200) << "the print kind's set was left as it was";
}

// A style editor run through hook 727 edits the set it names; without a set it answers 12.
TEST_F(OutputKindsTest, EditingASetRunsTheStyleEditorOnIt) {
    OutputSettingsDocument* set = nullptr;
    ASSERT_EQ(apiCreateOutputSettings(kPrintKindCode, 0, &set), 0);
    std::unique_ptr<OutputSettingsDocument> owned(set);
    // Declared after the set's owner and so released before it: the reference is withdrawn while
    // the set still exists.
    const LentObjectRef setRef(set);
    EditSettingsHookBlock block;
    EXPECT_EQ(callHookHandlers(kHookAllModules, kEditOutputSettingsHook, &block, 0, nullptr), 0) << "no set: no kind";
    // The same block gives two answers. Through the bus no kind takes it, as a kind is chosen by
    // its set, and the call ends with 0; asked directly, the kind itself reports the missing set
    // with 12.
    EXPECT_EQ(outputKindOfCode(kPrintKindCode)->editSettings(&block), 12);
    block.settings = setRef.ref();
    // An arbitrary mark: if it is still there after the call, nothing wrote a result. The editor
    // installed below writes 2, which must then replace it.
    block.result = 7;
    EXPECT_EQ(callHookHandlers(kHookAllModules, kEditOutputSettingsHook, &block, 0, nullptr), 0);
    EXPECT_EQ(block.result, 7) << "no style editor: nothing edited";
    setStyleEditorRunner([](uint32_t kind, OutputJob& editor, int32_t* result) {
        EXPECT_EQ(kind, kPrintKindCode);
        editor.settings()->resolution = 2400;
        editor.fontOptions()->includeAll = 0;
        // Changes made through the editor live in the job's own objects until this call writes
        // them to the set. The checks below load fresh objects from the set, so they would fail
        // without it.
        editor.commit();
        *result = 2;
        return 0;
    });
    EXPECT_EQ(callHookHandlers(kHookAllModules, kEditOutputSettingsHook, &block, 0, nullptr), 0);
    setStyleEditorRunner(nullptr);
    EXPECT_EQ(block.result, 2);
    PrintFormSettingsObject back;
    back.loadFromSet(nullptr, set);
    EXPECT_EQ(back.settings.resolution, 2400) << "the commit wrote the 'VKVT' group";
    FontOptions options(kPrintKindCode);
    options.loadFromSet(nullptr, set);
    EXPECT_EQ(options.includeAll, 0) << "and the 'VFDS' group";
}

TEST(OutputRequestFiles, CopiesAndReplacementsOfTheOutputFile) {
    OutputRequest handle(kPrintKindCode);
    // Starts out holding a file, so that finding it empty after the call shows that copyFile
    // cleared it and did not just leave it alone.
    std::optional<FileSpec> copy = FileSpec{};
    handle.copyFile(&copy);
    EXPECT_FALSE(copy) << "no file: none, and no error";
    const FileSpec file{0, 0, "out.eps"};
    handle.setFile(&file);
    handle.copyFile(&copy);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, "out.eps");
    // A file with an empty name is refused with paramErr. The check must come before the old file
    // is given up, as the request still has out.eps afterwards; only a null pointer removes the
    // file.
    const FileSpec bad{0, 0, ""};
    try {
        handle.setFile(&bad);
        ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
        EXPECT_EQ(e.code(), paramErr);
    }
    EXPECT_EQ(handle.file->name, "out.eps") << "a failed replacement keeps the old file";
    handle.setFile(nullptr);
    EXPECT_FALSE(handle.file);
}

TEST(ModuleGlyphRuns, FontsOfAMetafilePictureAreTheCollectorsEntries) {
    std::vector<FontKey> keys;
    EXPECT_EQ(fontsOf(nullptr, keys), 4);
    EXPECT_EQ(lastErrorCode(), 4);
    class TwoFonts : public MetafileGlyphCollector {
    public:
        void collectGlyphs(ItemObject*, GlyphCollection& c) override {
            addFontEntry({9, 1}, c);
            addFontEntry({2, 0}, c);
        }
    } collector;
    setMetafileGlyphCollector(&collector);
    // Just an address that is not null, to get past the check that answers 4. It does not point to
    // an item; this works because the collector above ignores its first argument, and it must not
    // be dereferenced.
    ItemObject* picture = reinterpret_cast<ItemObject*>(&keys);
    // One key is in the list beforehand. The collector adds two, and 3 in the end shows that
    // fontsOf appends and does not clear the caller's list.
    keys.push_back({1, 1});
    EXPECT_EQ(fontsOf(picture, keys), 0);
    // The collector is a local object, so it is dropped before it goes out of scope.
    dropMetafileGlyphCollector();
    EXPECT_EQ(keys.size(), 3u) << "appended after what was there";
    EXPECT_EQ(metafileGlyphCollector(), nullptr);
}

}  // namespace

namespace {

// A job starts at the page under the scroll position of the document's view, and at page 1
// where no page lies there.
TEST_F(OutputKindsTest, AJobStartsAtThePageUnderTheViewsScroll) {
    ScopedTestDocument doc;
    ProjectObject project(nullptr, 7);
    doc.record().project = &project;
    // The document's rows hold 1, 2 and 1 pages. Page 1 fills the first row, and pages 2 and 3
    // share the second, so a scroll of one row down and 37 across lies on page 3, as the first
    // case expects.
    giveSpreads(doc.record(), {2}, {1, 2, 1});
    doc.record().statusFlags |= kStatusPageNumbers;
    LayoutView* view = findDocumentView(&doc.record());
    ASSERT_NE(view, nullptr);
    view->setViewScale(kFixedOne);
    static std::vector<std::pair<int16_t, uint8_t>> asked;
    asked.clear();
    OutputJobParts parts;
    parts.makeJob = [](uint32_t, const OutputJobRequest& r) {
        asked.push_back({r.page, r.masterFlag});
        return std::make_unique<KindJob>();
    };
    setOutputJobParts(parts);
    struct Case {
        const char* why;
        int32_t vertical, horizontal;
        uint8_t master;
        std::pair<int16_t, uint8_t> want;
    };
    // Taken from the view and not written as a number, so that the first case stays on the second
    // row and the last one well above the first, whatever the height is.
    const int32_t row = view->rowHeight;
    const Case cases[] = {
        {"the second row's second page", row, 37, 0, {3, 0}},
        {"the master spread", 0, 0, 1, {1, 1}},
        {"above the first row: no page there", -row * 5, 0, 0, {1, 0}},
    };
    // The view's scroll and master state are set afresh for each case and the notes cleared, so
    // exactly one job is expected per case. The pair compared is the page and the master flag: on
    // the master spread the page is 1 with the flag 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->verticalScroll = c.vertical, view->horizontalScroll = c.horizontal;
        view->showingMaster = c.master;
        view->masterPage = c.master;
        asked.clear();
        EXPECT_EQ(runKindForDocument(kEpsKindCode, doc.id()), 0);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0], c.want);
    }
    view->showingMaster = 0, view->masterPage = 0;
    setOutputJobParts({});
    // The project is declared after the document and so is destroyed first. Clearing the pointer
    // keeps the document from holding a dead project while it is taken down.
    doc.record().project = nullptr;
}

}  // namespace
