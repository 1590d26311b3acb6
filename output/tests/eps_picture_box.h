// A picture box whose picture is a file (an EPS file, or another type): the content names
// the file through a record of the table and holds a token of data. DCS files of plates as
// sections after the composite.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// A DCS file's plates as sections after its composite: the header's offsets (ten digits
// wide, so that they do not change its length) frame each plate's own EPS file.
inline std::string plateSectionsFile(const std::string& header, const std::string& composite,
                                     const std::vector<std::pair<std::string, std::string>>& plates) {
    const std::string body = "%%EndComments\n" + composite + "%%EOF\n";
    auto build = [&](uint64_t first) {
        std::string out = header;
        uint64_t at = first;
        for (const auto& [name, section] : plates) {
            char line[160];
            std::snprintf(line, sizeof line, "%%%%PlateFile: (%s) EPS #%010llu %010zu\n", name.c_str(),
                          static_cast<unsigned long long>(at), section.size());
            out += line;
            at += section.size();
        }
        return out + body;
    };
    std::string file = build(0);
    file = build(file.size());
    for (const auto& plate : plates) file += plate.second;
    return file;
}
