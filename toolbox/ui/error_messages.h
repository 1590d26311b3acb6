// Error texts: a four-character code and an error number, or a message of a string list
// with up to four parameters (^0 to ^3), formatted and handed to the program's reporter.
// Without a reporter the texts are dropped. Window thread only.
#pragma once

#include <cstdint>
#include <string>

class String;

class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    // Shows the text; the answer is the reporter's.
    virtual int32_t show(const char* text) = 0;
};

class ErrorMessage {
public:
    // A default message counts as reported: it is never shown.
    ErrorMessage() : reported(1) {}
    ErrorMessage(uint32_t code, int32_t number) : code(code), number(number) {}
    ErrorMessage(const ErrorMessage& other) : code(other.code), number(other.number) {}
    ErrorMessage& operator=(const ErrorMessage& other) {
        code = other.code, number = other.number, reported = 0;
        return *this;
    }
    virtual ~ErrorMessage() = default;
    // The code's four characters and ':' (none for code 0), then the number in decimal.
    virtual void formatErrorCode(std::string* out) const;
    virtual void formatText(std::string* out) const;

    uint32_t code = 0;
    int32_t number = 0;
    uint8_t reported = 0;
};

class ListedErrorMessage : public ErrorMessage {
public:
    // Empties the four message parameters.
    ListedErrorMessage(uint32_t code, int32_t number, int32_t listId);
    ListedErrorMessage(const ListedErrorMessage& other) : ErrorMessage(other), listId(other.listId) {}
    void formatText(std::string* out) const override;

    int32_t listId = 0;
};

constexpr int kMessageParamCount = 4;
constexpr size_t kMessageParamSize = 255;
extern char messageParams[kMessageParamCount][kMessageParamSize];

ErrorReporter* setErrorReporter(ErrorReporter* reporter);
// Shows the message once: a message already reported answers its flag; without a reporter 0.
int32_t reportErrorOnce(ErrorMessage& message);
int32_t reportError(ErrorMessage& message);
// Copies each non-null parameter into its place (cut to the buffer); null leaves it.
void setMessageParams(const char* a, const char* b, const char* c, const char* d);
// Puts the parameters in: ^0 to ^3 by number, ^^ one '^', any other '^' the next unused
// parameter; past the fourth nothing is put in.
void expandMessageParams(std::string* text);
// The opening string, the code text and the closing string appended to the text.
void appendErrorCode(const ErrorMessage& message, std::string* text);
int32_t showReporterText(ErrorReporter* reporter, const String& text);
void showErrorBox(const char* text);
