/*
 * Keeps named sets of output settings as XML documents, and the lists that hold such sets. The
 * helpers for a set's root attributes turn a key number into an attribute name with keyName and
 * hand it to the SettingsDocument in the set's record. Sets read from a file or a stream must pass
 * isSetDocument, which refuses a wrong root or an invalid name. The group functions copy child
 * elements between documents, since a node belongs to the document that made it. Each
 * OutputStyleList enters its address in one shared registry while it lives, and
 * outputStyleListHolding searches that registry.
 */
#include "resources/output_styles.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "colour/colour_space_stack.h"
#include "fileformat/typed_stream.h"
#include "output/output_error.h"
#include "resources/resource_tables.h"
#include "toolbox/numbered_names.h"
#include "toolbox/resources.h"

namespace {

std::string keyName(int16_t index) { return programListString(kOutputSettingKeys, index); }

std::unique_ptr<XmlDocument> newSetDocument() {
    XmlStartLibrary();
    auto made = XmlDocument::create(keyName(kOutputSettingRootKey));
    if (!made) throw SettingsFileError(kSettingsNoImplementation, __LINE__);
    return made;
}

// A parsed document is a set when its root is 505/1 and its name is valid.
bool isSetDocument(const XmlDocument& doc) {
    // The null test comes first: a document without a root element has no name to compare.
    XmlElement root = doc.root();
    if (!root || root.name() != keyName(kOutputSettingRootKey)) return false;
    return outputSettingsNameIsValid(root.attributeOr(keyName(kOutputSettingNameKey)));
}

}  // namespace

// Works on bytes for control characters but on characters for the length, so a name of 64
// multi-byte characters passes although it takes more than 64 bytes. The loop variable is unsigned
// because bytes from 0x80 up could be negative as plain char and would then count as control
// characters.
bool outputSettingsNameIsValid(const std::string& name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    const size_t characters = CharacterCount(name);
    return characters >= 1 && characters <= kOutputSettingsNameMaximum;
}

SettingsDocument::SettingsDocument() : document_(newSetDocument()) {}

// A source without a document gives a copy without one. A null clone of an existing document means
// the copy failed, and it throws so that the failure is not mistaken for an empty set.
SettingsDocument::SettingsDocument(const SettingsDocument& other)
    : document_(other.document_ ? other.document_->clone() : nullptr) {
    if (other.document_ && !document_) throw std::bad_alloc();
}

SettingsDocument& SettingsDocument::operator=(const SettingsDocument& other) {
    if (this != &other) {
        // The clone is made before document_ is touched, so a failed copy leaves the old contents
        // in place.
        std::unique_ptr<XmlDocument> copy = other.document_ ? other.document_->clone() : nullptr;
        if (other.document_ && !copy) throw std::bad_alloc();
        document_ = std::move(copy);
    }
    return *this;
}

bool operator==(const SettingsDocument& a, const SettingsDocument& b) {
    // Two holders without a document are equal; one with and one without are not. Past this line
    // both pointers can be dereferenced.
    if (!a.document_ || !b.document_) return !a.document_ && !b.document_;
    return a.document_->text() == b.document_->text();
}

// Keeps an absent attribute (nullopt) apart from one that is present with empty text.
// settingsAttribute drops this difference and answers an empty string for both.
std::optional<std::string> SettingsDocument::attribute(const std::string& name) const {
    std::string value;
    if (!root().attribute(name, &value)) return std::nullopt;
    return value;
}

void SettingsDocument::setAttribute(const std::string& name, const std::string& value) {
    // A holder may have been built from a null document; without a new one here, root() would be a
    // null element and there would be nothing to set the attribute on.
    if (!document_) document_ = newSetDocument();
    root().setAttribute(name, value);
}

// The default-built record already has a document with an empty root, which these calls fill. The
// name is stored as given: the caller must have checked it with outputSettingsNameIsValid, because
// a set with an invalid name is refused when it is read back.
OutputSettingsDocument::OutputSettingsDocument(const std::string& name, uint32_t kindCode) {
    setSettingsAttribute(*this, kOutputSettingNameKey, name);
    setSettingsTypeCode(*this, kindCode);
    setSettingsNodeKind(*this, kOutputSettingDefaultFlag, false);
    setSettingsNodeKind(*this, kOutputSettingDeletableFlag, true);
    setSettingsNodeKind(*this, kOutputSettingEditableFlag, true);
}

std::unique_ptr<OutputSettingsDocument> OutputSettingsDocument::readFile(const std::string& path) {
    if (path.empty()) throw SettingsFileError(kSettingsNoPath, __LINE__);
    std::unique_ptr<XmlDocument> doc = XmlDocument::parseFile(path);
    if (!doc || !isSetDocument(*doc)) throw SettingsFileError(kSettingsNotASet, __LINE__);
    auto set = std::make_unique<OutputSettingsDocument>(SettingsDocument(std::move(doc)));
    return set;
}

// Reads the fields in the order writeRecordToStream writes them. Both are read and the document
// checked before record or id changes, so a damaged style throws and leaves the object as it was.
void OutputSettingsDocument::readRecordFromStream(TypedStream& stream) {
    char* text = nullptr;
    stream.read(text);
    // Takes ownership of the text at once, so that it is freed even when a later read or the
    // parser throws.
    std::unique_ptr<char[]> owned(text);
    int32_t readId = -1;
    stream.read(readId);
    const size_t length = text ? std::strlen(text) : 0;
    std::unique_ptr<XmlDocument> doc = XmlDocument::parseBytes(text ? text : "", length);
    if (!doc || !isSetDocument(*doc)) throw std::runtime_error("a damaged output style");
    record = SettingsDocument(std::move(doc));
    id = readId;
}

void OutputSettingsDocument::writeRecordToStream(TypedStream& stream) const {
    const std::string text = record.document() ? record.document()->text() : std::string();
    stream.write(text.c_str());
    stream.write(id);
}

bool OutputSettingsDocument::recordEquals(const ResourceObject& other) const {
    // The kind test must stand before the cast, which is valid for output styles alone. Ids are
    // not compared: two sets with equal documents are equal under different ids.
    return other.kind() == ResourceKind::outputStyles && static_cast<const OutputSettingsDocument&>(other).record == record;
}

std::string OutputSettingsDocument::name() const { return settingsAttribute(*this, kOutputSettingNameKey); }

std::string settingsAttribute(const OutputSettingsDocument& set, int16_t index) {
    return set.record.attribute(keyName(index)).value_or(std::string());
}

void setSettingsAttribute(OutputSettingsDocument& set, int16_t index, const std::string& text) {
    set.record.setAttribute(keyName(index), text);
}

bool settingsNodeIsKind(const OutputSettingsDocument& set, int16_t index) {
    // Any text other than that of a set flag counts as clear, and so does a missing attribute.
    return settingsAttribute(set, index) == keyName(kOutputSettingTrue);
}

void setSettingsNodeKind(OutputSettingsDocument& set, int16_t index, bool flag) {
    setSettingsAttribute(set, index, keyName(flag ? kOutputSettingTrue : kOutputSettingFalse));
}

void setSettingsTypeCode(OutputSettingsDocument& set, uint32_t code) {
    setSettingsAttribute(set, kOutputSettingTypeKey, fourCharCodeText(code));
}

uint32_t settingsTypeCode(const OutputSettingsDocument& set) {
    return fourCharCodeOfText(settingsAttribute(set, kOutputSettingTypeKey));
}

namespace {
// Asks the modules for the kind's name, and takes an empty answer as having none. Descriptions,
// default names and numbered template names share this fallback, so a kind reads the same in all
// three.
std::string kindName(uint32_t kindCode) {
    String name;
    moduleNameOfKey(outputSetupStack(), &name, kindCode, 0);
    return name.str().empty() ? fourCharCodeText(kindCode) : name.str();
}
}  // namespace

void describeOutputSettings(const OutputSettingsDocument& set, StringBuffer& out) {
    out.append(programListString(kOutputStyleTexts, kOutputStyleNameLabel));
    out.append(settingsAttribute(set, kOutputSettingNameKey));
    out.append("\r\n");
    out.append(programListString(kOutputStyleTexts, kOutputStyleTypeLabel));
    out.append(kindName(settingsTypeCode(set)));
}

std::string defaultSettingsName(uint32_t kindCode) {
    return programListString(kOutputStyleTexts, kDefaultNameStart) + kindName(kindCode) +
           programListString(kOutputStyleTexts, kDefaultNameEnd);
}

bool sameSettingsName(const OutputSettingsDocument& set, const OutputSettingsDocument& other) {
    return set.name() == other.name();
}

namespace {
// Name template 4: a new set of a kind.
constexpr int16_t kNewSettingsTemplate = 4;
}  // namespace

// Tries candidates until the list has none of that name. The plain base is not tried itself, even
// when free: with base "Print" and a list holding "Print 2", the first candidate "Print 2" is
// taken and "Print 3" is returned. useTemplate wins when both flags are set.
std::string uniqueSettingsName(const ResourceList& list, const std::string& base, bool useTemplate,
                               bool useNumberedName, uint32_t kindCode) {
    const std::string kind = useTemplate ? kindName(kindCode) : std::string();
    std::string candidate = base;
    for (int32_t n = 1; n < INT32_MAX;) {
        // Remembers the previous candidate to notice when cutting to 64 characters removes the
        // changing number. With a base of 64 characters, "base 2" is cut back to the base, equals
        // the kept text and ends the search with an empty name instead of repeating the same test.
        const std::string kept = candidate;
        if (useTemplate) {
            candidate = ReplaceNameParameter(NameFromTemplate(kNewSettingsTemplate, n, kOutputSettingsNameMaximum),
                                             kOutputSettingsNameMaximum, 2, kind);
            ++n;
        } else if (useNumberedName) {
            candidate = NameWithNumber(base, n, kOutputSettingsNameMaximum);
            ++n;
        } else {
            ++n;
            candidate = base + " " + std::to_string(n);
        }
        candidate = CutToCharacters(candidate, kOutputSettingsNameMaximum);
        if (candidate == kept) return {};
        if (list.findResourceByName(candidate) == list.end()) return candidate;
    }
    return {};
}

void applyDefaultSetNames() {
    ResourceTablesHolder* holder = defaultResourceTablesHolderIfBuilt();
    ResourceTables* tables = holder ? holder->tables() : nullptr;
    if (!tables) return;
    const OutputSetupStack* stack = outputSetupStack();
    OutputStyleList& list = tables->outputStyles;
    for (int32_t i = 0; i < list.count(); ++i) {
        auto* set = static_cast<OutputSettingsDocument*>(list.resourceAtIndex(i));
        // Sets without the default flag keep their names, so a user's own set is not renamed.
        if (!set || !settingsNodeIsKind(*set, kOutputSettingDefaultFlag)) continue;
        const uint32_t code = settingsTypeCode(*set);
        if (!stack || !stack->kinds.count(code)) continue;
        // A name that another set holds stays with it: two sets of one name would share
        // one file of the settings folder.
        const std::string name = defaultSettingsName(code);
        const int32_t holder = list.findResourceByName(name);
        // holder == i is the set that already has its default name; writing it again changes
        // nothing.
        if (holder == list.end() || holder == i) setSettingsAttribute(*set, kOutputSettingNameKey, name);
    }
}

// Every set is appended, duplicates included; just the answer differs. Adding a second "A" to "A",
// "B" stores it at 2 and returns 0. A null set is stored too and is looked up by an empty name.
int32_t appendSettingsSet(SettingsSetVector& sets, std::unique_ptr<OutputSettingsDocument> set) {
    // The name is taken before the move, which leaves set null.
    const std::string name = set ? set->name() : std::string();
    sets.push_back(std::move(set));
    for (size_t i = 0; i < sets.size(); ++i)
        if (sets[i] && sets[i]->name() == name) return static_cast<int32_t>(i);
    return static_cast<int32_t>(sets.size() - 1);
}

// Copies the bytes as they lie in memory, so the text depends on the host's byte order: on a
// little-endian host 0x41424344 gives "DCBA". fourCharCodeOfText copies them back the same way, so
// a round trip on one host returns the same code.
std::string fourCharCodeText(uint32_t code) {
    std::string text(4, ' ');
    std::memcpy(text.data(), &code, 4);
    return text;
}

uint32_t fourCharCodeOfText(const std::string& text) {
    if (text.size() != 4) return 0;
    uint32_t code = 0;
    std::memcpy(&code, text.data(), 4);
    return code;
}

XmlElement findSettingsGroup(const OutputSettingsDocument& set, uint32_t ownerCode) {
    const std::string owner = fourCharCodeText(ownerCode);
    for (XmlElement group : set.record.root().elementsByTagName(keyName(kOutputSettingGroupKey)))
        if (group.attributeOr(keyName(kOutputSettingOwnerKey)) == owner) return group;
    return {};
}

std::unique_ptr<XmlDocument> extractSettingsGroup(const OutputSettingsDocument& set, uint32_t ownerCode) {
    XmlStartLibrary();
    std::unique_ptr<XmlDocument> out = XmlDocument::create(keyName(kOutputSettingGroupKey));
    if (!out) throw std::bad_alloc();
    if (XmlElement group = findSettingsGroup(set, ownerCode))
        for (XmlElement child : group.childNodes())
            if (!out->root().appendChild(out->importNode(child, true))) throw std::bad_alloc();
    return out;
}

// Builds the complete new group first and links it into the document last. Returns the number of
// children in the source, also when the set has no document and nothing is stored; 0 means there
// was nothing to store.
int32_t storeSettingsGroup(OutputSettingsDocument& set, const XmlDocument& source, uint32_t ownerCode) {
    const std::vector<XmlElement> children = source.root().childNodes();
    const int32_t count = static_cast<int32_t>(children.size());
    if (count == 0 || !set.record.document()) return count;
    XmlDocument& doc = *set.record.document();
    XmlElement old = findSettingsGroup(set, ownerCode);
    // The shallow import takes over the old group's attributes without its children, so the owner
    // attribute has to be written for a newly created group alone.
    XmlElement fresh = old ? doc.importNode(old, false) : doc.createElement(keyName(kOutputSettingGroupKey));
    if (!fresh) throw std::bad_alloc();
    if (!old) fresh.setAttribute(keyName(kOutputSettingOwnerKey), fourCharCodeText(ownerCode));
    for (XmlElement child : children) fresh.appendChild(doc.importNode(child, true));
    // Replacing in place keeps the group's position among its siblings.
    if (old) old.parent().replaceChild(fresh, old);
    else doc.root().appendChild(fresh);
    return count;
}

namespace {

// Every output style list there is, so that a set deleted by a module leaves its list first.
// Never destroyed: lists held by static tables end after other statics at exit.
std::vector<OutputStyleList*>& liveOutputStyleLists() {
    static auto* lists = new std::vector<OutputStyleList*>;
    return *lists;
}

}  // namespace

// The registry holds the bare address, which is why the class forbids copying and why the
// destructor must take the entry out again.
OutputStyleList::OutputStyleList()
    : VectorResourceList(ResourceKind::outputStyles, std::make_unique<IdAllocator>(0, 0x7FFFFFFF, -1, -1, ReservedNames{})) {
    liveOutputStyleLists().push_back(this);
}

OutputStyleList::~OutputStyleList() { std::erase(liveOutputStyleLists(), this); }

// Compares addresses, not names or contents, so a clone of a held set is not found. The search
// goes through every set of every live list.
OutputStyleList* outputStyleListHolding(const OutputSettingsDocument* set) {
    if (!set) return nullptr;
    for (OutputStyleList* list : liveOutputStyleLists())
        for (int32_t i = 0; i < list->count(); ++i)
            if (list->resourceAtIndex(i) == set) return list;
    return nullptr;
}
