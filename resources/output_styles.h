// Output styles (kind 7): named sets of output settings. A set holds its contents as an
// XML document: a root element 505/1 whose attributes are the set's name, type and flags,
// with one group element 505/8 per owner (the program's own settings under 'VKVT').
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "resources/resource_list.h"
#include "toolbox/text_string.h"
#include "toolbox/types.h"
#include "toolbox/xml_document.h"

// The keys of output-setting sets.
constexpr int16_t kOutputSettingKeys = 505;
constexpr int16_t kOutputSettingRootKey = 1;
constexpr int16_t kOutputSettingNameKey = 2;
constexpr int16_t kOutputSettingTypeKey = 3;
// The three flags: the kind's default set, a set that may be deleted, one the manager edits.
constexpr int16_t kOutputSettingDefaultFlag = 4;
constexpr int16_t kOutputSettingDeletableFlag = 5;
constexpr int16_t kOutputSettingEditableFlag = 6;
// A group and its owner attribute.
constexpr int16_t kOutputSettingGroupKey = 8;
constexpr int16_t kOutputSettingOwnerKey = 9;
// The texts of a flag that is set and clear.
constexpr int16_t kOutputSettingTrue = 81;
constexpr int16_t kOutputSettingFalse = 82;
// The labels of a description: string list 525, 9 before the name, 10 before the type;
// 8 and 4 around the kind's name in a default set's name.
constexpr int16_t kOutputStyleTexts = 525;
constexpr int16_t kDefaultNameEnd = 4;
constexpr int16_t kDefaultNameStart = 8;
constexpr int16_t kOutputStyleNameLabel = 9;
constexpr int16_t kOutputStyleTypeLabel = 10;
// The owner of the program's own settings in a set.
constexpr uint32_t kProgramSettingsOwner = fourCC("VKVT");

// A set's name holds 1 to 64 characters and no control characters.
constexpr size_t kOutputSettingsNameMaximum = 64;
bool outputSettingsNameIsValid(const std::string& name);

// The document of a set, owned; copies are deep, equality compares the documents' texts.
class SettingsDocument {
public:
    // A document whose root element is 505/1 with no attributes.
    SettingsDocument();
    explicit SettingsDocument(std::unique_ptr<XmlDocument> document) : document_(std::move(document)) {}
    SettingsDocument(const SettingsDocument& other);
    SettingsDocument& operator=(const SettingsDocument& other);
    friend bool operator==(const SettingsDocument& a, const SettingsDocument& b);

    XmlDocument* document() const { return document_.get(); }
    XmlElement root() const { return document_ ? document_->root() : XmlElement(); }
    // A root attribute by its text name.
    std::optional<std::string> attribute(const std::string& name) const;
    void setAttribute(const std::string& name, const std::string& value);

private:
    std::unique_ptr<XmlDocument> document_;
};

class OutputSettingsDocument : public ResourceObject {
public:
    using RecordType = SettingsDocument;
    OutputSettingsDocument() = default;
    explicit OutputSettingsDocument(const SettingsDocument& holder) : record(holder) {}
    // A new set: the name, the kind code, not the default, deletable and editable.
    OutputSettingsDocument(const std::string& name, uint32_t kindCode);
    OutputSettingsDocument(const OutputSettingsDocument&) = default;
    // Reads a set file (a host path): SettingsFileError 1 for an empty path, 2 for a file
    // that is no set (unreadable, not XML, a document type, another root, a name that is
    // empty, longer than 64 characters or holds control characters).
    static std::unique_ptr<OutputSettingsDocument> readFile(const std::string& path);

    // The stream form: the document's text, then the id.
    void readRecordFromStream(TypedStream& stream) override;
    void writeRecordToStream(TypedStream& stream) const override;
    ResourceKind kind() const override { return ResourceKind::outputStyles; }
    bool recordEquals(const ResourceObject& other) const override;
    std::string name() const override;
    ResourceObject* copy() const override { return clone(); }
    OutputSettingsDocument* clone() const { return new OutputSettingsDocument(*this); }

    SettingsDocument record;
};

// The value of the root attribute named by string index of list 505; empty when absent.
std::string settingsAttribute(const OutputSettingsDocument& set, int16_t index);
void setSettingsAttribute(OutputSettingsDocument& set, int16_t index, const std::string& text);
// Whether the attribute of the key holds the text of a set flag; setting writes it.
bool settingsNodeIsKind(const OutputSettingsDocument& set, int16_t index);
void setSettingsNodeKind(OutputSettingsDocument& set, int16_t index, bool flag);
void setSettingsTypeCode(OutputSettingsDocument& set, uint32_t code);
uint32_t settingsTypeCode(const OutputSettingsDocument& set);
// Appends the labelled name and kind of the set: the name that the kind's module gives,
// or the kind's four characters when it gives none.
void describeOutputSettings(const OutputSettingsDocument& set, StringBuffer& out);
// The name of a kind's default set: string 8 of list 525, the kind's module name (its
// four characters without one), string 4.
std::string defaultSettingsName(uint32_t kindCode);
// Whether the two sets have the same name.
bool sameSettingsName(const OutputSettingsDocument& set, const OutputSettingsDocument& other);
// A name that no set of the list has, at most 64 characters: with useTemplate name
// template 4 numbered 1, 2, ... with the kind's module name for ^2; with useNumberedName the
// base numbered 1, 2, ...; otherwise the base followed by " 2", " 3", ... Empty when the
// numbers no longer fit.
std::string uniqueSettingsName(const ResourceList& list, const std::string& base, bool useTemplate,
                               bool useNumberedName, uint32_t kindCode);
// Gives each default set of the program-wide list whose kind is registered with a module
// the kind's default name; sets of other kinds keep theirs.
void applyDefaultSetNames();
// Appends the set and answers the position of the first set of its name (the set's own
// position when no earlier one has it).
using SettingsSetVector = std::vector<std::unique_ptr<OutputSettingsDocument>>;
int32_t appendSettingsSet(SettingsSetVector& sets, std::unique_ptr<OutputSettingsDocument> set);
// A code's four characters in memory order, and back (0 unless the text has exactly four).
std::string fourCharCodeText(uint32_t code);
uint32_t fourCharCodeOfText(const std::string& text);

// Groups: the first group element of the owner below the root (null for none); a new
// document (root 505/8) holding copies of the group's children (an empty root for none);
// and the children of a document's root stored as the owner's group, replacing the old
// group (kept attributes) or appended; a source without children leaves the set as it was.
XmlElement findSettingsGroup(const OutputSettingsDocument& set, uint32_t ownerCode);
std::unique_ptr<XmlDocument> extractSettingsGroup(const OutputSettingsDocument& set, uint32_t ownerCode);
int32_t storeSettingsGroup(OutputSettingsDocument& set, const XmlDocument& source, uint32_t ownerCode);

class OutputStyleList : public VectorResourceList<OutputSettingsDocument> {
public:
    OutputStyleList();
    ~OutputStyleList() override;
    OutputStyleList(const OutputStyleList&) = delete;
    OutputStyleList& operator=(const OutputStyleList&) = delete;
};
// The list that holds the set, among every output style list there is; null for none.
OutputStyleList* outputStyleListHolding(const OutputSettingsDocument* set);
