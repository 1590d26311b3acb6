/*
 * Reads, edits and writes XML by wrapping libxml2 trees. parseFile loads the file into memory and
 * hands it to parseBytes, which applies the size limit, runs the parser, turns down document types
 * and by default strips indentation before an XmlDocument takes over the tree. That object frees
 * the tree in its destructor, while XmlElement is a bare pointer into it that owns nothing and has
 * to be dropped first. Output runs from text() through writeFile. XmlStartLibrary puts the
 * library's global settings in place and is called ahead of each parse.
 */
#include "toolbox/xml_document.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "toolbox/files.h"

namespace {

xmlNodePtr nodeOf(void* p) { return static_cast<xmlNodePtr>(p); }
// The pointer is borrowed from s, so it lasts only as long as that string; library calls that take
// no length read it up to the first zero byte.
const xmlChar* xml(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
std::string text(const xmlChar* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); }

// No external entity, document type or schema is ever loaded.
xmlParserInputPtr refuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// Parse options: no network; blank text is dropped after the parse, where mixed content
// can be told apart. Never XML_PARSE_NOENT (entities stay unexpanded), XML_PARSE_DTDLOAD
// or XML_PARSE_HUGE (the library's size limits hold).
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

// The document type declaration is met before any of its entity declarations: the parse
// stops there.
void stopAtDocumentType(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* ctxt = static_cast<xmlParserCtxtPtr>(context);
    ctxt->_private = ctxt;  // marks the refusal
    xmlStopParser(ctxt);
}

void ignoreMessage(void*, const char*, ...) {}

bool isBlankText(xmlNodePtr n) {
    if (n->type != XML_TEXT_NODE) return false;
    // Null or empty content counts as blank; the four characters are all that XML regards as white
    // space.
    for (const xmlChar* c = n->content; c && *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r') return false;
    return true;
}

// Whether the node's content mixes text with elements: a text node that is not blank, a
// CDATA section or an entity reference among its children.
bool holdsText(xmlNodePtr n) {
    for (xmlNodePtr c = n->children; c; c = c->next)
        if ((c->type == XML_TEXT_NODE && !isBlankText(c)) || c->type == XML_CDATA_SECTION_NODE ||
            c->type == XML_ENTITY_REF_NODE)
            return true;
    return false;
}

// The parser's own test for blank text keeps the white space that is an element's only
// content ("<a> </a>"); once elements are appended beside it, the indented text no longer
// parses back to the same tree. The blank text of every element whose content holds no
// other text goes, so that a parsed document is written and read again as itself; mixed
// content keeps its white space, which the writer leaves as it stands. Depth first
// without recursion.
void removeBlankText(xmlNodePtr top) {
    xmlNodePtr n = top;
    while (n) {
        // An element's children are cleaned before the walk goes down, so the descent below never
        // lands on a node that has been freed.
        if (n->type == XML_ELEMENT_NODE && !holdsText(n))
            for (xmlNodePtr c = n->children; c;) {
                // The link is read first, because xmlFreeNode takes c away with it.
                xmlNodePtr next = c->next;
                if (isBlankText(c)) {
                    xmlUnlinkNode(c);
                    xmlFreeNode(c);
                }
                c = next;
            }
        // Below top, just elements are entered: an entity reference's children belong to the
        // entity's declaration and not to this tree. The second test lets the walk start from a
        // document node.
        if (n->children && (n->type == XML_ELEMENT_NODE || n == top)) {
            n = n->children;
            continue;
        }
        while (n && n != top && !n->next) n = n->parent;
        if (!n || n == top) break;
        n = n->next;
    }
}

}  // namespace

void XmlStartLibrary() {
    xmlInitParser();
    // This setting is process-wide, so other code using libxml2 in the program meets the same
    // refusal.
    xmlSetExternalEntityLoader(refuseExternalEntity);
    xmlSetGenericErrorFunc(nullptr, ignoreMessage);
}

void XmlStopLibrary() {}

// ---------------------------------------------------------------------------------------
// Nodes.

bool XmlElement::isElement() const { return node_ && nodeOf(node_)->type == XML_ELEMENT_NODE; }

std::string XmlElement::name() const { return node_ ? text(nodeOf(node_)->name) : std::string(); }

XmlElement XmlElement::parent() const {
    if (!node_) return {};
    xmlNodePtr p = nodeOf(node_)->parent;
    // libxml2 makes the document node the root element's parent; the type test turns that into
    // null.
    return p && p->type == XML_ELEMENT_NODE ? XmlElement(p) : XmlElement();
}

std::vector<XmlElement> XmlElement::childNodes() const {
    std::vector<XmlElement> out;
    if (!node_) return out;
    for (xmlNodePtr c = nodeOf(node_)->children; c; c = c->next) out.emplace_back(c);
    return out;
}

std::vector<XmlElement> XmlElement::childElements() const {
    std::vector<XmlElement> out;
    if (!node_) return out;
    for (xmlNodePtr c = nodeOf(node_)->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out.emplace_back(c);
    return out;
}

std::vector<XmlElement> XmlElement::elementsByTagName(const std::string& name) const {
    std::vector<XmlElement> out;
    if (!node_) return out;
    // Depth first in document order, without recursion: a deep file cannot exhaust the stack.
    xmlNodePtr top = nodeOf(node_);
    xmlNodePtr n = top->children;
    while (n) {
        // n->name does not include a declared prefix, so elements of different namespaces match
        // alike.
        if (n->type == XML_ELEMENT_NODE && text(n->name) == name) out.emplace_back(n);
        if (n->children && n->type == XML_ELEMENT_NODE) {
            n = n->children;
            continue;
        }
        while (n && n != top && !n->next) n = n->parent;
        if (!n || n == top) break;
        n = n->next;
    }
    return out;
}

bool XmlElement::hasAttribute(const std::string& name) const {
    return isElement() && xmlHasProp(nodeOf(node_), xml(name)) != nullptr;
}

bool XmlElement::attribute(const std::string& name, std::string* value) const {
    if (!isElement()) return false;
    // xmlGetNoNsProp finds attributes without a namespace and returns an allocated copy, hence the
    // xmlFree. An attribute that is present but empty gives an empty copy, not null, and counts as
    // found.
    xmlChar* v = xmlGetNoNsProp(nodeOf(node_), xml(name));
    if (!v) return false;
    if (value) *value = text(v);
    xmlFree(v);
    return true;
}

std::string XmlElement::attributeOr(const std::string& name, const std::string& fallback) const {
    std::string v;
    // An attribute that is present but empty answers with its empty text; the fallback is for an
    // absent one.
    return attribute(name, &v) ? v : fallback;
}

bool XmlElement::setAttribute(const std::string& name, const std::string& value) {
    if (!isElement() || name.empty()) return false;
    return xmlSetProp(nodeOf(node_), xml(name), xml(value)) != nullptr;
}

std::vector<std::pair<std::string, std::string>> XmlElement::attributes() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (!isElement()) return out;
    // Namespace declarations are kept in another list by libxml2 and do not turn up here; a
    // declared prefix is not part of a->name.
    for (xmlAttrPtr a = nodeOf(node_)->properties; a; a = a->next) {
        xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
        out.emplace_back(text(a->name), text(v));
        xmlFree(v);
    }
    return out;
}

XmlElement XmlElement::appendNewElement(const std::string& name) {
    if (!isElement() || name.empty()) return {};
    xmlNodePtr made = xmlNewDocNode(nodeOf(node_)->doc, nullptr, xml(name), nullptr);
    if (!made) return {};
    return XmlElement(xmlAddChild(nodeOf(node_), made));
}

bool XmlElement::appendChild(XmlElement child) {
    if (!node_ || !child) return false;
    // An appended text node is merged into a last child that is also text, and libxml2 then frees
    // the appended node, so do not use that handle afterwards.
    return xmlAddChild(nodeOf(node_), nodeOf(child.node_)) != nullptr;
}

bool XmlElement::replaceChild(XmlElement fresh, XmlElement old) {
    if (!node_ || !fresh || !old || nodeOf(old.node_)->parent != nodeOf(node_)) return false;
    // The old node comes back unlinked and is freed with its whole subtree, so handles to it or to
    // anything inside it die here. The fresh node is first unlinked from wherever it stood.
    xmlNodePtr gone = xmlReplaceNode(nodeOf(old.node_), nodeOf(fresh.node_));
    if (gone) xmlFreeNode(gone);
    return true;
}

bool XmlElement::appendText(const std::string& content) {
    if (!isElement() || content.size() > static_cast<size_t>(kXmlFileMaximum)) return false;
    xmlNodePtr made = xmlNewDocTextLen(nodeOf(node_)->doc, xml(content), static_cast<int>(content.size()));
    if (!made) return false;
    if (xmlAddChild(nodeOf(node_), made)) return true;
    xmlFreeNode(made);
    return false;
}

std::string XmlElement::value() const {
    if (!node_) return {};
    const xmlNodePtr n = nodeOf(node_);
    if (n->type != XML_TEXT_NODE && n->type != XML_CDATA_SECTION_NODE) return {};
    return text(n->content);
}

std::string XmlElement::markup() const {
    if (!node_) return {};
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return {};
    const int written = xmlNodeDump(buffer, nodeOf(node_)->doc, nodeOf(node_), 0, 0);
    std::string out;
    if (written >= 0) out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), static_cast<size_t>(xmlBufferLength(buffer)));
    xmlBufferFree(buffer);
    return out;
}

std::string XmlElement::namespaceUri() const {
    if (!node_) return {};
    const xmlNodePtr n = nodeOf(node_);
    // The type test comes first because a document node's struct has no ns field, and reading one
    // from it would fetch some other member.
    if ((n->type != XML_ELEMENT_NODE && n->type != XML_ATTRIBUTE_NODE) || !n->ns) return {};
    return text(n->ns->href);
}

// ---------------------------------------------------------------------------------------
// Documents.

XmlDocument::~XmlDocument() { xmlFreeDoc(static_cast<xmlDocPtr>(doc_)); }

std::unique_ptr<XmlDocument> XmlDocument::create(const std::string& rootName) {
    xmlDocPtr doc = xmlNewDoc(xml("1.0"));
    if (!doc) return nullptr;
    xmlNodePtr root = xmlNewDocNode(doc, nullptr, xml(rootName), nullptr);
    if (!root) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    xmlDocSetRootElement(doc, root);
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc));
}

std::unique_ptr<XmlDocument> XmlDocument::parseBytes(const void* data, size_t size, XmlParseResult* result,
                                                     bool keepBlankText) {
    XmlParseResult ignored;
    XmlParseResult& r = result ? *result : ignored;
    // Checked ahead of the int cast further down, which it keeps in range.
    if (size > static_cast<size_t>(kXmlFileMaximum)) {
        r = XmlParseResult::tooLarge;
        return nullptr;
    }
    XmlStartLibrary();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        r = XmlParseResult::unreadable;
        return nullptr;
    }
    // The handler is swapped on this context alone, and before the read, so the parse stops at the
    // declaration itself.
    ctxt->sax->internalSubset = stopAtDocumentType;
    ctxt->sax->externalSubset = nullptr;
    ctxt->_private = nullptr;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, static_cast<const char*>(data), static_cast<int>(size), nullptr, nullptr,
                                      kParseOptions);
    // Read before the context is freed. It is kept apart from the library's own verdict because,
    // whatever that makes of a stopped parse, the result must be documentType and not malformed.
    const bool refusedType = ctxt->_private != nullptr;
    const bool wellFormed = ctxt->wellFormed && !refusedType;
    xmlFreeParserCtxt(ctxt);
    // Freeing the context leaves the tree alone, so a rejected one is released here. Even a tree
    // that parsed is dropped if it has a subset or lacks a root.
    if (doc && (!wellFormed || doc->intSubset || doc->extSubset || !xmlDocGetRootElement(doc))) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) {
        r = refusedType ? XmlParseResult::documentType : XmlParseResult::malformed;
        return nullptr;
    }
    if (!keepBlankText) removeBlankText(reinterpret_cast<xmlNodePtr>(doc));
    r = XmlParseResult::ok;
    return std::unique_ptr<XmlDocument>(new XmlDocument(doc));
}

std::unique_ptr<XmlDocument> XmlDocument::parseFile(const std::string& path, XmlParseResult* result,
                                                    bool keepBlankText) {
    XmlParseResult ignored;
    XmlParseResult& r = result ? *result : ignored;
    // Set first, so that the early returns below need not touch it.
    r = XmlParseResult::unreadable;
    // O_NONBLOCK keeps open from waiting on a pipe with no writer; the S_ISREG test then turns
    // such a path away.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    // The size is read, not trusted: at most one byte past the limit is taken.
    std::string bytes;
    bytes.resize(static_cast<size_t>(kXmlFileMaximum) + 1);
    size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
        if (n < 0) {
            close(fd);
            return nullptr;
        }
        if (n == 0) break;
        have += static_cast<size_t>(n);
    }
    close(fd);
    // A file of 1,048,576 bytes passes; one of 1,048,577 or more fills the buffer and ends here.
    if (have > static_cast<size_t>(kXmlFileMaximum)) {
        r = XmlParseResult::tooLarge;
        return nullptr;
    }
    return parseBytes(bytes.data(), have, result, keepBlankText);
}

std::unique_ptr<XmlDocument> XmlDocument::clone() const {
    xmlDocPtr copy = xmlCopyDoc(static_cast<xmlDocPtr>(doc_), 1);
    return copy ? std::unique_ptr<XmlDocument>(new XmlDocument(copy)) : nullptr;
}

XmlElement XmlDocument::root() const { return XmlElement(xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_))); }

XmlElement XmlDocument::createElement(const std::string& name) {
    if (name.empty()) return {};
    return XmlElement(xmlNewDocNode(static_cast<xmlDocPtr>(doc_), nullptr, xml(name), nullptr));
}

XmlElement XmlDocument::importNode(XmlElement node, bool deep) {
    if (!node) return {};
    // libxml2 reads 1 as a full copy and 2 as the node with its attributes and namespaces but no
    // children; 0 would lose the attributes too.
    return XmlElement(xmlDocCopyNode(nodeOf(node.raw()), static_cast<xmlDocPtr>(doc_), deep ? 1 : 2));
}

std::string XmlDocument::text() const {
    // Stays null if the dump fails, which gives the empty text that writeFile reports as
    // memFullErr.
    xmlChar* out = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(static_cast<xmlDocPtr>(doc_), &out, &size, "UTF-8", 1);
    std::string result = out ? std::string(reinterpret_cast<const char*>(out), static_cast<size_t>(size)) : std::string();
    xmlFree(out);
    return result;
}

OSErr XmlDocument::writeFile(const std::string& path) const {
    const std::string bytes = text();
    if (bytes.empty()) return memFullErr;
    // Holding output to the parser's own limit keeps a written file within the size that parseFile
    // accepts.
    if (bytes.size() > static_cast<size_t>(kXmlFileMaximum)) return paramErr;
    return FileWriteReplacing(path.c_str(), bytes.data(), static_cast<int32_t>(bytes.size()));
}
