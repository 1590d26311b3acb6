/*
 * Carries a kind's settings record between the places that hold it: the settings object or editor,
 * the XML group of a set, and the block of a document. Set traffic goes through the schema of the
 * kind, which names the attribute of each field, while document traffic is a plain byte copy. An
 * editor lays the set's group over default values when it is built, and changes reach the set only
 * when commit runs.
 */
#include "output/print_settings_objects.h"

#include <cstring>

#include "document/document_record.h"
#include "document/modified_state.h"
#include "document/project_entries.h"
#include "output/print_settings_schema.h"
#include "resources/output_styles.h"

namespace {

constexpr uint32_t kObjectOutputFlag = 1u << 14;

}  // namespace

void PrintSettingsObject::loadFromSet(ResourceTables*, const OutputSettingsDocument* set) {
    if (!set || settingsTypeCode(*set) != kindCode() || !findSettingsGroup(*set, kProgramSettingsOwner)) return;
    std::unique_ptr<XmlDocument> group = extractSettingsGroup(*set, kProgramSettingsOwner);
    std::unique_ptr<SettingSchemaNode> schema = settingsSchemaOfKind(kindCode());
    // A field whose attribute is absent or refused keeps its present value, so a partial group is
    // laid over the defaults already in the record.
    readSchema(*schema, group->root(), record());
}

void PrintSettingsObject::storeToSet(ResourceTables* tables, OutputSettingsDocument* set) {
    if (!set || settingsTypeCode(*set) != kindCode()) return;
    std::unique_ptr<XmlDocument> group = extractSettingsGroup(*set, kProgramSettingsOwner);
    std::unique_ptr<SettingSchemaNode> schema = settingsSchemaOfKind(kindCode());
    writeSchema(*schema, record(), group->root());
    storeSettingsGroup(*set, *group, kProgramSettingsOwner);
    // The set always carries a font options group: what it holds, or the defaults.
    FontOptions options(kindCode());
    // Loading first keeps font options the set already has; storing alone would replace them with
    // the defaults.
    options.loadFromSet(tables, set);
    options.storeToSet(tables, set);
}

namespace {
// The document's block of the kind's form and its size.
Handle documentBlockOf(DocumentRecord* document, uint32_t kindCode, int32_t* size) {
    if (!document) return Handle();
    *size = kindCode == kEpsKindCode ? kPrintSettingsSize : kOutputSettingsSize;
    // The member names run crosswise to the kinds: the EPS kind takes printSettings, and another
    // kind takes outputSettings.
    Handle block = kindCode == kEpsKindCode ? document->printSettings : document->outputSettings;
    // Both callers copy exactly size bytes, so a block of another length must count as no block at
    // all.
    return block && HandleSize(block) == *size ? block : Handle();
}
}  // namespace

void PrintSettingsObject::loadFromDocument(DocumentRecord* document) {
    int32_t size = 0;
    if (Handle block = documentBlockOf(document, kindCode(), &size)) std::memcpy(record(), *block, static_cast<size_t>(size));
}

void PrintSettingsObject::storeToDocument(DocumentRecord* document) {
    int32_t size = 0;
    if (Handle block = documentBlockOf(document, kindCode(), &size)) std::memcpy(*block, record(), static_cast<size_t>(size));
}

PrintFormSettingsObject::PrintFormSettingsObject() {
    defaultPrinterSettings(settings, false);
    settings.generalFlags &= ~kGeneralPrintForm;
    settings.outputFlags |= kObjectOutputFlag;
}

EpsFormSettingsObject::EpsFormSettingsObject() { defaultPrintSettings(settings, false); }

std::unique_ptr<PrintSettingsObject> makePrintSettingsObject(uint32_t kindCode) {
    if (kindCode == kPrintKindCode) return std::make_unique<PrintFormSettingsObject>();
    if (kindCode == kEpsKindCode) return std::make_unique<EpsFormSettingsObject>();
    return nullptr;
}

SettingsEditorState::SettingsEditorState(uint32_t kindCode, ResourceTables* tables, OutputSettingsDocument* set)
    : tables(tables), set(set), schema(settingsSchemaOfKind(kindCode)) {
    group = set ? extractSettingsGroup(*set, kProgramSettingsOwner) : XmlDocument::create(settingKey(kOutputSettingGroupKey));
    // The editors' constructors and commit use group->root() without a test of their own, so a
    // null group has to stop construction here.
    if (!group) throw std::bad_alloc();
}

void SettingsEditorState::commit(const void* record, FontOptions& options) {
    writeSchema(*schema, record, group->root());
    // Without a set the record still goes into the group copy, which then stays inside the editor.
    if (set) storeSettingsGroup(*set, *group, kProgramSettingsOwner);
    options.storeToSet(tables, set);
}

EpsSettingsEditor::EpsSettingsEditor(ResourceTables* tables, OutputSettingsDocument* set)
    : state_(kEpsKindCode, tables, set) {
    // The defaults must come before readSchema, which fills in only the fields that the group
    // supplies.
    defaultPrintSettings(record_);
    readSchema(*state_.schema, state_.group->root(), &record_);
    fontOptions_.loadFromSet(tables, set);
}

PrintSettingsEditor::PrintSettingsEditor(ResourceTables* tables, OutputSettingsDocument* set)
    : state_(kPrintKindCode, tables, set) {
    defaultPrinterSettings(record_);
    readSchema(*state_.schema, state_.group->root(), &record_);
    fontOptions_.loadFromSet(tables, set);
}

PrintSettingsEditor::~PrintSettingsEditor() {
    // These four handles belong to the editor's own device record and end with it.
    HandleDisposeClear(&device_.paperSizes);
    HandleDisposeClear(&device_.resolutions);
    HandleDisposeClear(&device_.extra);
    HandleDisposeClear(&device_.spotScreens);
}

bool storeJobSettingsIntoDocument(int32_t documentId, PrintSettingsObject& form, FontOptions& fonts) {
    constexpr uint8_t kDocumentChangedSettings = 3;
    DocumentRecord* record = layoutRecordOfId(documentId);
    if (!record) return false;
    form.storeToDocument(record);
    fonts.storeToDocument(record);
    setDocumentModifiedState(*record, kDocumentChangedSettings);
    // True means that the document was found; the form may still have copied nothing, if the block
    // was missing or of another size.
    return true;
}
