// A print job that holds settings and a device record, and a dialog around one page that
// records the refresh-part details and setting-changed notices that the pages send.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "output/font_options.h"
#include "output/output_job.h"
#include "output/print_settings.h"
#include "toolbox/ui/dialog_manager.h"

class SettingsJob : public OutputJob {
public:
    SettingsJob() : options_(kPrintKindCode) { defaultPrinterSettings(settings_, false); }
    ~SettingsJob() override {
        HandleDisposeClear(&device_.paperSizes);
        HandleDisposeClear(&device_.resolutions);
        HandleDisposeClear(&device_.spotScreens);
    }
    PrintSettings* settings() override { return &settings_; }
    FontOptions* fontOptions() override { return &options_; }
    OutputDeviceRecord* device() override { return &device_; }
    bool isPostScriptPrinter() override { return postScript; }
    bool hasDocument() override { return document; }
    PrintSettings& s() { return settings_; }
    bool postScript = true;
    bool document = false;

private:
    PrintSettings settings_{};
    FontOptions options_;
    OutputDeviceRecord device_;
};

// A device's spot screen list of two plates, kSpotA following process cyan and kSpotB
// magenta; the document's plate list of a job over it holds the process kinds and kSpotA.
constexpr int16_t kSpotA = 21, kSpotB = 22;
inline Handle twoSpotScreens() {
    Handle list = HandleNewClear(4 + 2 * int32_t(sizeof(PlateScreen)));
    const uint32_t count = 2;
    std::memcpy(*list, &count, 4);
    for (int i = 0; i < 2; ++i) {
        PlateScreen r{};
        r.screenId = i ? kSpotB : kSpotA;
        r.plateIndex = uint8_t(i);
        std::memcpy(*list + 4 + i * sizeof r, &r, sizeof r);
    }
    return list;
}

class PageHost : public DialogPane {
public:
    PageHost() : DialogPane(4001) {}
    int32_t handleEvent(DialogEvent& event) override {
        if (event.code == kDlgEventDefineItems) DlgDefineItem(10, DlgItemKind::paneArea);
        if (event.code == kDlgEventSettingChanged) ++changes;
        if (event.code == kDlgEventRefreshPart) details.push_back(static_cast<int32_t>(event.value));
        return 0;
    }
    int changes = 0;
    std::vector<int32_t> details;
};

// Opens the page in a dialog; its item calls run inside the page.
template <class Page>
struct OpenedPage {
    explicit OpenedPage(Page* p) {
        host = new PageHost;
        dialog = DlgOpenModeless(host);
        previous = DlgSetCurrent(dialog);
        page = p;
        EXPECT_EQ(DlgAddPane(10, page), 0);
    }
    ~OpenedPage() {
        DlgRestoreCurrent(previous);
        DlgClose(dialog);
    }
    OpenedPage(const OpenedPage&) = delete;
    OpenedPage& operator=(const OpenedPage&) = delete;
    int32_t state(int16_t item) {
        DlgPaneScope scope(page);
        return DlgGetItemState(item);
    }
    bool enabled(int16_t item) { return state(item) & kItemEnabled; }
    int32_t value(int16_t item) {
        DlgPaneScope scope(page);
        return DlgGetItemValue(item);
    }
    std::string text(int16_t item) {
        DlgPaneScope scope(page);
        return DlgGetItemText(item);
    }
    void click(int16_t item) {
        DlgPaneScope scope(page);
        DlgClickItem(item);
    }
    void choose(int16_t item, int32_t row) {
        DlgPaneScope scope(page);
        DlgChooseRow(item, row);
    }
    void type(int16_t item, const std::string& t) {
        DlgPaneScope scope(page);
        DlgTypeText(item, t);
    }
    int32_t rows(int16_t item) {
        DlgPaneScope scope(page);
        return DlgListRowCount(item);
    }
    std::string rowText(int16_t item, int32_t row) {
        DlgPaneScope scope(page);
        return DlgListGetRowText(item, row);
    }
    void send(uint32_t code, intptr_t value = 0) { DlgSendCommand(dialog, code, -1, value); }
    PageHost* host;
    Page* page;
    DialogRecord* dialog;
    DialogRecord* previous;
};
