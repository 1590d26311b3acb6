// XML documents as a small DOM over libxml2: a document owns its nodes, elements are
// handles into it. The parser reads local files only: no network, no document type, no
// entity expansion, at most kXmlFileMaximum bytes. Texts are UTF-8. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "toolbox/types.h"

// Files larger than this are not parsed.
constexpr int64_t kXmlFileMaximum = 1 << 20;

// Starts the library (idempotent) and makes every external entity load fail, so that no
// parse of ours reads another file or the network.
void XmlStartLibrary();
// Ends the program's use of the library; the library's own state stays for other users.
void XmlStopLibrary();

class XmlDocument;

// A node of a document (an element or another kind), valid while its document lives and
// the node stays in it. A null element answers empty texts and nulls.
class XmlElement {
public:
    XmlElement() = default;
    explicit XmlElement(void* node) : node_(node) {}
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlElement& other) const { return node_ == other.node_; }
    void* raw() const { return node_; }

    bool isElement() const;
    std::string name() const;
    XmlElement parent() const;  // null for the root element and for a document node
    // Child nodes in document order; childElements holds the elements only.
    std::vector<XmlElement> childNodes() const;
    std::vector<XmlElement> childElements() const;
    // Every descendant element of the name, in document order (not the node itself).
    std::vector<XmlElement> elementsByTagName(const std::string& name) const;

    bool hasAttribute(const std::string& name) const;
    // False when there is no such attribute (the value is left alone).
    bool attribute(const std::string& name, std::string* value) const;
    std::string attributeOr(const std::string& name, const std::string& fallback = {}) const;
    // Sets or replaces an attribute of an element; false for a node that is no element.
    bool setAttribute(const std::string& name, const std::string& value);
    std::vector<std::pair<std::string, std::string>> attributes() const;

    // Makes an element of the node's own document and appends it; null when it cannot.
    XmlElement appendNewElement(const std::string& name);
    // Appends a node of the same document; false when either is null.
    bool appendChild(XmlElement child);
    // Puts the node in the place of an old child, which is freed; false when old is no
    // child of this node.
    bool replaceChild(XmlElement fresh, XmlElement old);
    // Appends a text node holding the text; false for a node that is no element.
    bool appendText(const std::string& content);
    // The value of a text node (empty for a null node and for nodes without one, such as
    // elements).
    std::string value() const;
    // The node and what it holds as UTF-8 markup, unindented (no XML declaration); empty
    // when the library cannot write it.
    std::string markup() const;
    // The namespace of an element or attribute node (empty without one).
    std::string namespaceUri() const;

private:
    void* node_ = nullptr;
};

enum class XmlParseResult : uint8_t {
    ok,
    unreadable,   // no such file, or it cannot be read
    tooLarge,     // over kXmlFileMaximum
    documentType, // a document type declaration (refused before any entity is declared)
    malformed,    // not well-formed XML
};

class XmlDocument {
public:
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // A new document whose root element bears the name; null when it cannot be made.
    static std::unique_ptr<XmlDocument> create(const std::string& rootName);
    // Parses a local file (a link is followed like any path) or bytes in memory. Blank text
    // that is an element's only content is dropped unless keepBlankText is set (for files
    // whose texts are values in their own right).
    static std::unique_ptr<XmlDocument> parseFile(const std::string& path, XmlParseResult* result = nullptr,
                                                  bool keepBlankText = false);
    static std::unique_ptr<XmlDocument> parseBytes(const void* data, size_t size, XmlParseResult* result = nullptr,
                                                   bool keepBlankText = false);

    // A deep copy; null when memory fails.
    std::unique_ptr<XmlDocument> clone() const;
    XmlElement root() const;
    // A new element of this document, not yet in the tree.
    XmlElement createElement(const std::string& name);
    // A shallow (attributes only) or deep copy of a node of any document, owned by this one.
    XmlElement importNode(XmlElement node, bool deep);

    // The document as UTF-8 text with an XML declaration, indented.
    std::string text() const;
    // Writes the text to a host path through FileWriteReplacing: the old file stays whole
    // when the write fails, and a link at the path is replaced, not followed.
    OSErr writeFile(const std::string& path) const;

private:
    explicit XmlDocument(void* doc) : doc_(doc) {}
    void* doc_;
};
