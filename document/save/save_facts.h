// What layouts and projects keep for their saves: the bits that decide how the next save
// writes, the last backup number, the file a project was last saved to, and the project's
// file keeper (document/save/project_file_keeper.h), which goes with the project.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class ProjectFileKeeper;
class ProjectObject;

struct LayoutSaveFacts {
    bool fullRewrite = false;   // write a fresh file next time (a failed save sets it)
    bool freshFile = false;
    bool projectFileMode = false;
    bool templateKind = false;
    bool converted = false;     // read from an older format
    bool keepFile = false;      // the current file may not be written over
    bool cancelSave = false;    // a module cancels the next save after its checks
    bool preview = false;       // the save keeps a preview
    uint16_t backupNumber = 0;  // the last backup copy made of the file (0: none)
    // The file a layout without project was last saved to, when it holds no open file of it.
    std::string filePath;
};

struct ProjectFileKeeperDeleter {
    void operator()(ProjectFileKeeper* keeper) const;
};

struct ProjectSaveFacts {
    bool converted = false;              // the project needs a full rewrite
    bool isTemplate = false;
    bool projectNamesLayoutsAfterFile = false;  // the first layout takes the file's name
    // The file the last save wrote, when the project holds no open file of it.
    std::string filePath;
    // The automatic-save file the open read in place of the project file; it goes once the
    // project is saved.
    std::string recoveredFrom;
    std::unique_ptr<ProjectFileKeeper, ProjectFileKeeperDeleter> keeper;
};

// The project's current file: its open file's path, else the file it was last saved to;
// empty when it has none.
std::string projectFilePath(const ProjectObject& project);
