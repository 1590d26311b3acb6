// The changes that text undo records keep: a range of a story's characters with the
// runs over it, which can be taken out of the text again or put back with its runs. A
// TextRemovalChange undoes an insertion (its undo removes the text), a TextSpanChange a
// deletion (its undo puts the text back). buildTextChanges makes them for a record's
// detail. Also the text-edit record (undo kind 3 for a text box in the content tool),
// which keeps the whole state of the box's story, and the scratch text box of the
// scrap document. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "text/stories/text_change_undo.h"
#include "undo/kind_undo_record.h"
#include "undo/story_text_model.h"

class ItemObject;
class SettingsSnapshot;

// One run of a range: [start, start + length) and what it named.
class TextRunPiece {
public:
    TextRunPiece(int32_t start, int32_t length) : start_(start), length_(length) {}
    virtual ~TextRunPiece() = default;
    // Takes the run holding the start, cut to the piece; answers where that run ends (the
    // piece's length is cut to it), or the start when nothing was there.
    virtual int32_t capture(const Story* target) = 0;
    virtual void restore(Story* target) const = 0;
    int32_t start() const { return start_; }
    int32_t length() const { return length_; }

protected:
    int32_t start_;
    int32_t length_;
};

// A piece of the character runs (KeptCharacterRun) or of the paragraph runs
// (KeptParagraphRun).
template <class Kept>
class FormatRunPiece : public TextRunPiece {
public:
    using TextRunPiece::TextRunPiece;
    int32_t capture(const Story* target) override;
    void restore(Story* target) const override;

private:
    std::unique_ptr<Kept> run_;
};
using CharacterRunPiece = FormatRunPiece<KeptCharacterRun>;
using ParagraphRunPiece = FormatRunPiece<KeptParagraphRun>;

// The character and paragraph runs of one story over a range.
class TextRunCapture {
public:
    // endsWithBreak: the character runs are taken one character further.
    TextRunCapture(const Story* target, int32_t start, int32_t length, bool endsWithBreak);
    virtual ~TextRunCapture() = default;
    virtual void applyTo(Story* target) const;
    size_t pieceCount() const { return pieces_.size(); }

private:
    std::vector<std::unique_ptr<TextRunPiece>> pieces_;
};

// The typing state of one story at a position: the attributes it types with and the
// format of the run there. Restoring with 1 prepares an insertion there (the story types
// with the run's format); with 0 the typing attributes come back.
class TextRunState {
public:
    TextRunState(Story* story, int32_t position);
    void capture();
    void restore(int16_t flag);
    Story* story() const { return handle_ ? handle_->story() : nullptr; }

private:
    std::unique_ptr<StoryHandle> handle_;
    int32_t position_;
    CharacterAttributes typing_{};
    CharacterAttributes runFormat_{};
    bool hasRun_ = false;
};

// The base of both changes. The characters are kept with a terminating 0.
class TextRangeChange {
public:
    explicit TextRangeChange(const TextChange& source);
    virtual ~TextRangeChange() = default;
    TextRangeChange(const TextRangeChange&) = delete;
    TextRangeChange& operator=(const TextRangeChange&) = delete;

    virtual void removeText() = 0;
    virtual void insertText(int16_t flag) = 0;
    // Whether the other change, made after this one, continues it.
    virtual bool follows(const TextRangeChange& other) const = 0;

    const TextModel& model() const { return model_; }
    int32_t start() const { return start_; }
    int32_t length() const { return length_; }
    int32_t stamp() const { return stamp_; }
    const std::vector<uint16_t>& characters() const { return characters_; }
    size_t attributeCaptureCount() const { return attributeCaptures_.size(); }

protected:
    // The first time a run state per story at the start; later times each captures again.
    // With copyTyping, each story then types with the format in force at the start.
    void captureRunStates(bool copyTyping);
    void captureAttributes();
    void applyAttributes();
    bool endsWithBreak() const;

    TextModel model_;
    std::vector<std::unique_ptr<TextRunState>> runStates_;
    int32_t start_;
    int32_t length_;
    int32_t stamp_;
    std::vector<uint16_t> characters_;
    std::map<StoryRef, std::unique_ptr<TextRunCapture>, StoryRefLess> attributeCaptures_;
};

// Undoes an insertion: removing takes the inserted text out and puts back the runs that
// the text after it had; inserting puts the text back with the runs it had when it was
// taken out.
class TextRemovalChange : public TextRangeChange {
public:
    explicit TextRemovalChange(const TextChange& source);
    void removeText() override;
    void insertText(int16_t flag) override;
    bool follows(const TextRangeChange& other) const override;

private:
    BufferRangeRuns removed_;
};

// Undoes a deletion: inserting puts the deleted text back with its runs.
class TextSpanChange : public TextRangeChange {
public:
    explicit TextSpanChange(const TextChange& source);
    void removeText() override;
    void insertText(int16_t flag) override;
    bool follows(const TextRangeChange& other) const override;
};

// Marker classes that cut a deletion into pieces: the opening markers of sub-kinds 5 and
// 6 open a piece before them, their closing markers end one after them.
constexpr uint32_t kOpeningMarker5 = 0x45;
constexpr uint32_t kOpeningMarker6 = 0x46;
constexpr uint32_t kClosingMarker5 = 0x25;
constexpr uint32_t kClosingMarker6 = 0x26;

using TextChangeList = std::vector<std::unique_ptr<TextRangeChange>>;
// Detail 11 (an insertion): one removal change appended. Detail 12 (a deletion): the
// range cut at its markers, one span change per piece, each put at the front. The source
// names a story's buffer; its text model is the first story that shares it.
void buildTextChanges(const TextChange& source, int16_t detail, TextChangeList& changes);
// The same over a story (the descriptor's model).
void buildTextChanges(Story* story, const TextChange& source, int16_t detail, TextChangeList& changes);

// The undo kind of editing a text box's text as a whole.
constexpr int16_t kTextEditUndoKind = 3;

// The text-edit record (undo kind 3 for a text box in the content tool): it holds the
// box's story and the story's whole state, swapped in at undo and back at redo, and the
// document's settings and style lists that the edit may have changed.
class TextEditRecord : public DocumentKindUndoRecord {
public:
    TextEditRecord(int16_t kind, int16_t detail);
    ~TextEditRecord() override;

    void capture(Story* story);
    void finish() override;
    UndoHistory* history() const override;
    bool prepareUndo(int16_t flag) override;
    bool prepareRedo() override;
    void undoBody(int16_t flag) override;
    void redoBody() override;
    Story* story() const { return handle_ ? handle_->story() : nullptr; }

private:
    bool restoreText();
    std::unique_ptr<StoryHandle> handle_;
    std::unique_ptr<StoryState> state_;
    std::unique_ptr<SettingsSnapshot> settings_;
};

// An empty text box with a story of its own on the scrap document's spread of that id
// (its first spread when none has it); null without a scrap document.
ItemObject* makeScratchTextBox(int32_t spreadId);
