/*
 * Finds out whether resources are in use, marks default entries as not removable, and tests or
 * rewrites the style ids that stories keep. The session query only picks a test by kind. The
 * visitor is called with one page item at a time, and its public fields are its settings, so they
 * must be set before the first visit; true means that the wanted style was met.
 */
#include "resources/resource_usage.h"

#include "document/project_entries.h"
#include "items/item_object.h"
#include "items/item_stories.h"
#include "items/prototype_items.h"
#include "text/stories/story.h"
#include "resources/edit_session.h"
#include "resources/resource_tables.h"
#include "resources/style_text_services.h"
#include "toolbox/api_error.h"

int32_t sessionEntryUsage(const ResourceEditSession& session, const SessionEntryBase& entry) {
    const int32_t id = entry.resource().id;
    switch (session.kind()) {
    case ResourceKind::characterStyles: return isStyleUsedInText(id, 0, 0);
    case ResourceKind::paragraphStyles: return isStyleUsedInText(id, 1, 0);
    case ResourceKind::hyphenationSets: return isHjSetUsedInText(id);
    case ResourceKind::dashes: {
        int32_t project = -1;
        // The entry sets the error pair; the usage query is no add-on call of its own.
        const int32_t savedCode = lastErrorCode(), savedSecondary = lastErrorSecondary();
        if (currentProjectId(&project) != 0) project = -1;
        setLastError(savedCode, savedSecondary);
        return isDashStyleInUse(project, id, true);
    }
    default: return 0;
    }
}

void protectDefaultEntries(ResourceTables* tables) {
    if (!tables) return;
    const std::pair<ResourceList*, int32_t> defaults[] = {
        {&tables->hyphenationSets, 0}, {&tables->dashes, 0},          {&tables->colours, 0},
        {&tables->paragraphStyles, 1}, {&tables->characterStyles, 1},
    };
    for (const auto& [list, id] : defaults) {
        const int32_t at = list->resourceIndexOfId(id);
        // A list without the id is passed over, so the call also suits tables not yet filled.
        if (at >= 0) list->resourceAtIndex(at)->removable = 0;
    }
}

namespace {

// Ids that name no style of their own: none, and the markers of mixed or unset styles.
bool isRealStyleId(int32_t id) { return id != 0 && id != -1 && id != -2 && id != -3; }

}  // namespace

bool StoryStyleVisitor::visit(ItemObject* item) {
    ItemObject* box = resolvePrototypeItem(item);
    // Later boxes of a chain are turned away, so a story is not remapped twice: with a map of 5 to
    // 7 and 7 to 9, a second pass would turn 5 into 9.
    if (!box || box->kind != kItemTextBox || box->previousBox) return false;
    Story* story = storyOfTextBox(box);
    if (!story) return false;
    const int32_t kept = useFirstField ? story->paragraphStyleId() : story->characterStyleId();
    if (isRealStyleId(styleId)) {
        // Written anew at each story tested, so it tells of the last one only.
        found = kept == styleId ? 1 : 0;
        return found != 0;
    }
    if (idMap.empty()) return false;
    auto mapped = idMap.find(kept);
    if (mapped == idMap.end()) return false;
    if (useFirstField) story->setParagraphStyleId(mapped->second);
    else story->setCharacterStyleId(mapped->second);
    return false;
}
