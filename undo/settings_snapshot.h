// What a text edit may change besides the text: the document's settings and the project's
// paragraph styles, character styles and H&J sets (a paste can bring new ones). The
// snapshot keeps the settings before and after and the lists as they were after; undo
// drops entries added at the end of a list and puts the old settings back, redo brings the
// lists and settings of after the edit back. Window thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "document/document_index.h"
#include "document/document_record.h"

class CharacterStyleList;
class HyphenationSetList;
class ParagraphStyleList;
class ResourceList;

class SettingsSnapshot {
public:
    // Records the lists' sizes and the settings of the document at the index.
    explicit SettingsSnapshot(DocumentIndex document);
    ~SettingsSnapshot();
    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

    // The state after the change: the settings again and copies of the three lists.
    void captureAfter();
    void restoreBefore();
    void restoreAfter();

private:
    static constexpr int kLists = 3;
    DocumentRecord* document() const;
    ResourceList* presentList(int which) const;
    // Puts the settings back when the document's differ; true when they did.
    bool restoreSettings(const DocumentSettings& settings) const;

    DocumentIndex index_;
    int32_t documentId_ = 0;
    int32_t bytesBefore_[kLists] = {};
    DocumentSettings before_{};
    DocumentSettings after_{};
    std::unique_ptr<ParagraphStyleList> paragraphStyles_;
    std::unique_ptr<CharacterStyleList> characterStyles_;
    std::unique_ptr<HyphenationSetList> hyphenationSets_;
};

// A full redraw and an interface refresh after an undo changed the lists.
void refreshAfterUndo();
