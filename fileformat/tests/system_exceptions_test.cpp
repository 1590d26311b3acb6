// System exceptions translated into thrown codes, the policy that ends the process, the
// fault handlers, and the scoped view and clip state of the drawing code.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <vector>

#include "fileformat/port_geometry_probe.h"
#include "fileformat/system_exceptions.h"
#include "fileformat/view_scopes.h"
#include "toolbox/clock.h"
#include "toolbox/drawing_tools.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// What the modules were told, reset by each test.
std::vector<ExceptionHookBlock> gReported;
// Keeps a copy of the block rather than its address, so the tests can examine it after the call
// that reported it has returned.
void recordReport(ExceptionHookBlock* block) { gReported.push_back(*block); }

// Gives each test an empty report list, its own reporter and a settings file named by
// GALLEY_PROFILE. The reporter and the variable belong to the whole process, so TearDown must undo
// both, or later tests would run with them.
class SystemExceptions : public ::testing::Test {
protected:
    void SetUp() override {
        gReported.clear();
        setExceptionReporter(recordReport);
        const char* old = std::getenv("GALLEY_PROFILE");
        // The text is copied before setPolicy replaces the variable, because setenv may invalidate
        // the pointer from getenv. The separate flag tells a variable that was unset from one that
        // was empty.
        if (old) savedProfile_ = old;
        hadProfile_ = old != nullptr;
        setPolicy("translate");
    }
    void TearDown() override {
        setExceptionReporter(nullptr);
        if (hadProfile_) setenv("GALLEY_PROFILE", savedProfile_.c_str(), 1);
        else unsetenv("GALLEY_PROFILE");
    }
    void setPolicy(const char* value) {
        std::string path = folder_.path() + "/galley.ini";
        // The same key under [Other] says "end", so a reader that ignored sections would pick up
        // the wrong policy. The spaces around the real key test trimming. The stream is a
        // temporary, so the file is closed before the variable names it.
        std::ofstream(path) << "; settings\n[Other]\nSystemExceptions=end\n[errors]\n  SystemExceptions = " << value << "\n";
        setenv("GALLEY_PROFILE", path.c_str(), 1);
    }
    TempFolder folder_;
    std::string savedProfile_;
    bool hadProfile_ = false;
};

TEST_F(SystemExceptions, CodesAreThrownAfterTheModulesAreTold) {
    SystemExceptionRecord record{kExceptionIntegerDivideByZero, 0, nullptr};
    SystemExceptionPointers pointers{&record, nullptr};
    try {
        translateSystemException(kExceptionIntegerDivideByZero, &pointers);
        // Reached only if the call returns instead of throwing.
        ADD_FAILURE() << "nothing thrown";
    } catch (SystemExceptionCode code) {
        EXPECT_EQ(code, kExceptionIntegerDivideByZero);
    }
    ASSERT_EQ(gReported.size(), 1u);
    EXPECT_EQ(gReported[0].pointers, &pointers);
    EXPECT_EQ(gReported[0].reserved[0], 0u);
    record.code = kExceptionIntegerOverflow;
    // EXPECT_THROW checks only the type of what is thrown, so the inner handler checks the code
    // and throws it on.
    EXPECT_THROW(
        {
            try {
                translateSystemException(kExceptionIntegerOverflow, &pointers);
            } catch (SystemExceptionCode code) {
                EXPECT_EQ(code, kExceptionIntegerOverflow);
                throw;
            }
        },
        SystemExceptionCode);
}

// A breakpoint is neither thrown nor reported. An access violation isn't thrown either, but the
// translator and the filter each report it, which takes the count from 1 to 2. The filter answers
// 1 for both.
TEST_F(SystemExceptions, BreakpointsAndAccessViolationsPassOn) {
    SystemExceptionRecord record{kExceptionBreakpoint, 0, nullptr};
    SystemExceptionPointers pointers{&record, nullptr};
    EXPECT_NO_THROW(translateSystemException(kExceptionBreakpoint, &pointers));
    EXPECT_TRUE(gReported.empty());
    EXPECT_EQ(exceptionHookFilter(&pointers), 1);
    EXPECT_TRUE(gReported.empty());
    record.code = kExceptionAccessViolation;
    EXPECT_NO_THROW(translateSystemException(kExceptionAccessViolation, &pointers));
    EXPECT_EQ(gReported.size(), 1u);
    EXPECT_EQ(exceptionHookFilter(&pointers), 1);
    EXPECT_EQ(gReported.size(), 2u);
}

TEST_F(SystemExceptions, PolicyDecidesBetweenThrowingAndEnding) {
    struct Case { SystemExceptionCode code; uint32_t flags; bool policy; ExceptionAction want; };
    // The rows show what outranks what. A breakpoint passes on even with the policy set and the
    // flag present. An access violation ends the process only under the policy. Divide by zero
    // ends it only when the flag and the policy are both there, so without the policy it is
    // raised. Unknown codes are raised as well.
    const Case cases[] = {
        {kExceptionBreakpoint, kExceptionFlagNonContinuable, true, ExceptionAction::passOn},
        {kExceptionAccessViolation, 0, false, ExceptionAction::passOn},
        {kExceptionAccessViolation, 0, true, ExceptionAction::endProcess},
        {kExceptionIntegerDivideByZero, kExceptionFlagNonContinuable, true, ExceptionAction::endProcess},
        {kExceptionIntegerDivideByZero, kExceptionFlagNonContinuable, false, ExceptionAction::raise},
        {kExceptionFloatOverflow, 0, true, ExceptionAction::raise},
        {0x12345678, 0, false, ExceptionAction::raise},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(exceptionAction({c.code, c.flags, nullptr}, c.policy), c.want);
    }
    EXPECT_FALSE(exceptionPolicySwitch());
    setPolicy("end");
    // The same process saw false a moment ago, so the changed setting must take effect without a
    // restart.
    EXPECT_TRUE(exceptionPolicySwitch());
    SystemExceptionRecord record{kExceptionAccessViolation, 0, nullptr};
    SystemExceptionPointers pointers{&record, nullptr};
    // The call ends the process, so the death test runs it in a child. The parent sees only the
    // low eight bits of an exit status, hence the mask.
    EXPECT_EXIT(translateSystemException(kExceptionAccessViolation, &pointers),
                ::testing::ExitedWithCode(kExceptionExitStatus & 0xFF), "");
}

TEST_F(SystemExceptions, FaultSignalsEndTheProgramWithAMessage) {
    EXPECT_EQ(FaultSignalExceptionCode(SIGFPE, FPE_INTDIV), kExceptionIntegerDivideByZero);
    EXPECT_EQ(FaultSignalExceptionCode(SIGFPE, FPE_INTOVF), kExceptionIntegerOverflow);
    EXPECT_EQ(FaultSignalExceptionCode(SIGSEGV, SEGV_MAPERR), kExceptionAccessViolation);
    EXPECT_EQ(FaultSignalExceptionCode(SIGILL, ILL_ILLOPC), kExceptionIllegalInstruction);
    // The handlers are installed inside the statement, so they exist only in the child and the
    // test program keeps its own signal handling. The pattern is matched against what the child
    // writes to its error output.
    EXPECT_EXIT(
        {
            installFaultHandlers();
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(kExceptionExitStatus & 0xFF), "processor fault.*0xC0000005");
}

// A view that keeps its state in plain fields.
struct FakeView : PagedView {
    ViewOriginAndFlags state{10, 20, 1, 0, 0, 0x10000};
    int16_t page = 1;
    int calls = 0;
    ViewOriginAndFlags getViewOriginAndFlags() const override { return state; }
    void setViewOriginAndFlags(const ViewOriginAndFlags& s) override { state = s, ++calls; }
    // Moves the origin by 100 for each page, so page 3 is recognisable as 300.
    void setViewObjectPage(int16_t p) override { page = p, state.originV = int16_t(p * 100), ++calls; }
};

TEST(ViewScopes, ViewPageScopeShowsAPageAndGivesTheViewBack) {
    FakeView view;
    ViewOriginAndFlags before = view.state;
    {
        ViewPageScope scope(&view, 3);
        EXPECT_EQ(view.page, 3);
        EXPECT_EQ(view.state.originV, 300);
    }
    // Compares the origin and flags, which the scope must put back; the page field isn't checked
    // here.
    EXPECT_EQ(view.state, before);
    // Clears the count left by the first scope, so the check below shows that a scope without a
    // page calls no setter, on entry or on exit.
    view.calls = 0;
    { ViewPageScope none(&view, kNoViewPage); }
    EXPECT_EQ(view.calls, 0);
}

// ClipGet reads the clip of the current port, so the port asked about is made current for the
// moment and the earlier one put back. Without that, the check would disturb the current port that
// the tests examine.
bool clipHolds(DrawingPort* port, int32_t x, int32_t y) {
    DrawingPort* current = PortCurrent();
    PortSetCurrent(port);
    HRGN clip = CreateRectRgn(0, 0, 0, 0);
    ClipGet(clip);
    bool in = PtInRegion(clip, x, y);
    DeleteObject(clip);
    PortSetCurrent(current);
    return in;
}

TEST(ViewScopes, ClipScopesNarrowAndRestoreTheClip) {
    MemoryCanvas canvas(50, 50);
    DrawingPort* port = PortNew(canvas.dc);
    DrawingPort* other = PortNew(canvas.dc);
    PortSetCurrent(other);
    {
        // Left and right are both 10, so the rectangle has no width. Such a scope leaves the clip
        // as it was instead of clipping everything away.
        ClipRectScope empty(port, IntRect{10, 10, 10, 30}, ClipRectMode::both);
        EXPECT_TRUE(clipHolds(port, 40, 40));
    }
    {
        ClipRectScope scope(port, IntRect{5, 5, 20, 20}, ClipRectMode::both);
        EXPECT_TRUE(clipHolds(port, 10, 10));
        EXPECT_FALSE(clipHolds(port, 40, 40));
        EXPECT_TRUE(PtInRegion(port->clipRegion, 10, 10));
        EXPECT_FALSE(PtInRegion(port->clipRegion, 40, 40));
        // While the scope is open, the port that was current before it is held here; it becomes
        // current again at the end and this goes back to null.
        EXPECT_EQ(programSavedPort(), other);
        // The port's origin moves inside the scope and comes back.
        PortSetCurrent(port);
        PortSetOrigin(7, 9);
    }
    EXPECT_EQ(PortCurrent(), other);
    EXPECT_EQ(programSavedPort(), nullptr);
    EXPECT_EQ(port->portRect.left, 0);
    EXPECT_EQ(port->portRect.top, 0);
    EXPECT_TRUE(clipHolds(port, 40, 40));
    EXPECT_TRUE(PtInRegion(port->clipRegion, 40, 40));
    // Clears the current port first, so that it doesn't point to a disposed one.
    PortSetCurrent(nullptr);
    PortDispose(port);
    PortDispose(other);
}

TEST(ViewScopes, GeometryProbeTakesTheBoxesAndFlashesThemBack) {
    MemoryCanvas canvas(40, 30);
    SysRect all{0, 0, 40, 30};
    FillRect(canvas.dc, &all, HBRUSH(GetStockObject(kWhiteBrush)));
    DrawingPort* port = PortNew(canvas.dc);
    PortSetCurrent(port);
    PortSetOrigin(5, 7);
    SetRectRgn(port->clipRegion, 2, 3, 20, 25);
    PortGeometryProbe probe(port);
    probe.updateGeometry();
    // An origin of (5, 7) shifts the 40 by 30 port to 5..45 and 7..37. The clip box comes out as
    // it was set, and the visible box is shifted the other way, from 0..40 to -5..35.
    EXPECT_EQ(probe.portBox, (IntRect{5, 7, 45, 37}));
    EXPECT_EQ(probe.windowBox, (IntRect{2, 3, 20, 25}));
    EXPECT_EQ(probe.visibleBox, (IntRect{-5, -7, 35, 23}));
    // A region reaching these limits counts as unbounded and gives the open box, not a box shifted
    // by the origin.
    SetRectRgn(port->visRegion, -32768, -32768, 32767, 32767);
    probe.refreshGeometry();
    EXPECT_EQ(probe.visibleBox, kOpenBox);
    SetRectRgn(port->visRegion, 0, 0, 40, 30);
    PortSetOrigin(0, 0);

    // With the virtual clock the time spent waiting can be checked exactly.
    ClockSetVirtual(true);
    Raster before = canvas.raster();
    uint32_t start = TickCountMillis();
    probe.showBoxes(6);
    EXPECT_EQ(TickCountMillis(), start);  // no flag: no drawing, no wait
    probe.showPortBox = true;
    probe.showWindowBox = true;
    probe.showBoxes(6);
    EXPECT_EQ(TickCountMillis() - start, 4 * 100u);
    // The flashing must erase itself: after the last flash every pixel is as it was.
    EXPECT_TRUE(canvas.raster().samePixels(before));
    EXPECT_EQ(PortCurrent(), port);
    // The clock setting is shared by the process, so later tests need it switched back.
    ClockSetVirtual(false);
    PortSetCurrent(nullptr);
    PortDispose(port);
}

}  // namespace
