/*
 * Lists the system's CUPS destinations as printers and turns a print job into one PostScript
 * submission to the chosen queue. CupsPrinterBackend::open builds a CupsPrintDevice from a
 * destination, a sink and the paper the system reports. The device strips the length prefix from
 * pass-through packets and hands the rest to the sink, which collects it in a temporary file. CUPS
 * receives nothing of the document until endDocument makes the sink submit that file. Packets
 * count between startDocument and endDocument, and destroying the device in between discards what
 * was collected.
 */
#include "toolbox/cups_printers.h"

#include <cups/cups.h>

#include <charconv>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

// The port of a CUPS queue: never a file port, since CUPS and not the job decides where a
// queue's output goes.
constexpr const char* kCupsPort = "cups:";
constexpr const char* kMakeAndModel = "printer-make-and-model";

// IPP's successful answers, those that ignored or substituted an attribute included.
bool succeeded(ipp_status_t status) { return status >= IPP_STATUS_OK && status <= IPP_STATUS_OK_EVENTS_COMPLETE; }

// Appends the library's last message to our own text, as in "No such printer: " and then what CUPS
// said. With a null or empty message the text stands alone, without a dangling colon.
std::string lastCupsError(const char* what) {
    const char* said = cupsLastErrorString();
    return std::string(what) + (said && *said ? std::string(": ") + said : std::string());
}

// Submits a job once its document is whole: the PostScript is kept in an unnamed temporary
// file until then, so that a job that fails or is cancelled never reaches the printer.
class LibraryJobSink : public CupsJobSink {
public:
    // A file made by tmpfile is deleted when it is closed, so an abandoned job leaves no spool
    // behind.
    ~LibraryJobSink() override { cancelJob(); }

    // Splits "Laser/draft" into queue "Laser" and instance "draft"; a name without a slash is all
    // queue, and its empty instance goes to CUPS as null. A job still open on this sink is dropped
    // first. On failure there is no spool, so write and finishJob then fail too.
    bool startJob(const std::string& destination, const std::string& title) override {
        cancelJob();
        const size_t slash = destination.find('/');
        queue_ = destination.substr(0, slash);
        instance_ = slash == std::string::npos ? std::string() : destination.substr(slash + 1);
        title_ = title;
        // The queue must exist now, so that a printer gone since it was listed fails at once.
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.c_str(), instance_.empty() ? nullptr : instance_.c_str());
        if (!dest) return fail("No such printer");
        // The lookup was just a test of existence; submit looks the destination up again when the
        // document is complete.
        cupsFreeDests(1, dest);
        spool_ = std::tmpfile();
        if (!spool_) return fail("Cannot make the print spool file");
        return true;
    }

    // A zero length succeeds without touching data. A short write, such as on a full disk, fails
    // here but leaves the spool open, so the caller still has to cancel.
    bool write(const void* data, size_t length) override {
        if (!spool_) return fail("No print job");
        if (length && std::fwrite(data, 1, length, spool_) != length) return fail("Cannot write the print spool file");
        return true;
    }

    // The spool is closed whether or not the submission worked. A failed job therefore cannot be
    // finished a second time: it has to be started and written again.
    bool finishJob() override {
        if (!spool_) return fail("No print job");
        const bool sent = submit();
        std::fclose(spool_);
        spool_ = nullptr;
        return sent;
    }

    void cancelJob() override {
        if (spool_) std::fclose(spool_);
        spool_ = nullptr;
    }

private:
    // Returns false so that callers can record the error and leave in one statement. The text is
    // copied into lastError, so later CUPS calls, such as cancelling the job, do not change it.
    bool fail(const char* what) {
        lastError = lastCupsError(what);
        return false;
    }

    // Sends the spool as the single document of a new CUPS job. The returns before the destination
    // is found have nothing to release; after that, each path runs on to the end, where info and
    // dest are freed.
    bool submit() {
        // Writing left the position at the end of the file: without the rewind the first read
        // would find nothing and an empty document would be sent. C also requires a flush or a
        // seek between writing a stream and reading it.
        if (std::fflush(spool_) != 0 || std::fseek(spool_, 0, SEEK_SET) != 0) return fail("Cannot read the print spool file");
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue_.c_str(), instance_.empty() ? nullptr : instance_.c_str());
        if (!dest) return fail("No such printer");
        cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest);
        bool sent = false;
        int jobId = 0;
        if (!info) {
            fail("The printer does not answer");
        } else if (!succeeded(cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest, info, &jobId, title_.c_str(), 0, nullptr))) {
            // No job was created here, so there is none to cancel; from the next step on a job
            // exists and a failure has to cancel it.
            fail("The printer refused the job");
        } else if (cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest, info, jobId, title_.c_str(), CUPS_FORMAT_POSTSCRIPT, 0,
                                         nullptr, 1) != HTTP_STATUS_CONTINUE) {
            fail("The printer refused the document");
            cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
        } else {
            bool written = true;
            char buffer[32768];
            // Copies the spool in blocks and stops at the first one CUPS does not accept. A spool
            // of 70,000 bytes goes as 32,768, 32,768 and 4,464.
            for (size_t got; written && (got = std::fread(buffer, 1, sizeof buffer, spool_)) > 0;)
                written = cupsWriteRequestData(CUPS_HTTP_DEFAULT, buffer, got) == HTTP_STATUS_CONTINUE;
            // fread gives 0 both at the end of the file and on an error. Without asking ferror, a
            // spool that broke off halfway would count as completely sent.
            if (written && std::ferror(spool_)) written = false, fail("Cannot read the print spool file");
            else if (!written) fail("The document did not reach the printer");
            // The document is ended either way; one that did not arrive whole is cancelled.
            const bool finished = succeeded(cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest, info));
            // Reported only when the writing went well, so that an earlier and more exact message
            // is not overwritten.
            if (written && !finished) fail("The printer did not take the document");
            sent = written && finished;
            if (!sent) cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest, jobId);
        }
        if (info) cupsFreeDestInfo(info);
        cupsFreeDests(1, dest);
        return sent;
    }

    std::string queue_, instance_, title_;
    std::FILE* spool_ = nullptr;
};

class LibrarySystem : public CupsSystem {
public:
    // Copies names and options into strings of our own, since the library's array is freed before
    // returning. An instance is listed as "queue/instance", the form that startJob and
    // defaultMedia take apart again.
    std::vector<CupsDestination> destinations() override {
        cups_dest_t* dests = nullptr;
        const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        std::vector<CupsDestination> list;
        for (int i = 0; i < count && dests; ++i) {
            const cups_dest_t& dest = dests[i];
            if (!dest.name) continue;
            CupsDestination entry;
            entry.name = dest.name;
            if (dest.instance && *dest.instance) entry.name += std::string("/") + dest.instance;
            entry.isDefault = dest.is_default != 0;
            for (int o = 0; o < dest.num_options; ++o)
                if (dest.options[o].name && dest.options[o].value) entry.options[dest.options[o].name] = dest.options[o].value;
            list.push_back(std::move(entry));
        }
        cupsFreeDests(count, dests);
        return list;
    }
    std::unique_ptr<CupsJobSink> newJobSink() override { return std::make_unique<LibraryJobSink>(); }

    // Leaves out untouched when it answers false: for an unknown destination, one whose details
    // cannot be had, or one without a default size.
    bool defaultMedia(const std::string& destination, CupsMedia* out) override {
        const size_t slash = destination.find('/');
        const std::string queue = destination.substr(0, slash);
        const std::string instance = slash == std::string::npos ? std::string() : destination.substr(slash + 1);
        cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, queue.c_str(), instance.empty() ? nullptr : instance.c_str());
        if (!dest) return false;
        bool found = false;
        if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
            cups_size_t size{};
            if (cupsGetDestMediaDefault(CUPS_HTTP_DEFAULT, dest, info, 0, &size)) {
                *out = CupsMedia{size.width, size.length, size.left, size.top, size.right, size.bottom};
                found = true;
            }
            cupsFreeDestInfo(info);
        }
        cupsFreeDests(1, dest);
        return found;
    }
};

// Hundredths of a millimetre as dots at the resolution, rounded; false past 32 bits.
bool dotsOf(int32_t hundredths, int32_t resolution, int32_t* out) {
    // An inch is 2,540 hundredths of a millimetre, and adding half of that rounds to the nearest
    // dot. A width of 21,000 at 72 dots per inch gives (1,512,000 + 1,270) / 2,540 = 595. The
    // 64-bit product keeps large sizes from overflowing before the range check.
    const int64_t dots = (int64_t(hundredths) * resolution + 1270) / 2540;
    if (hundredths < 0 || dots > INT32_MAX) return false;
    *out = int32_t(dots);
    return true;
}

}  // namespace

std::unique_ptr<CupsSystem> cupsLibrarySystem() { return std::make_unique<LibrarySystem>(); }

CupsPrintDevice::CupsPrintDevice(CupsDestination destination, std::unique_ptr<CupsJobSink> sink, const CupsMedia* media)
    : destination_(std::move(destination)), sink_(std::move(sink)), hasMedia_(media != nullptr) {
    // The media is copied, so the caller's pointer need not outlive the constructor.
    if (media) media_ = *media;
}

CupsPrintDevice::~CupsPrintDevice() {
    if (started_ && sink_) sink_->cancelJob();
}

int32_t CupsPrintDevice::startDocument(const std::string& name) {
    // A second start is refused before it reaches the sink, whose startJob would throw away the
    // job in progress.
    if (started_ || !sink_ || !sink_->startJob(destination_.name, name)) return -1;
    started_ = true;
    pages_ = 0;
    return 1;
}

// A packet is a 16-bit length in the machine's byte order followed by that many bytes. With
// inputSize 10, a length of 8 is written and a length of 9 is refused. The answer is 0 for a
// packet not taken, 1 when written and -1 when the sink failed.
int32_t CupsPrintDevice::escape(int32_t code, const void* input, int32_t inputSize) {
    if (code != kPrintPassThroughEscape || !started_ || !input || inputSize < 2) return 0;
    // The packet's own length is never trusted past the bytes given.
    uint16_t length = 0;
    // Copied rather than read through a cast, as the input may not be aligned for a 16-bit value.
    std::memcpy(&length, input, sizeof length);
    if (int32_t(length) > inputSize - 2) return 0;
    return sink_->write(static_cast<const uint8_t*>(input) + 2, length) ? 1 : -1;
}

int32_t CupsPrintDevice::endDocument() {
    if (!started_) return -1;
    // Cleared before the sink is asked, so a failed job also counts as ended: the destructor does
    // not cancel it and a new document may start.
    started_ = false;
    return sink_->finishJob() ? 1 : -1;
}

// Pages are just counted here, from 1 in each document, and nothing is written to the sink.
// endPage answers the number of the page last started.
int32_t CupsPrintDevice::startPage() { return started_ ? ++pages_ : -1; }
int32_t CupsPrintDevice::endPage() { return started_ ? pages_ : -1; }

int32_t CupsPrintDevice::resolution() const {
    // "printer-resolution" is not among a destination's usual options: PostScript is
    // device independent, so the job counts in points unless the queue says otherwise.
    const auto found = destination_.options.find("printer-resolution");
    if (found == destination_.options.end()) return 72;
    // "600dpi", or "600x1200dpi" (the first figure).
    int value = 0;
    const std::string& text = found->second;
    std::from_chars(text.data(), text.data() + text.size(), value);
    // Text without a leading number, or with one too large for an int, leaves value at 0 and so
    // gives 72, as does a figure outside 72 to 9600.
    return value >= 72 && value <= 9600 ? value : 72;
}

bool CupsPrintDevice::colourPrinter() const {
    const auto found = destination_.options.find("printer-type");
    if (found == destination_.options.end()) return true;
    // A decimal bit set; text that is not a whole number says nothing.
    const std::string& text = found->second;
    uint32_t type = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), type);
    if (error != std::errc() || end != text.data() + text.size()) return true;
    // The colour flag is the bit of value 8: "12" (8 + 4) means colour, "4" does not.
    return (type & CUPS_PRINTER_COLOR) != 0;
}

bool CupsPrintDevice::pageInfo(PrinterPageInfo* out) const {
    if (!hasMedia_ || !out) return false;
    // What the server says is checked as any outside input: no negative side, margins that
    // leave a printable area.
    const CupsMedia& m = media_;
    if (m.width <= 0 || m.length <= 0 || m.left < 0 || m.top < 0 || m.right < 0 || m.bottom < 0) return false;
    // Added in 64 bits, since two large margins could overflow 32. Passing this check also means
    // that the subtractions below stay positive.
    if (int64_t(m.left) + m.right >= m.width || int64_t(m.top) + m.bottom >= m.length) return false;
    PrinterPageInfo info;
    info.resolution = resolution();
    // The result is built in a local and copied out at the end, so a size that does not fit leaves
    // the caller's structure unchanged.
    if (!dotsOf(m.width, info.resolution, &info.paperWidth) || !dotsOf(m.length, info.resolution, &info.paperHeight) ||
        !dotsOf(m.left, info.resolution, &info.marginLeft) || !dotsOf(m.top, info.resolution, &info.marginTop) ||
        !dotsOf(m.width - m.left - m.right, info.resolution, &info.pageWidth) ||
        !dotsOf(m.length - m.top - m.bottom, info.resolution, &info.pageHeight))
        return false;
    *out = info;
    return true;
}

PrintRecordNames CupsPrintDevice::names() const {
    const auto model = destination_.options.find(kMakeAndModel);
    return {destination_.name, model == destination_.options.end() ? std::string() : model->second, kCupsPort};
}

CupsPrinterBackend::CupsPrinterBackend(std::unique_ptr<CupsSystem> system) : system_(std::move(system)) {}

std::vector<PrinterInfo> CupsPrinterBackend::printers() {
    std::vector<PrinterInfo> list;
    if (!system_) return list;
    // CUPS turns PostScript into what each queue's device prints: every queue takes it.
    for (const CupsDestination& dest : system_->destinations()) list.push_back({dest.name, true, dest.isDefault});
    return list;
}

std::unique_ptr<PrintDevice> CupsPrinterBackend::open(const std::string& name) {
    if (!system_) return nullptr;
    // The destinations are fetched afresh, so a queue removed since printers() was called gives
    // null. The name must match exactly, including any "/instance".
    for (CupsDestination& dest : system_->destinations()) {
        if (dest.name != name) continue;
        CupsMedia media;
        // Asked before dest is moved into the device, which leaves its name unspecified.
        const bool known = system_->defaultMedia(dest.name, &media);
        return std::make_unique<CupsPrintDevice>(std::move(dest), system_->newJobSink(), known ? &media : nullptr);
    }
    return nullptr;
}
