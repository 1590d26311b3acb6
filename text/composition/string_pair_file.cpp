#include "text/composition/string_pair_file.h"

#include "text/stories/storage_checks.h"
#include "toolbox/files.h"

namespace {

// The reference path ends in these two texts.
constexpr const char* kReferenceFolderEnd = "/xml";
constexpr const char* kReferenceFileEnd = "/string-pairs.xml";

// UTF-8 to UTF-16; false for bytes that are no UTF-8 (overlong forms, surrogates, values
// past U+10FFFF and cut sequences included).
bool utf8ToUtf16(const std::string& in, std::u16string* out) {
    out->clear();
    out->reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const auto c = static_cast<uint8_t>(in[i]);
        uint32_t code;
        size_t extra;
        uint32_t least;
        if (c < 0x80) {
            code = c, extra = 0, least = 0;
        } else if ((c & 0xE0) == 0xC0) {
            code = c & 0x1F, extra = 1, least = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            code = c & 0x0F, extra = 2, least = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            code = c & 0x07, extra = 3, least = 0x10000;
        } else {
            return false;
        }
        if (in.size() - i - 1 < extra) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<uint8_t>(in[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        if (code >= 0x10000) {
            code -= 0x10000;
            out->push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out->push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out->push_back(static_cast<char16_t>(code));
        }
        i += extra + 1;
    }
    return true;
}

std::string firstChildValue(XmlElement element) {
    const std::vector<XmlElement> children = element.childNodes();
    return children.empty() ? std::string() : children.front().value();
}

// Whether the document asks to include other files: the program never writes an include,
// so a file that holds one is refused rather than read without what it names.
bool includesOtherFiles(XmlElement root) {
    const auto isInclude = [](const XmlElement& e) {
        const std::string ns = e.namespaceUri();
        return e.name() == "include" &&
               (ns == "http://www.w3.org/2001/XInclude" || ns == "http://www.w3.org/2003/XInclude");
    };
    if (isInclude(root)) return true;
    for (const XmlElement& e : root.elementsByTagName("include"))
        if (isInclude(e)) return true;
    return false;
}

// Appends the pairs of a parsed document; false (list unchanged) when it is none of ours.
bool readParsedPairs(const StringPairFile& file, const std::unique_ptr<XmlDocument>& document,
                     XmlParseResult result, StringPairList& pairs) {
    if (!document || result != XmlParseResult::ok || includesOtherFiles(document->root())) return false;
    readStringPairs(file, document->root(), pairs);
    return true;
}

bool samePairs(const StringPairList& a, const StringPairList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!(a[i]->first == b[i]->first) || !(a[i]->second == b[i]->second)) return false;
    return true;
}

}  // namespace

std::string pairFileReferencePath() {
    return ProgramFolderPath() + kReferenceFolderEnd + kReferenceFileEnd;
}

bool buildStringPairTree(const StringPairFile&, XmlDocument& document, const StringPairList& pairs) {
    XmlElement root = document.root();
    if (!root) return false;
    for (const auto& pair : pairs) {
        XmlElement element = document.createElement(kPairElementName);
        XmlElement first = document.createElement(kPairFirstName);
        XmlElement second = document.createElement(kPairSecondName);
        // Each node joins the tree as soon as it is made, so the document frees it whatever fails later.
        if (!element || !root.appendChild(element)) return false;
        if (!first || !element.appendChild(first) || !second || !element.appendChild(second)) return false;
        if (!first.appendText(pair->first.str()) || !second.appendText(pair->second.str())) return false;
    }
    return root.setAttribute(kPairReferenceAttribute, pairFileReferencePath()) &&
           root.setAttribute(kPairVersionAttribute, kPairVersionValue) &&
           root.setAttribute(kPairKindAttribute, kPairKindValue);
}

void readStringPairs(const StringPairFile&, XmlElement root, StringPairList& pairs) {
    const std::vector<XmlElement> firsts = root.elementsByTagName(kPairFirstName);
    const std::vector<XmlElement> seconds = root.elementsByTagName(kPairSecondName);
    pairs.reserve(pairs.size() + firsts.size());
    for (size_t i = 0; i < firsts.size(); ++i) {
        const std::string first = firstChildValue(firsts[i]);
        const std::string second = i < seconds.size() ? firstChildValue(seconds[i]) : std::string();
        pairs.push_back(std::make_unique<StringPair>(String(first), String(second)));
    }
}

bool readStringPairBytes(const StringPairFile& file, const void* data, size_t size, StringPairList& pairs) {
    XmlParseResult result;
    const std::unique_ptr<XmlDocument> document = XmlDocument::parseBytes(data, size, &result, true);
    return readParsedPairs(file, document, result, pairs);
}

bool stringPairMarkup(const StringPairFile& file, const StringPairList& pairs, std::u16string* out) {
    const std::unique_ptr<XmlDocument> document = XmlDocument::create(kPairRootName);
    if (!document || !buildStringPairTree(file, *document, pairs)) return false;
    const std::string markup = document->root().markup();
    if (markup.empty()) return false;
    // The list must read back as itself: a text that XML cannot carry is refused here, not
    // found missing when the file is next opened.
    StringPairList readBack;
    if (!readStringPairBytes(file, markup.data(), markup.size(), readBack) || !samePairs(readBack, pairs)) return false;
    if (!utf8ToUtf16(markup, out)) return false;
    const size_t fileBytes = (exchangeFilePrefix().size() + out->size()) * sizeof(char16_t);
    return fileBytes <= static_cast<size_t>(kXmlFileMaximum);
}

bool saveStringPairs(const StringPairFile& file, const StringPairList& pairs) {
    FileSpec chosen;
    if (!saveExchangeFile({file.dialogValue, file.fileType}, &chosen)) return false;
    std::u16string markup;
    if (!stringPairMarkup(file, pairs, &markup)) return false;
    const auto bytes = static_cast<int32_t>(markup.size() * sizeof(char16_t));
    return writeExchangeFile(chosen, markup.data(), &bytes) == noErr;
}

uint8_t loadStringPairs(const StringPairFile& file, StringPairList& pairs) {
    FileSpec chosen;
    if (!openExchangeFile({file.dialogValue, file.fileType}, &chosen)) return 2;
    char path[kFilePathMax];
    if (FileSpecToPath(chosen, path) != noErr) return 0;
    XmlParseResult result;
    const std::unique_ptr<XmlDocument> document = XmlDocument::parseFile(path, &result, true);
    return readParsedPairs(file, document, result, pairs) ? 1 : 0;
}
