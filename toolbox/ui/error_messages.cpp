/*
 * Formats an error as text and passes it to the one installed reporter. A report first sets the
 * message's flag, then the virtual formatText builds the text, with the bracketed code text
 * appended last. Listed messages draw on a shared parameter table that their constructor empties,
 * so the parameters have to be set between construction and the report.
 */
#include "toolbox/ui/error_messages.h"

#include <cstring>

#include "toolbox/alerts.h"
#include "toolbox/resources.h"
#include "toolbox/text_string.h"

char messageParams[kMessageParamCount][kMessageParamSize] = {};

namespace {

const char* const kDefaultErrorText = "The operation could not be completed.";
const char* const kCodeOpening = " (";
const char* const kCodeClosing = ")";
constexpr size_t kReportBufferSize = 256;

ErrorReporter* gReporter = nullptr;

// Needs a reporter in place; both callers test for it first. The text is cut to 255 bytes, so an
// overlong one loses its end, where the code stands.
int32_t showFormatted(const ErrorMessage& message) {
    std::string text;
    message.formatText(&text);
    char buffer[kReportBufferSize];
    std::strncpy(buffer, text.c_str(), kReportBufferSize - 1);
    buffer[kReportBufferSize - 1] = 0;
    return gReporter->show(buffer);
}

}  // namespace

void ErrorMessage::formatErrorCode(std::string* out) const {
    out->clear();
    if (code != 0) {
        // The highest byte goes first: code 0x41424344 with number -5 gives "ABCD:-5".
        for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<char>((code >> shift) & 0xFF));
        out->push_back(':');
    }
    *out += std::to_string(number);
}

void appendErrorCode(const ErrorMessage& message, std::string* text) {
    std::string code;
    message.formatErrorCode(&code);
    *text += kCodeOpening;
    *text += code;
    *text += kCodeClosing;
}

void ErrorMessage::formatText(std::string* out) const {
    *out = kDefaultErrorText;
    appendErrorCode(*this, out);
}

ListedErrorMessage::ListedErrorMessage(uint32_t code, int32_t number, int32_t listId)
    : ErrorMessage(code, number), listId(listId) {
    // An empty first byte is enough, since the table is read as C strings.
    for (auto& p : messageParams) p[0] = 0;
}

void ListedErrorMessage::formatText(std::string* out) const {
    char buffer[256] = {};
    // The lookup takes the low 16 bits of the number: 65537 looks up entry 1, while the appended
    // code text still shows 65537.
    LoadIndexedCString(buffer, static_cast<int16_t>(listId), static_cast<int16_t>(number));
    *out = buffer;
    // Expanding comes before the code is appended, so a '^' among the code's characters is not
    // taken for a marker.
    expandMessageParams(out);
    appendErrorCode(*this, out);
}

// The pointer is only kept, not owned; the previous one is returned so that a caller can put it
// back.
ErrorReporter* setErrorReporter(ErrorReporter* reporter) {
    ErrorReporter* previous = gReporter;
    gReporter = reporter;
    return previous;
}

int32_t reportErrorOnce(ErrorMessage& message) {
    if (message.reported) return message.reported;
    // Set before showing, so a reporter that reports the same message again from within show gets
    // 1 back instead of recursing.
    message.reported = 1;
    if (!gReporter) return 0;
    return showFormatted(message);
}

int32_t reportError(ErrorMessage& message) {
    // An earlier report does not stop this one, but a later reportErrorOnce stays silent.
    message.reported = 1;
    if (!gReporter) return 0;
    return showFormatted(message);
}

void setMessageParams(const char* a, const char* b, const char* c, const char* d) {
    const char* given[kMessageParamCount] = {a, b, c, d};
    for (int i = 0; i < kMessageParamCount; ++i) {
        if (!given[i]) continue;
        std::strncpy(messageParams[i], given[i], kMessageParamSize - 1);
        // strncpy writes no end when the source fills the space, so the last byte is set here.
        messageParams[i][kMessageParamSize - 1] = 0;
    }
}

void expandMessageParams(std::string* text) {
    // The scan runs over a copy, so a '^' inside an inserted parameter is not expanded again.
    const std::string source = *text;
    text->clear();
    // Numbered and bare markers both count: in "^0 of ^" the bare one puts in parameter 1.
    int used = 0;
    auto put = [&](int k) {
        if (k >= 0 && k < kMessageParamCount) *text += messageParams[k];
    };
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c != '^') {
            text->push_back(c);
            continue;
        }
        const char next = i + 1 < source.size() ? source[i + 1] : 0;
        if (next >= '0' && next <= '3') {
            put(next - '0');
            ++used;
            ++i;
        } else if (next == '^') {
            text->push_back('^');
            ++i;
        } else {
            put(used);  // a fifth parameter and beyond put in nothing
            ++used;
        }
    }
}

int32_t showReporterText(ErrorReporter* reporter, const String& text) {
    if (!reporter) return 0;
    char buffer[kReportBufferSize];
    CopyStringToCString(text, buffer, sizeof buffer);
    return reporter->show(buffer);
}

void showErrorBox(const char* text) { ShowMessageBox(512, 16, text, 0); }
