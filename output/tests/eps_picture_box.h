// A picture box whose picture is a file (an EPS file, or another type): the content names
// the file through a record of the table and holds a token of data.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "items/picture_box_item.h"
#include "items/picture_content.h"
#include "pictures/records/picture_file_record.h"
#include "pictures/records/picture_file_table.h"
#include "toolbox/memory.h"

inline void givePictureFile(PictureBoxItem* box, PictureFileTable& table, const std::string& path, uint32_t type) {
    auto content = std::make_unique<PictureContent>(nullptr, 1);
    content->data = HandleNewClear(4);
    PictureFileRecord* record = table.addNewRecord(nullptr);
    record->fileType = type;
    record->setPath(path.c_str());
    content->useFileRecord(record);
    table.removeUser(record, nullptr);
    setPictureContent(box, std::move(content), true);
}
