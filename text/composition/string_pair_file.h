// Lists of string pairs kept in XML files that the user chooses: a root element with three
// attributes, one element per pair, and in each the first and the second text. The file is
// UTF-16 after the exchange files' prefix; the texts are UTF-8 in memory. Reading goes
// through the toolbox's XML parser, which loads no network, document type or entity and
// refuses a file over its size limit. Window thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "items/item_commands.h"
#include "toolbox/types.h"
#include "toolbox/xml_document.h"

struct StringPairFile {
    int32_t dialogValue = 0;   // handed to the open and save dialogs
    FourCharCode fileType = 0; // the type the dialogs offer
};

struct StringPair {
    StringPair(const String& a, const String& b) : first(a), second(b) {}
    StringObject first;
    StringObject second;
};
// The caller's list; it owns the pairs.
using StringPairList = std::vector<std::unique_ptr<StringPair>>;

// The fixed names of the file.
inline constexpr const char* kPairRootName = "StringPairs";
inline constexpr const char* kPairElementName = "Pair";
inline constexpr const char* kPairFirstName = "First";
inline constexpr const char* kPairSecondName = "Second";
inline constexpr const char* kPairReferenceAttribute = "reference";
inline constexpr const char* kPairVersionAttribute = "version";
inline constexpr const char* kPairVersionValue = "1";
inline constexpr const char* kPairKindAttribute = "kind";
inline constexpr const char* kPairKindValue = "string-pairs";

// Asks for a file and writes the list into it. True only when the whole file was written;
// a cancel, a text the file cannot hold (invalid UTF-8, a control character XML refuses)
// or a failed write answers false and leaves the old file as it was.
bool saveStringPairs(const StringPairFile& file, const StringPairList& pairs);
// Asks for a file and appends its pairs to the list: 2 cancelled, 1 read, 0 not read (the
// list is then unchanged). A file that asks to include others (XInclude) is not read.
uint8_t loadStringPairs(const StringPairFile& file, StringPairList& pairs);

// The tree under the document's root: one pair element per pair, then the root's three
// attributes. False when the library could not make a node.
bool buildStringPairTree(const StringPairFile& file, XmlDocument& document, const StringPairList& pairs);
// Appends a pair for each first-text element below the root, paired in document order with
// the second-text elements; a missing element or child gives an empty text.
void readStringPairs(const StringPairFile& file, XmlElement root, StringPairList& pairs);
// The path written into the root's reference attribute: the program's folder and a fixed end.
std::string pairFileReferencePath();

// The root element of the file for the list as UTF-16 (host order), without the prefix.
// False when a text cannot be held by the file or the file would be too large to read back.
bool stringPairMarkup(const StringPairFile& file, const StringPairList& pairs, std::u16string* out);
// Parses the bytes of a file and appends its pairs; false (list unchanged) when they are
// not a file the parser accepts or they ask to include other files.
bool readStringPairBytes(const StringPairFile& file, const void* data, size_t size, StringPairList& pairs);
