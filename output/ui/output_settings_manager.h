// The output-settings manager (912): the list-editing dialog over the named output-setting
// sets that the program's and the documents' resource tables hold. Sets are made of a
// registered kind, edited by their kind's module, duplicated, deleted, imported from and
// exported to XML files; every change goes to the tables at once, and the backups made
// before a set's first change let Cancel (or closing the dialog) undo them all.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "output/ui/list_edit_dialog.h"
#include "toolbox/text_string.h"

class OutputSettingsDocument;
class ResourceTables;

class OutputSettingsManager : public ListEditDialog {
public:
    static constexpr int16_t kPaneId = 912;
    OutputSettingsManager();
    ~OutputSettingsManager() override;

    // Import and its name clash: true when the tables changed.
    bool importSettingsFromXml();
    bool resolveSettingsImportConflict(ResourceTables* owner, OutputSettingsDocument* imported,
                                       OutputSettingsDocument* existing);

    const std::map<OutputSettingsDocument*, ResourceTables*>& currentSets() const { return current_; }
    const std::vector<uint32_t>& kinds() const { return kinds_; }
    bool isOpen() const { return open_; }
    // Whether the set has a backup copy made before its first change.
    bool hasBackup(const OutputSettingsDocument* set) const;

protected:
    std::string title() override;
    void fillList(int32_t choice) override;
    void kindNames(std::vector<std::string>& out) override;
    void newEntries(std::vector<std::pair<std::string, int32_t>>& out) override;
    void commands(std::map<int16_t, std::unique_ptr<ListEditCommand>>& out) override;
    bool create(void** out, void* source, int32_t choice) override;
    bool edit(void* object) override;
    void commit() override;
    void revert() override;
    bool remove(const std::vector<void*>& objects) override;
    void describeObject(void* object, std::string& out) override;
    void furtherSelectionState(const std::vector<void*>& selected) override;
    bool canDelete(void* object) override;
    void closing() override;

private:
    // What revert puts back: a copy of a set as it was when the dialog opened, and the
    // tables that held it then.
    struct Backup {
        OutputSettingsDocument* copy = nullptr;  // null until the set first changes
        ResourceTables* opening = nullptr;
    };
    bool moduleEdit(OutputSettingsDocument* set);
    bool makeBackup(OutputSettingsDocument* set);
    ResourceTables* ownerOf(OutputSettingsDocument* set) const;
    void dropBackups();

    std::map<OutputSettingsDocument*, ResourceTables*> current_;
    // Sets present at opening (still listed) and those deleted since, with their backups.
    std::map<OutputSettingsDocument*, Backup> backups_;
    std::vector<Backup> deleted_;
    std::vector<uint32_t> kinds_;
    bool open_ = true;
};

// Export: each set to a file the user names, in their order; true when one was written.
bool exportSettingsToXml(const std::vector<OutputSettingsDocument*>& sets);
// Whether no set of the owner has the name.
bool isOutputSettingsNameFree(StringRef name, ResourceTables* owner);
// Command 226: runs the manager modally; its result (2 saved, 1 cancelled).
int32_t runOutputSettingsManager();

// Hooks around a kind's edit of a set: 767 before, 768 after (the block of hook 727).
constexpr int16_t kHookSetEditBegins = 767;
constexpr int16_t kHookSetEditEnded = 768;
// The longest name a renamed import may take.
constexpr int16_t kImportNameMaximum = 64;
