/*
 * Drives the printer setup page over a job, with descriptions compiled from small PPD texts in the
 * test's own folders. A description is named in the job before the page opens or chosen in its
 * popup; the tests then compare what the page shows with what it has written into the settings
 * record. New PPD text counts only after the description table is refreshed, so that step comes
 * before opening the page or loading a device. Two tests use no page and load a device record
 * directly, which leaves them to dispose of its handles.
 */
#include "output/ui/printer_setup_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "output/device_description.h"
#include "output/ppd/description_folder.h"
#include "output/ppd/ppd_folder_list.h"
#include "output/ppd/ppd_tokenizer.h"
#include "output/ppd/printer_description_table.h"
#include "output/sheet_placement.h"
#include "output/tests/description_home_fixture.h"
#include "output/tests/ppd_sample.h"
#include "output/ui/page_layout_panes.h"
#include "output/ui/print_dialog_texts.h"
#include "output/ui/tests/print_page_fixture.h"
#include "resources/tests/program_resources.h"
#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

namespace {

// A setter with one paper, no custom paper and three resolution entries of two values.
const char* const kPlainPpd =
    "*PPD-Adobe: \"4.3\"\n*ModelName: \"Plain Setter\"\n*LanguageLevel: \"2\"\n"
    "*DefaultPageSize: Letter\n*PageSize Letter/US Letter: \"letter\"\n"
    "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n*PaperDimension Letter/US Letter: \"612 792\"\n"
    "*DefaultResolution: 300dpi\n*Resolution 300dpi: \"a\"\n*Resolution 300x300dpi: \"b\"\n*Resolution 600dpi: \"c\"\n";

// The description table with the two descriptions compiled from PPD files, as the program
// builds it at start-up, in folders of the test.
class PrinterSetupPageTest : public DescriptionHomeFixture {
protected:
    // Both files are written before the one refresh, which compiles them into the table that the
    // page lists.
    void SetUp() override {
        DescriptionHomeFixture::SetUp();
        writePpd(programPpd, "sample.ppd", kSamplePpd);
        writePpd(programPpd, "plain.ppd", kPlainPpd);
        ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    }
    // Finds a row by its text, so the tests do not depend on the order of the list; -1 means no
    // such row.
    int32_t rowNamed(OpenedPage<PrinterSetupPage>& o, int16_t item, const std::string& name) {
        for (int32_t i = 0; i < o.rows(item); ++i)
            if (o.rowText(item, i) == name) return i;
        return -1;
    }
};

using P = PrinterSetupPage;

TEST_F(PrinterSetupPageTest, ListsTheDescriptionsAndTheChosenOnesPapersAndResolutions) {
    SettingsJob job;
    setRecordText(job.s().printerDescriptionName, std::string("Plain Setter"));
    job.s().resolution = 1200;  // not in the list: the first row's resolution
    OpenedPage<P> o(new PrinterSetupPage(&job));
    // These two stop the test if a name is missing; otherwise a lookup of -1 could go on to be
    // compared with the popup's value.
    ASSERT_GE(rowNamed(o, P::kDescriptionPopup, "Plain Setter"), 0);
    ASSERT_GE(rowNamed(o, P::kDescriptionPopup, "Galley Test 600"), 0);
    EXPECT_EQ(o.value(P::kDescriptionPopup), rowNamed(o, P::kDescriptionPopup, "Plain Setter"));
    EXPECT_EQ(o.rows(P::kPaperPopup), 1);
    // The row shows the text after the slash in "Letter/US Letter", not the keyword before it.
    EXPECT_EQ(o.rowText(P::kPaperPopup, 0), "US Letter");
    // 300, 300 and 600: two rows.
    ASSERT_EQ(o.rows(P::kResolutionPopup), 2);
    EXPECT_EQ(o.rowText(P::kResolutionPopup, 0), "300");
    EXPECT_EQ(o.rowText(P::kResolutionPopup, 1), "600");
    // Opening the page has already replaced the job's 1200 with the first row's 300, before
    // anything was chosen.
    EXPECT_EQ(job.s().resolution, 300);
    EXPECT_EQ(o.value(P::kResolutionPopup), 0);
    // With a list of resolutions the popup serves, and the field for typing one is hidden.
    EXPECT_TRUE(o.state(P::kResolutionField) & kItemHidden);
    // Choosing a row writes the setting and also tells the other pages which part changed.
    o.choose(P::kResolutionPopup, 1);
    EXPECT_EQ(job.s().resolution, 600);
    EXPECT_EQ(o.host->details.back(), kRefreshResolution);
    // A standard paper shows its size greyed.
    EXPECT_EQ(o.text(P::kWidthField), "612");
    EXPECT_FALSE(o.enabled(P::kWidthField));
    EXPECT_FALSE(o.enabled(P::kOffsetField));
}

TEST_F(PrinterSetupPageTest, WithoutAResolutionListTheFieldOffersItsChoices) {
    // This PPD has no resolution entries at all, so the page has no list to fill the popup from.
    writePpd(programPpd, "nores.ppd",
             "*PPD-Adobe: \"4.3\"\n*ModelName: \"Bare Setter\"\n*LanguageLevel: \"2\"\n"
             "*DefaultPageSize: Letter\n*PageSize Letter/US Letter: \"letter\"\n"
             "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n*PaperDimension Letter/US Letter: \"612 792\"\n");
    ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    SettingsJob job;
    setRecordText(job.s().printerDescriptionName, std::string("Bare Setter"));
    // With no list to check against, 450 is kept and shown, unlike the 1200 of the test before.
    job.s().resolution = 450;
    OpenedPage<P> o(new PrinterSetupPage(&job));
    ASSERT_EQ(o.rows(P::kResolutionPopup), 0);
    EXPECT_FALSE(o.state(P::kResolutionField) & kItemHidden);
    EXPECT_EQ(o.text(P::kResolutionField), "450");
    ASSERT_EQ(o.rows(P::kResolutionField), 2);  // not an imagesetter: 300 and 600
    EXPECT_EQ(o.rowText(P::kResolutionField, 0), "300");
    o.choose(P::kResolutionField, 1);
    EXPECT_EQ(job.s().resolution, 600);
    // The length field's one choice is the automatic length; the position popup has its help.
    ASSERT_EQ(o.rows(P::kLengthField), 1);
    EXPECT_EQ(o.rowText(P::kLengthField, 0), printDialogText(19));
    // The help call goes straight to the dialog functions, so it needs the page's scope set here;
    // the OpenedPage helpers do that themselves.
    DlgPaneScope scope(o.page);
    EXPECT_EQ(DlgGetItemHelp(P::kPositionPopup), 200);
}

// A paper whose whole points pass the record's 16 bits (32767.9 rounds to 32768) is not
// offered, rather than offered cut to another size.
TEST_F(PrinterSetupPageTest, APaperPastSixteenBitPointsIsNotOffered) {
    // The banner's imageable width of 32767.4 rounds to 32767 and still fits in 16 bits; its paper
    // width of 32767.9 rounds to 32768 and does not. The paper size alone therefore rules it out,
    // while the letter size in the same file must stay.
    writePpd(programPpd, "wide.ppd",
             "*PPD-Adobe: \"4.3\"\n*ModelName: \"Wide Setter\"\n*LanguageLevel: \"2\"\n"
             "*DefaultPageSize: Letter\n*PageSize Letter/US Letter: \"letter\"\n*PageSize Banner/Banner: \"banner\"\n"
             "*ImageableArea Letter/US Letter: \"18 18 594 774\"\n*PaperDimension Letter/US Letter: \"612 792\"\n"
             "*ImageableArea Banner/Banner: \"0 0 32767.4 792\"\n*PaperDimension Banner/Banner: \"32767.9 792\"\n"
             "*DefaultResolution: 300dpi\n*Resolution 300dpi: \"a\"\n");
    ASSERT_EQ(refreshPrinterDescriptions(true), 0);
    OutputDeviceRecord device{};
    ASSERT_TRUE(loadDeviceDescription("Wide Setter", &device));
    ASSERT_TRUE(device.paperSizes);
    // The handle is a plain array of records with no count before it, so a size of one record
    // means that only one paper was kept.
    ASSERT_EQ(HandleSize(device.paperSizes), static_cast<int32_t>(sizeof(DevicePaperSize)));
    const auto* sizes = reinterpret_cast<const DevicePaperSize*>(*device.paperSizes);
    EXPECT_STREQ(sizes[0].name, "US Letter");
    EXPECT_EQ(sizes[0].paper.right, 612);
    // No job owns this local record, so its handles are disposed of here.
    HandleDisposeClear(&device.paperSizes);
    HandleDisposeClear(&device.resolutions);
}

TEST_F(PrinterSetupPageTest, CustomPaperEnablesItsFieldsAndZeroLengthIsAutomatic) {
    SettingsJob job;
    setRecordText(job.s().printerDescriptionName, std::string("Plain Setter"));
    OpenedPage<P> o(new PrinterSetupPage(&job));
    // Switches from a description without custom paper to one that has it, so the page must reload
    // the device and fill its popups again.
    o.choose(P::kDescriptionPopup, rowNamed(o, P::kDescriptionPopup, "Galley Test 600"));
    EXPECT_STREQ(job.s().printerDescriptionName, "Galley Test 600");
    // An id of 0 stands for custom paper; the standard papers have ids above 0, as the next choice
    // shows.
    EXPECT_EQ(job.s().paperSizeId, 0);
    EXPECT_TRUE(job.device()->stateFlags & kDeviceCustomPaper);
    EXPECT_TRUE(job.s().generalFlags & 1u);  // language level above 1
    // The custom paper is the last row of the popup, after the description's own papers.
    const int32_t custom = o.rows(P::kPaperPopup) - 1;
    EXPECT_EQ(o.rowText(P::kPaperPopup, custom), printDialogText(6));
    EXPECT_EQ(o.value(P::kPaperPopup), custom);
    for (int16_t item : {P::kWidthField, P::kLengthField, P::kOffsetField, P::kGapField}) EXPECT_TRUE(o.enabled(item));

    o.choose(P::kPaperPopup, rowNamed(o, P::kPaperPopup, "US Letter"));
    EXPECT_GT(job.s().paperSizeId, 0);
    EXPECT_FALSE(o.enabled(P::kWidthField));
    EXPECT_EQ(o.host->details.back(), kRefreshPaper);

    o.choose(P::kPaperPopup, custom);
    EXPECT_EQ(job.s().paperSizeId, 0);
    o.type(P::kLengthField, "1000");
    // Lengths are kept as 16.16 fixed points, so 1000 points are stored as 1000 * 65536 =
    // 65536000.
    EXPECT_EQ(job.s().customPaperLength, 1000 << 16);
    EXPECT_FALSE(job.s().extraFlags & kExtraAutomaticPaperLength);
    o.type(P::kLengthField, "0");
    EXPECT_EQ(job.s().customPaperLength, 0);
    EXPECT_TRUE(job.s().extraFlags & kExtraAutomaticPaperLength);
    // The field shows the automatic length's text, not the 0 that was typed.
    EXPECT_EQ(o.text(P::kLengthField), printDialogText(19));
    // Zero however written is the automatic length; a length below the smallest is refused.
    for (const char* zero : {"0.0", "00", " 0 "}) {
        SCOPED_TRACE(zero);
        // A real length first clears the automatic flag; without it the later spellings would pass
        // on the state left by the one before.
        o.type(P::kLengthField, "1000");
        o.type(P::kLengthField, zero);
        EXPECT_EQ(job.s().customPaperLength, 0);
        EXPECT_TRUE(job.s().extraFlags & kExtraAutomaticPaperLength);
    }
    o.type(P::kLengthField, "1000");
    // Ten points is too short and must neither be stored nor taken for zero: both the 1000 and the
    // cleared flag stay.
    o.type(P::kLengthField, "10");
    EXPECT_EQ(job.s().customPaperLength, 1000 << 16);
    EXPECT_FALSE(job.s().extraFlags & kExtraAutomaticPaperLength);
    o.type(P::kWidthField, "700");
    EXPECT_EQ(job.s().customPaperWidth, 700 << 16);
    o.type(P::kWidthField, "20000");  // beyond the largest paper: kept
    EXPECT_EQ(job.s().customPaperWidth, 700 << 16);
}

TEST_F(PrinterSetupPageTest, PagePositionIsLockedByTilingThumbnailsAndFit) {
    SettingsJob job;
    setRecordText(job.s().printerDescriptionName, std::string("Plain Setter"));
    // All three locks are cleared first, so the popup starts enabled whatever the default settings
    // hold.
    job.s().outputFlags &= ~(kOutputTilingMask | kOutputThumbnails | kOutputFitToPaper);
    OpenedPage<P> o(new PrinterSetupPage(&job));
    EXPECT_TRUE(o.enabled(P::kPositionPopup));
    o.choose(P::kPositionPopup, 2);
    EXPECT_EQ(job.s().extraFlags & kExtraPagePositionMask, kPositionCentredAcross);
    // One flag at a time, to show that each locks the popup by itself. The job is changed
    // directly, so the page learns of it from the refresh notice; clearing the flag and sending
    // the notice again must unlock the popup before the next pass.
    for (uint32_t flag : {kOutputManualTiling, kOutputThumbnails, kOutputFitToPaper}) {
        job.s().outputFlags |= flag;
        o.send(kDlgEventRefreshPart, kRefreshTiling);
        EXPECT_FALSE(o.enabled(P::kPositionPopup)) << flag;
        job.s().outputFlags &= ~flag;
        o.send(kDlgEventRefreshPart, kRefreshTiling);
        EXPECT_TRUE(o.enabled(P::kPositionPopup)) << flag;
    }
}

TEST_F(PrinterSetupPageTest, PrintersWithoutPostScriptDisableThePage) {
    SettingsJob job;
    // Set before the page opens, since the page reads it while it fills its items.
    job.postScript = false;
    OpenedPage<P> o(new PrinterSetupPage(&job));
    EXPECT_FALSE(o.enabled(P::kDescriptionPopup));
    // The paper list stays empty although the table holds descriptions with papers.
    EXPECT_EQ(o.rows(P::kPaperPopup), 0);
    EXPECT_FALSE(o.enabled(P::kNegativeBox));
    EXPECT_TRUE(o.state(P::kResolutionField) & kItemHidden);
}

}  // namespace

namespace {

// A built-in description whose file went after start-up is written again and loaded, and so
// is the fallback for a name that no record has.
TEST_F(PrinterSetupPageTest, ABuiltinDescriptionWhoseFileWentIsWrittenAgain) {
    ASSERT_GE(printerDescriptions().count(), 1);
    const std::string builtin = printerDescriptions().records[0]->descriptionPath;
    // Record 0 must be a built-in one, because its file is deleted below and only a built-in
    // description can be written again without a PPD file.
    ASSERT_TRUE(printerDescriptions().records[0]->builtIn);
    for (const char* name : {"Generic PostScript", "No Such Setter"}) {
        SCOPED_TRACE(name);
        // Reset in each pass, because the first one ends with index 0 current and the check below
        // would otherwise hold already.
        selectPrinterDescription(nullptr);
        // In the second pass this also proves that the first pass really wrote the file again,
        // since removing a file that is not there fails.
        ASSERT_EQ(std::remove(builtin.c_str()), 0);
        OutputDeviceRecord device{};
        EXPECT_TRUE(loadDeviceDescription(name, &device));
        EXPECT_TRUE(std::filesystem::exists(builtin));
        // The unknown name ends at the same record as the built-in's own name.
        EXPECT_EQ(currentDescriptionIndex(), 0);
        HandleDisposeClear(&device.paperSizes);
        HandleDisposeClear(&device.resolutions);
    }
}

}  // namespace
