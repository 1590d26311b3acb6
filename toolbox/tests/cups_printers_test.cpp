// The CUPS printers: destinations as the system's printers, a job's pass-through packets
// handed to the destination's job, failures answered and taken back, and no printers at
// all when no CUPS server answers.
#include "toolbox/cups_printers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <climits>
#include <cstring>
#include <map>
#include <optional>

namespace {

// What the fake sinks were asked to do, and which step should fail. The sinks keep only a pointer
// to it, so a test can read the record after the device is gone; it must outlive the backend and
// its devices.
struct FakeJobs {
    std::vector<std::string> started, titles;
    std::string bytes;
    int finished = 0, cancelled = 0;
    bool failStart = false, failWrite = false, failFinish = false;
};

class FakeSink : public CupsJobSink {
public:
    explicit FakeSink(FakeJobs* jobs) : jobs_(jobs) {}
    bool startJob(const std::string& destination, const std::string& title) override {
        // The comma sets the error text and then yields false. Nothing is recorded for a step that
        // fails.
        if (jobs_->failStart) return lastError = "No such printer", false;
        jobs_->started.push_back(destination), jobs_->titles.push_back(title);
        return true;
    }
    bool write(const void* data, size_t length) override {
        if (jobs_->failWrite) return lastError = "Disk full", false;
        jobs_->bytes.append(static_cast<const char*>(data), length);
        return true;
    }
    bool finishJob() override {
        if (jobs_->failFinish) return lastError = "Printer stopped", false;
        return ++jobs_->finished, true;
    }
    void cancelJob() override { ++jobs_->cancelled; }

private:
    FakeJobs* jobs_;
};

class FakeSystem : public CupsSystem {
public:
    explicit FakeSystem(FakeJobs* jobs) : jobs_(jobs) {}
    std::vector<CupsDestination> destinations() override { return list; }
    // Every sink writes into the same record, so jobs from different devices would add up there.
    std::unique_ptr<CupsJobSink> newJobSink() override { return std::make_unique<FakeSink>(jobs_); }
    bool defaultMedia(const std::string& destination, CupsMedia* out) override {
        const auto found = media.find(destination);
        if (found == media.end()) return false;
        *out = found->second;
        return true;
    }
    // Public so that a test can fill them in before the system is moved into a backend.
    std::vector<CupsDestination> list;
    std::map<std::string, CupsMedia> media;

private:
    FakeJobs* jobs_;
};

// A pass-through packet is a 16-bit length in host order followed by the data. A claimed length
// replaces the true one: packet("abc", 40) is five bytes long and says 40.
std::vector<uint8_t> packet(const std::string& text, std::optional<uint16_t> claimed = std::nullopt) {
    const uint16_t length = claimed ? *claimed : uint16_t(text.size());
    std::vector<uint8_t> bytes(2 + text.size());
    std::memcpy(bytes.data(), &length, 2);
    std::memcpy(bytes.data() + 2, text.data(), text.size());
    return bytes;
}

// Laser gives a model but no resolution; its draft instance is the default and gives two
// resolutions, one for each direction.
std::unique_ptr<CupsPrinterBackend> fakeBackend(FakeJobs* jobs) {
    auto system = std::make_unique<FakeSystem>(jobs);
    CupsDestination laser{"Laser", false, {{"printer-make-and-model", "Generic PostScript Printer"}}};
    CupsDestination draft{"Laser/draft", true, {{"printer-resolution", "600x1200dpi"}}};
    system->list = {laser, draft};
    return std::make_unique<CupsPrinterBackend>(std::move(system));
}

TEST(CupsPrinters, DestinationsAreTheSystemsPrintersAndTakeAJobsPostScript) {
    FakeJobs jobs;
    // The backend is installed for the whole process and points at the local record, so the test
    // takes it out again before it ends.
    setPrinterBackend(fakeBackend(&jobs));
    const std::vector<PrinterInfo> list = systemPrinters();
    // Two destinations make three printers, and they stand at 1 and 2, behind an entry that does
    // not come from the fake system. Index 3 is thus the first past the end.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].name, "Laser");
    EXPECT_EQ(list[2].name, "Laser/draft") << "an instance is a printer of its own";
    EXPECT_TRUE(list[1].postScript && list[2].postScript) << "CUPS converts PostScript for every queue";
    std::string name;
    EXPECT_TRUE(installedPrinterName(2, &name));
    EXPECT_EQ(name, "Laser/draft");
    EXPECT_FALSE(installedPrinterName(3, &name));
    EXPECT_FALSE(installedPrinterName(-1, &name));
    EXPECT_EQ(openPrinter(kPrintToFilePrinter), nullptr) << "the print-to-file printer writes its own file";
    EXPECT_EQ(openPrinter("Plotter"), nullptr);

    std::unique_ptr<PrintDevice> device = openPrinter("Laser");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->takesPostScript());
    EXPECT_EQ(device->names().device, "Laser");
    EXPECT_EQ(device->names().driver, "Generic PostScript Printer");
    EXPECT_EQ(device->names().port, "cups:");
    // Without a "printer-resolution" option the device works at 72 dots per inch. For the draft
    // queue's "600x1200dpi" the first number counts.
    EXPECT_EQ(device->resolution(), 72);
    EXPECT_EQ(openPrinter("Laser/draft")->resolution(), 600);

    const std::vector<uint8_t> before = packet("%!PS\n");
    // Results have three meanings throughout: above zero is done, zero is not taken, below zero is
    // an error.
    EXPECT_EQ(device->escape(kPrintPassThroughEscape, before.data(), int32_t(before.size())), 0) << "no document yet";
    ASSERT_GT(device->startDocument("Brochure"), 0);
    EXPECT_LT(device->startDocument("Again"), 0) << "one document at a time";
    EXPECT_GT(device->startPage(), 0);
    const std::vector<uint8_t> first = packet("%!PS\n"), second = packet("showpage\n");
    EXPECT_GT(device->escape(kPrintPassThroughEscape, first.data(), int32_t(first.size())), 0);
    EXPECT_GT(device->escape(kPrintPassThroughEscape, second.data(), int32_t(second.size())), 0);
    const std::vector<uint8_t> overlong = packet("abc", 40);
    EXPECT_EQ(device->escape(kPrintPassThroughEscape, overlong.data(), int32_t(overlong.size())), 0)
        << "a length past the packet's bytes is refused";
    // One byte is too short even for the packet's length field.
    EXPECT_EQ(device->escape(kPrintPassThroughEscape, first.data(), 1), 0);
    EXPECT_EQ(device->escape(4116, first.data(), int32_t(first.size())), 0) << "only the pass-through escape";
    EXPECT_GT(device->endPage(), 0);
    EXPECT_GT(device->endDocument(), 0);
    EXPECT_EQ(jobs.started, (std::vector<std::string>{"Laser"}));
    EXPECT_EQ(jobs.titles, (std::vector<std::string>{"Brochure"}));
    // Only the data of the two accepted packets arrives: the length fields are stripped, the
    // refused packets leave no trace, and starting and ending a page add nothing.
    EXPECT_EQ(jobs.bytes, "%!PS\nshowpage\n");
    EXPECT_EQ(jobs.finished, 1);
    EXPECT_LT(device->endDocument(), 0) << "no document to end";
    // Letting the device go is the moment an unfinished job would be cancelled, so the count is
    // read after it.
    device.reset();
    EXPECT_EQ(jobs.cancelled, 0) << "a finished job is not taken back";
    setPrinterBackend(nullptr);
}

TEST(CupsPrinters, FailuresAreAnsweredWithWhatTheSystemSaid) {
    struct Case {
        bool failStart, failWrite, failFinish;
        const char* said;
    };
    // One step fails in each case, and the steps before it succeed, so the text expected can only
    // come from that step.
    const Case cases[] = {{true, false, false, "No such printer"},
                          {false, true, false, "Disk full"},
                          {false, false, true, "Printer stopped"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        FakeJobs jobs;
        jobs.failStart = c.failStart, jobs.failWrite = c.failWrite, jobs.failFinish = c.failFinish;
        std::unique_ptr<CupsPrinterBackend> backend = fakeBackend(&jobs);
        std::unique_ptr<PrintDevice> device = backend->open("Laser");
        ASSERT_NE(device, nullptr);
        const std::vector<uint8_t> bytes = packet("%!PS\n");
        // When the start fails, the later steps are skipped and the device is let go with no job
        // to cancel.
        const bool started = device->startDocument("Doc") > 0;
        EXPECT_EQ(started, !c.failStart);
        if (started && c.failWrite) {
            EXPECT_LT(device->escape(kPrintPassThroughEscape, bytes.data(), int32_t(bytes.size())), 0);
        }
        if (started && c.failFinish) {
            EXPECT_LT(device->endDocument(), 0);
        }
        EXPECT_EQ(device->lastError(), c.said);
        device.reset();
        // A document the job never ended well is taken back when the printer is let go.
        EXPECT_EQ(jobs.cancelled, c.failWrite ? 1 : 0);
        EXPECT_EQ(jobs.finished, 0);
    }
}

// A destination's default media is the printer's page information in its dots; media the
// system gives that leave no printable area, or sides that do not fit, give none.
TEST(CupsPrinters, TheDefaultMediaIsThePrintersPage) {
    // Sizes are in hundredths of a millimetre: 21000 is 210 mm, and 423 is a sixth of an inch.
    const CupsMedia a4{21000, 29700, 423, 423, 423, 423};
    struct Case {
        const char* resolution;  // the queue's "printer-resolution", null for none
        CupsMedia media;
        bool known;
        PrinterPageInfo page;
        const char* why;
    };
    // A length becomes dots as length * resolution / 2540, rounded. A4's width at 72 dpi is 595.3,
    // so 595; a margin is 11.99, so 12; 595 - 12 - 12 leaves 571 to print on. In the last case the
    // sides come to about 8.1 billion dots, far past what 32 bits hold.
    const Case cases[] = {
        {nullptr, a4, true, {72, 595, 842, 12, 12, 571, 818}, "A4 with a 1/6 inch margin, in points"},
        {"600dpi", a4, true, {600, 4961, 7016, 100, 100, 4761, 6816}, "at 600 dpi"},
        {nullptr, {21590, 27940, 0, 0, 0, 0}, true, {72, 612, 792, 0, 0, 612, 792}, "Letter, borderless"},
        {nullptr, {21000, 29700, 10500, 0, 10500, 0}, false, {}, "margins across the whole width"},
        {nullptr, {21000, 29700, -1, 0, 0, 0}, false, {}, "a negative margin"},
        {nullptr, {0, 29700, 0, 0, 0, 0}, false, {}, "no width"},
        {"9600dpi", {INT32_MAX, INT32_MAX, 0, 0, 0, 0}, false, {}, "dots past 32 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        FakeJobs jobs;
        auto system = std::make_unique<FakeSystem>(&jobs);
        CupsDestination laser{"Laser", true, {}};
        if (c.resolution) laser.options["printer-resolution"] = c.resolution;
        // Plain has no entry in the media map, so the system answers false for it.
        system->list = {laser, CupsDestination{"Plain", false, {}}};
        system->media["Laser"] = c.media;
        CupsPrinterBackend backend(std::move(system));
        std::unique_ptr<PrintDevice> device = backend.open("Laser");
        ASSERT_NE(device, nullptr);
        PrinterPageInfo page;
        ASSERT_EQ(device->pageInfo(&page), c.known);
        // A refused page has nothing to compare.
        if (!c.known) continue;
        EXPECT_EQ(page.resolution, c.page.resolution);
        EXPECT_EQ(page.paperWidth, c.page.paperWidth);
        EXPECT_EQ(page.paperHeight, c.page.paperHeight);
        EXPECT_EQ(page.marginLeft, c.page.marginLeft);
        EXPECT_EQ(page.marginTop, c.page.marginTop);
        EXPECT_EQ(page.pageWidth, c.page.pageWidth);
        EXPECT_EQ(page.pageHeight, c.page.pageHeight);
        EXPECT_FALSE(backend.open("Plain")->pageInfo(&page)) << "a queue the system gives no media for";
    }
}

// A queue's "printer-type" bits say whether it prints colour (CUPS_PRINTER_COLOR, 8); a
// queue without them, or with text that is no number, is taken to print colour.
TEST(CupsPrinters, TheQueuesTypeSaysWhetherItPrintsColour) {
    struct Case {
        const char* type;  // null: the queue gives none
        bool colour;
    };
    // 8401100 is a colour laser's type as a server gives it, 8401092 the same type without
    // the colour bit.
    const Case cases[] = {{nullptr, true}, {"8401100", true}, {"8401092", false}, {"8", true},  {"0", false},
                          {"4294967295", true}, {"4294967296", true}, {"4x", true}, {"", true}};
    // Two of the numbers are picked to catch a careless parse. 4294967296 is one past 32 bits, and
    // cut down to them it would be 0, no colour; "4x" read only as far as the 4 would also lack
    // the colour bit. Both must count as no number, and so as colour. 4294967295 still fits and
    // has every bit set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "none");
        FakeJobs jobs;
        auto system = std::make_unique<FakeSystem>(&jobs);
        CupsDestination queue{"Queue", true, {}};
        // A null type leaves the option out altogether, while the empty text is stored as an
        // option with no content; the two are separate cases.
        if (c.type) queue.options["printer-type"] = c.type;
        system->list = {queue};
        CupsPrinterBackend backend(std::move(system));
        std::unique_ptr<PrintDevice> device = backend.open("Queue");
        ASSERT_NE(device, nullptr);
        EXPECT_EQ(device->colourPrinter(), c.colour);
    }
}

// The library itself, with no server to talk to: no printers, and a job to a queue that
// does not exist fails with the library's words.
TEST(CupsPrinters, WithoutAServerThereAreNoPrinters) {
    const char* server = std::getenv("CUPS_SERVER");
    // Copied before the variable is changed, since the pointer from getenv may not survive that.
    const std::string kept = server ? server : "";
    ::setenv("CUPS_SERVER", "/nonexistent/galley-cups.sock", 1);
    CupsPrinterBackend backend;
    EXPECT_TRUE(backend.printers().empty());
    EXPECT_EQ(backend.open("Laser"), nullptr);
    // The device is built directly because open gives null for a queue that is not listed; this
    // way the job reaches the library and its failure can be seen.
    CupsPrintDevice device(CupsDestination{"Laser", false, {}}, cupsLibrarySystem()->newJobSink());
    EXPECT_LT(device.startDocument("Doc"), 0);
    EXPECT_FALSE(device.lastError().empty());
    if (server) {
        ::setenv("CUPS_SERVER", kept.c_str(), 1);
    } else {
        ::unsetenv("CUPS_SERVER");
    }
}

}  // namespace
