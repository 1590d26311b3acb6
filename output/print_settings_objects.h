// The settings objects of the output kinds: a kind's settings record as a part of an
// output-setting set (print form and EPS form), and the settings editors, the output jobs
// that the style-editor dialogs edit when they work on a stored set.
#pragma once

#include <cstdint>
#include <memory>

#include "output/font_options.h"
#include "output/output_job.h"
#include "output/output_settings_part.h"
#include "output/print_settings.h"
#include "toolbox/xml_document.h"

// A kind's settings record kept in a set's 'VKVT' group.
class PrintSettingsObject : public OutputSettingsPart {
public:
    // Sets of another kind, or none, change nothing.
    void loadFromSet(ResourceTables* tables, const OutputSettingsDocument* set) override;
    // Also makes sure the set carries the kind's font options group.
    void storeToSet(ResourceTables* tables, OutputSettingsDocument* set) override;
    // The document's block of the form (its print form, or its EPS form) into the record,
    // and back; a document without the block, or one of another size, changes nothing.
    void loadFromDocument(DocumentRecord* document) override;
    void storeToDocument(DocumentRecord* document) override;
    virtual uint32_t kindCode() const = 0;
    // The record the kind's schema walks (a PrintSettings, or an EpsSettings that begins
    // with one).
    virtual void* record() = 0;
};

// The print form, with its defaults as such an object has them: those of a new
// document's print form with generalFlags bit 12 clear and outputFlags bit 14 set, no set
// laid over them.
class PrintFormSettingsObject : public PrintSettingsObject {
public:
    PrintFormSettingsObject();
    uint32_t kindCode() const override { return kPrintKindCode; }
    void* record() override { return &settings; }
    PrintSettings settings;
    uint8_t option = 1;  // not stored in sets
};

// The EPS form, with the EPS defaults and no set laid over them.
class EpsFormSettingsObject : public PrintSettingsObject {
public:
    EpsFormSettingsObject();
    uint32_t kindCode() const override { return kEpsKindCode; }
    void* record() override { return &settings; }
    EpsSettings settings;
};

// A new settings object of the kind; null for another kind.
std::unique_ptr<PrintSettingsObject> makePrintSettingsObject(uint32_t kindCode);

// The state both editors share: the set, a copy of its 'VKVT' group and the schema.
struct SettingsEditorState {
    SettingsEditorState(uint32_t kindCode, ResourceTables* tables, OutputSettingsDocument* set);
    // Writes the record into the group copy, the copy into the set, then the options.
    void commit(const void* record, FontOptions& options);
    ResourceTables* tables;
    OutputSettingsDocument* set;
    std::unique_ptr<XmlDocument> group;
    std::unique_ptr<SettingSchemaNode> schema;
};

// The EPS settings of a stored set, edited as an EPS job.
class EpsSettingsEditor : public EpsOutputJob {
public:
    EpsSettingsEditor(ResourceTables* tables, OutputSettingsDocument* set);
    PrintSettings* settings() override { return &record_.settings; }
    EpsOptions* epsOptions() override { return &record_.options; }
    FontOptions* fontOptions() override { return &fontOptions_; }
    OutputDeviceRecord* device() override { return &device_; }
    void commit() override { state_.commit(&record_, fontOptions_); }
    ResourceTables* tables() const { return state_.tables; }
    OutputSettingsDocument* set() const { return state_.set; }
    uint32_t flags = 1u << 4;

private:
    EpsSettings record_;
    SettingsEditorState state_;
    FontOptions fontOptions_{kEpsKindCode};
    OutputDeviceRecord device_;
};

// The print settings of a stored set, edited as a print job.
class PrintSettingsEditor : public OutputJob {
public:
    PrintSettingsEditor(ResourceTables* tables, OutputSettingsDocument* set);
    ~PrintSettingsEditor() override;
    PrintSettings* settings() override { return &record_; }
    FontOptions* fontOptions() override { return &fontOptions_; }
    OutputDeviceRecord* device() override { return &device_; }
    void commit() override { state_.commit(&record_, fontOptions_); }
    // A stored set has no printer to ask.
    bool isPostScriptPrinter() override { return false; }
    ResourceTables* tables() const { return state_.tables; }
    OutputSettingsDocument* set() const { return state_.set; }
    uint32_t flags = 1u << 4;

private:
    PrintSettings record_;
    SettingsEditorState state_;
    FontOptions fontOptions_{kPrintKindCode};
    OutputDeviceRecord device_;
};

// A job's form and font options stored back into the document of the id, which is marked
// changed (settings); false when no open layout has the id.
bool storeJobSettingsIntoDocument(int32_t documentId, PrintSettingsObject& form, FontOptions& fonts);
