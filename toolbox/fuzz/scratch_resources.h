// For the fuzz targets of readers that take their tables from resources: the resources of
// one input as a resource file at the top of the chain, closed and removed afterwards.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "toolbox/files.h"
#include "toolbox/resource_image.h"
#include "toolbox/resources.h"

class ScratchResources {
public:
    explicit ScratchResources(const std::vector<ResourceImageEntry>& entries) {
        std::vector<uint8_t> image;
        if (ResourceImageBuild(entries, &image) != noErr) return;
        path_ = (std::filesystem::temp_directory_path() / ("galley_fuzz_resources_" + std::to_string(getpid())))
                    .string();
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
            if (!out) return;
        }
        FileSpec fileSpec;
        if (FileSpecFromPath(path_.c_str(), &fileSpec) != noErr) return;
        ref_ = ResourceOpenFileSpec(fileSpec, kFilePermissionRead);
    }
    ~ScratchResources() {
        if (ref_ > 0) ResourceCloseFile(ref_);
        if (!path_.empty()) std::filesystem::remove(path_);
    }
    ScratchResources(const ScratchResources&) = delete;
    ScratchResources& operator=(const ScratchResources&) = delete;

    bool isOpen() const { return ref_ > 0; }

private:
    std::string path_;
    int16_t ref_ = -1;
};
