// The port's clip helpers and the error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "toolbox/device_context.h"
#include "toolbox/drawing_port.h"
#include "toolbox/regions.h"
#include "toolbox/tests/memory_canvas.h"
#include "toolbox/ui/error_messages.h"
#include "toolbox/ui/port_clips.h"

namespace {

// A 40 by 30 memory canvas with a port that is made current, because setClipOfCurrentPort and
// clipOfCurrentPort take no port. The port is unset as current before it is disposed of, so no
// pointer to it stays behind.
class PortClipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = PortNew(canvas.dc);
        PortSetCurrent(port);
    }
    void TearDown() override {
        PortSetCurrent(nullptr);
        PortDispose(port);
    }
    MemoryCanvas canvas{40, 30};
    DrawingPort* port = nullptr;
};

// Answers 7 so that a message really shown can be told from the other results: 1 when nothing
// needs showing, 0 when there is no reporter.
struct Recorder : ErrorReporter {
    int32_t show(const char* text) override {
        shown.push_back(text);
        return 7;
    }
    std::vector<std::string> shown;
};

}  // namespace

TEST_F(PortClipsTest, SettingTheClipRecordsACopyAndLimitsVisibility) {
    HRGN clip = CreateRectRgn(10, 5, 20, 15);
    setClipOfCurrentPort(clip);
    HRGN recorded = 0;
    EXPECT_FALSE(clipOfCurrentPort(&recorded)) << "no region is made";
    EXPECT_EQ(recorded, port->clipRegion);
    EXPECT_TRUE(EqualRgn(recorded, clip));
    DeleteObject(clip);  // the caller's region: the port keeps its own
    SysRect box{};
    EXPECT_EQ(GetRgnBox(port->clipRegion, &box), kRegionSimple);
    EXPECT_EQ(box.left, 10);

    IntRect clipBox{};
    portClipBox(port, &clipBox);
    EXPECT_EQ(clipBox.left, 10);
    EXPECT_EQ(clipBox.bottom, 15);
    // The clip covers 10 to 20 across and 5 to 15 down, so this rectangle shares the part from
    // 15,5 to 20,8 with it. The next one only meets the clip's corner at 10,5; right and bottom
    // edges are exclusive.
    EXPECT_TRUE(portRectVisible(port, {15, 0, 30, 8}));
    EXPECT_FALSE(portRectVisible(port, {0, 0, 10, 5}));
    EXPECT_FALSE(portRectVisible(port, {12, 12, 12, 14})) << "an empty rectangle";
    EXPECT_TRUE(portPointVisible(port, {12, 19}));   // v 12, h 19
    EXPECT_FALSE(portPointVisible(port, {12, 20}));
    EXPECT_FALSE(portPointVisible(port, {INT16_MAX, INT16_MAX}));

    HRGN fromClip = 0;
    newRegionFromClip(&fromClip);
    EXPECT_TRUE(RectInRegion(fromClip, &box));
    DeleteObject(fromClip);
    HRGN boxRegion = 0;
    EXPECT_TRUE(clipBoxRegion(&boxRegion));
    EXPECT_EQ(GetRgnBox(boxRegion, &box), kRegionSimple);
    EXPECT_EQ(box.right, 20);
    DeleteObject(boxRegion);

    EXPECT_FALSE(portRectVisible(nullptr, {0, 0, 5, 5}));
    IntRect none{1, 1, 1, 1};
    portClipBox(nullptr, &none);
    EXPECT_EQ(none.right, 0);

    // Drawing far from the origin: a clip box beyond 16 bits is no box, never a cut one.
    SelectClipRgn(canvas.dc, 0);
    // The origin moves the box's left edge to 70000, past the 32767 an int16_t can hold.
    SetWindowOrgEx(canvas.dc, 70000, 0, nullptr);
    IntRect far{1, 1, 1, 1};
    portClipBox(port, &far);
    EXPECT_EQ(far.left, 0);
    EXPECT_EQ(far.right, 0);
    SetWindowOrgEx(canvas.dc, 0, 0, nullptr);
}

TEST(PortClipHelpersTest, TheWholePlaneIsNeverMoved) {
    HRGN whole = CreateRectRgn(-32767, -32767, 32767, 32767);
    EXPECT_FALSE(offsetRegionUnlessWhole(whole, 5, 5));
    SysRect box{};
    GetRgnBox(whole, &box);
    EXPECT_EQ(box.left, -32767);
    HRGN part = CreateRectRgn(0, 0, 10, 10);
    EXPECT_TRUE(offsetRegionUnlessWhole(part, 0x10003, -2)) << "taken as 16-bit: 3";
    GetRgnBox(part, &box);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.top, -2);
    DeleteObject(whole);
    DeleteObject(part);
    emptyRoutine();
}

TEST(ErrorMessagesTest, CodesParametersAndReportingOnce) {
    std::string text;
    ErrorMessage plain(0, -39);
    plain.formatErrorCode(&text);
    EXPECT_EQ(text, "-39");
    ErrorMessage coded(0x46494C45, 12);  // 'FILE'
    coded.formatErrorCode(&text);
    EXPECT_EQ(text, "FILE:12");

    ListedErrorMessage listed(0, 1, 128);
    // Set after the listed message is constructed, because constructing one empties the
    // parameters, as the end of the test checks. Parameter 2 is null and expands to nothing.
    setMessageParams("zero", "one", nullptr, "three");
    struct Case { const char* in; const char* want; const char* why; };
    const Case cases[] = {
        {"a^1b^^c^", "aoneb^cone", "^1, ^^, then a lone ^ takes parameter 1"},
        {"^0^3", "zerothree", "by number"},
        {"^x", "zerox", "a ^ before another character keeps it"},
        {"^^^^", "^^", "doubled carets"},
        {"^^^^^", "^^zero", "a final lone ^ after doubled ones takes parameter 0"},
        {"^ ^ ^ ^ ^", "zero one  three ", "the fifth is not provided"},
    };
    // A lone ^ takes the next parameter by position, and a numbered one moves that position on
    // too, while ^^ does not. So the last ^ of "a^1b^^c^" takes parameter 1, but that of "^^^^^"
    // takes 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        std::string t = c.in;
        expandMessageParams(&t);
        EXPECT_EQ(t, c.want);
    }

    Recorder recorder;
    ErrorReporter* previous = setErrorReporter(&recorder);
    ErrorMessage never;
    EXPECT_EQ(reportErrorOnce(never), 1) << "a default message is never shown";
    EXPECT_EQ(reportErrorOnce(coded), 7);
    EXPECT_EQ(reportErrorOnce(coded), 1);
    ASSERT_EQ(recorder.shown.size(), 1u);
    EXPECT_NE(recorder.shown[0].find("(FILE:12)"), std::string::npos);
    EXPECT_EQ(reportError(coded), 7) << "reportError does not ask";
    // A copy starts out as not yet reported, although coded has been.
    ErrorMessage copy(coded);
    EXPECT_EQ(copy.reported, 0);
    // The recorder lives on this test's stack, so the global pointer to it must be replaced before
    // the test returns.
    setErrorReporter(previous);
    ErrorMessage again(0, 1);
    EXPECT_EQ(reportErrorOnce(again), 0) << "no reporter";
    ListedErrorMessage cleared(0, 1, 128);
    EXPECT_EQ(messageParams[0][0], 0);
}
