// A preferences file of its own for the dash list tests. Test support only.
#pragma once

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "resources/default_lists.h"
#include "resources/resource_list.h"
#include "toolbox/resources.h"
#include "toolbox/tests/temp_folder.h"

// A relative dash pattern (or stripe) of two halves, the second longer by extra.
inline DashStripeRecord halvesNamed(const std::string& name, uint8_t kind = kDashPattern, Fixed extra = 0) {
    constexpr Fixed kOne = 0x10000;
    DashStripeRecord r{};
    std::strncpy(r.name, name.c_str(), sizeof r.name - 1);
    r.kind = kind;
    r.relative = 1;
    r.elementCount = 2;
    r.elements[0] = kOne / 2;
    r.elements[1] = kOne / 2 + extra;
    r.patternLength = 4 * kOne;
    return r;
}

// A preferences file of its own, current over the program's resources, whose default
// dash list holds the solid style and styles 1 to 4; reopen() reads it from disk again.
class ScopedPreferencesFile {
public:
    ScopedPreferencesFile() : saved_(ResourceCurrentFile()) {
        ResourceCreateFile(0, folder_.folder(), "preferences");
        open();
        DashStyleList defaults;
        for (int32_t id = 0; id <= 4; ++id) {
            DashStripeRecord r = halvesNamed(id == 0 ? "Solid" : "Default " + std::to_string(id));
            if (id == 0) r.elementCount = 0;
            r.capStyle = static_cast<int16_t>(id % 3);
            EXPECT_EQ(defaults.addRawRecord(&r, id, nullptr), 0);
        }
        EXPECT_EQ(storeListAsDefault(defaults, kResourceDashes), 0);
    }
    ~ScopedPreferencesFile() {
        if (file_ > 0) ResourceCloseFile(file_);
        ResourceUseFile(saved_);
    }
    ScopedPreferencesFile(const ScopedPreferencesFile&) = delete;
    ScopedPreferencesFile& operator=(const ScopedPreferencesFile&) = delete;
    void reopen() {
        ResourceCloseFile(file_);
        open();
    }

private:
    void open() {
        file_ = ResourceOpenFile(0, folder_.folder(), "preferences", kFilePermissionReadWrite);
        EXPECT_GT(file_, 0);
    }
    TempFolder folder_;
    int16_t saved_;
    int16_t file_ = -1;
};

