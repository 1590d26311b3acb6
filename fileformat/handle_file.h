// The FileBackend over a Handle that holds a whole file image; copies share the Handle,
// which the backend never disposes of. Window thread only, like every Handle.
#pragma once

#include "fileformat/file_backend.h"
#include "toolbox/memory.h"

class HandleFile : public FileBackend {
public:
    explicit HandleFile(Handle image) : image_(image) {}

    OSErr setPosition(int16_t mode, int32_t offset) override;
    OSErr getPosition(int32_t* position) override;
    OSErr read(int32_t* count, void* buffer) override;
    OSErr write(int32_t* count, const void* buffer) override;
    OSErr getSize(int32_t* size) override;
    OSErr setSize(int32_t size) override;
    bool isOpen() const override;
    std::unique_ptr<FileBackend> clone() const override { return std::make_unique<HandleFile>(*this); }

    Handle image() const { return image_; }

private:
    Handle image_;
    int32_t position_ = 0;
};
