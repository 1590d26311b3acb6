// Fuzz target: a stored settings record of arbitrary bytes unpacked into a layout and its
// view as the document reader and the view's set-up take it (unchecked), then the page
// queries and the switches between document and master pages run on it. The first byte
// picks the byte order and the layout's spreads; the record follows. No record may make
// a query divide by zero, read outside the spreads or leave the view inconsistent.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "document/document_settings_record.h"
#include "document/layout_view.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/scoped_test_document.h"
#include "document/view_control.h"
#include "document/view_pages.h"

namespace {

void check(bool sound) {
    if (!sound) std::abort();
}

void runQueries(LayoutView& view, int32_t masters) {
    const int16_t page = pageNumberAtScroll(view);
    check(page >= 0);
    absolutePageAtScroll(view);
    PageLocation at{};
    locatePageInView(view, &at, page, false);
    for (int32_t m : {1, masters, masters + 1, -1, 0}) {
        check(showMasterPage(view, m, true) == 0);
        check(view.showingMaster == (view.masterPage != 0 ? 1 : 0));
        check(view.masterPage >= 0 && view.masterPage <= masters);
        pageNumberAtScroll(view);
    }
    scrollViewBy(view, view.horizontalScroll & 0xFFFF, view.verticalScroll & 0xFFFF, nullptr, 0);
    pageNumberAtScroll(view);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool bigEndian = data[0] & 1;
    DocumentSettingsRecord record;
    if (!readSettingsRecord(data + 1, static_cast<int32_t>(size - 1), bigEndian, &record)) return 0;
    ScopedTestDocument document;
    DocumentRecord& layout = document.record();
    if (data[0] & 2) giveSpreads(layout, {2, 1}, {1, 2, 1});
    else giveSpreads(layout, {}, {3});
    unpackIntoDocument(record, layout);
    LayoutView& view = *layout.layoutView;
    view.setUpViewFromSettings(record);
    check(view.rowHeight >= 1);
    check(view.scale > 0);
    view.verticalScroll = static_cast<int32_t>(record.extraValues[0]);
    view.horizontalScroll = static_cast<int32_t>(record.extraValues[1]);
    runQueries(view, data[0] & 2 ? 3 : 0);
    view.restoreFromSettings(record);
    check(view.rowHeight >= 1);
    runQueries(view, data[0] & 2 ? 3 : 0);
    // What the layout keeps packs back into a record that reads the same.
    DocumentSettingsRecord again;
    packViewState(view, &again);
    DocumentSettingsRecord twice;
    uint8_t bytes[sizeof again];
    writeSettingsRecord(again, bytes, bigEndian);
    check(readSettingsRecord(bytes, sizeof bytes, bigEndian, &twice) && twice == again);
    return 0;
}
