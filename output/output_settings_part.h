// OutputSettingsPart: the base of what an output kind keeps in an output-setting set (its
// settings record, its font download options); each part loads from and stores into a set
// and has two operations on a document.
#pragma once

class DocumentRecord;
class ResourceTables;
class OutputSettingsDocument;

class OutputSettingsPart {
public:
    virtual ~OutputSettingsPart() = default;
    // Takes what the document keeps for the part.
    virtual void loadFromDocument(DocumentRecord*) {}
    // A set of another kind, or none, changes nothing.
    virtual void loadFromSet(ResourceTables* tables, const OutputSettingsDocument* set) = 0;
    // Gives the document what the part holds.
    virtual void storeToDocument(DocumentRecord*) {}
    virtual void storeToSet(ResourceTables* tables, OutputSettingsDocument* set) = 0;
};
