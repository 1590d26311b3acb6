// Picture boxes on a layout's spread (the first unless given), one per path, each with a file record of its
// own naming the path (item ids from 40): the pictures that collection tests gather.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/document_operations.h"
#include "document/document_pages.h"
#include "document/save/document_writer.h"
#include "document/tests/project_test_support.h"
#include "document/tests/filled_layout.h"
#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/picture_registry.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"

// The boxes made, in order.
inline std::vector<PictureBoxItem*> addCollectPictures(DocumentRecord& layout, const std::vector<std::string>& paths,
                                                       int32_t spread = 1, int32_t firstId = 40) {
    PictureRegistry* registry = documentPictureRegistry(layout);
    int32_t id = firstId;
    std::vector<PictureBoxItem*> boxes;
    for (const std::string& path : paths) {
        auto* box = make<PictureBoxItem>(*spreadRecordAt(layout, spread), kItemPictureBox, id++, 5);
        boxes.push_back(box);
        auto content = std::make_unique<PictureContent>(registry, 0);
        PictureFileRecord* r = registry->fileTable().addNewRecord(content.get());
        r->setPath(path.c_str());
        r->referenceKind = 1;
        content->useFileRecord(r);
        box->setContent(std::move(content));
    }
    return boxes;
}

// A fixture whose project of one layout holds pictures of given paths, saved to its own
// file in the test's folder.
class CollectProjectTest : public ProjectTest {
protected:
    ProjectObject* makeProject(const std::vector<std::string>& paths) {
        ProjectObject* project = newProject("Almanac");
        DocumentRecord& layout = record(addLayout(project, "Almanac"));
        giveSpreads(layout, {}, {1});
        addCollectPictures(layout, paths);
        EXPECT_EQ(saveProjectToPath(project, root_ + "/Almanac.gly", 'D'), 0);
        layout_ = &layout;
        return project;
    }
    std::string root_;
    DocumentRecord* layout_ = nullptr;  // the layout makeProject made last
};
