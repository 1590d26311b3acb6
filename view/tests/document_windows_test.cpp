// Hidden document windows and the documents' settings blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "document/current_document.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/tests/scoped_test_document.h"
#include "document/view_control.h"
#include "toolbox/drawing_port.h"
#include "toolbox/regions.h"
#include "toolbox/ui/windows.h"
#include "view/document_windows.h"

TEST(DocumentWindowsTest, TheHiddenDocumentGetsAPortFromAOnePixelWindow) {
    ScopedTestDocument doc;  // builds the table with its hidden document at index 25
    ASSERT_TRUE(documentTable().isValidDocumentIndex(scrapDocumentIndex));
    HWND window = createHiddenDocumentWindow(scrapDocumentIndex, nullptr);
    ASSERT_TRUE(window);
    SysRect client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right - client.left, 1);
    EXPECT_EQ(client.bottom - client.top, 1);
    DocumentWindowObject* object = documentWindowObjectOf(window);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(hiddenDocumentPort, object->port());
    LayoutView* view = documentTable().documentAtIndex(scrapDocumentIndex)->layoutView;
    if (view) {
        const IntRect r = viewContentRect(*view);
        EXPECT_EQ(r.right - r.left, 1) << "the window object answers the port's rectangle";
    }
    const int32_t windowsBefore = documentWindowCount;
    destroyDocumentWindow(scrapDocumentIndex, false);
    EXPECT_EQ(hiddenDocumentPort, nullptr);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(documentTable().isValidDocumentIndex(scrapDocumentIndex)) << "the document is released";
    EXPECT_EQ(documentWindowCount, windowsBefore);
    EXPECT_EQ(createHiddenDocumentWindow(scrapDocumentIndex, nullptr), 0u) << "no document, no window";
}

TEST(DocumentWindowsTest, SettingsBlocksComeFromPresetsDefaultsAndTheDocument) {
    ScopedTestDocument doc;
    EXPECT_EQ(defaultDocumentSettingsBlock(), defaultDocumentSettingsBlock()) << "built once";
    EXPECT_EQ(defaultDocumentSettingsBlock()->labelLengthLimit, 92);

    LayoutTypeSettings out{};
    out.flags0 = 0xAB, out.labelLengthLimit = 0xAB, out.scaleFactor = 0x1234;
    const LayoutTypeSettings untouched = out;
    apiGetDocumentSettings(nullptr, doc.index());  // nothing, and nothing reported
    apiGetDocumentSettings(&out, 0x7F00);  // an index of no open document
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    apiGetDocumentSettings(&out, 24);  // a free slot below the hidden document
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    apiGetDocumentSettings(&out, 0x10000 + doc.index());  // wider than an index: not cut to one
    EXPECT_EQ(std::memcmp(&out, &untouched, sizeof out), 0);
    apiGetDocumentSettings(&out, 0x8000);
    EXPECT_EQ(std::memcmp(&out, defaultDocumentSettingsBlock(), sizeof out), 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(defaultDocumentSettingsBlock());
    EXPECT_EQ(bytes[4] | bytes[5] << 8, 0x6000) << "the third field";
    EXPECT_EQ(bytes[11], 92);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 6) << "the ninth field";

    DocumentRecord& record = doc.record();
    record.ownTypeSettings.flags0 = 0x20;
    apiGetDocumentSettings(&out, doc.index());
    EXPECT_EQ(out.flags0 & 0x20, 0x20) << "the accumulated block, after folding in the pending one";
    record.presetKey = 0;
    resetDocumentSettings(record);
    EXPECT_EQ(std::memcmp(&record.ownTypeSettings, defaultDocumentSettingsBlock(), sizeof out), 0);
    record.presetKey = 0x7A7A7A7A;  // names no preset: the defaults
    record.ownTypeSettings.flags0 = 0x20;
    resetDocumentSettings(record);
    EXPECT_EQ(record.ownTypeSettings.flags0, 0);
}

TEST(DocumentWindowsTest, RegionBoxes) {
    HRGN r = CreateRectRgn(-3, 4, 10, 20);
    IntRect box{};
    EXPECT_TRUE(regionBoxToShortRect(r, &box));
    EXPECT_EQ(box.left, -3);
    EXPECT_EQ(box.bottom, 20);
    DeleteObject(r);
    EXPECT_FALSE(regionBoxToShortRect(0, &box));
    HRGN wide = CreateRectRgn(0, 0, 70000, 10);
    box = {1, 2, 3, 4};
    EXPECT_FALSE(regionBoxToShortRect(wide, &box)) << "a box beyond 16 bits is not cut";
    EXPECT_EQ(box.right, 3);
    DeleteObject(wide);
}
