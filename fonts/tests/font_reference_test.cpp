// Font references: the default font in place of a missing one, released under the default
// font's number, and uses that balance.
#include "fonts/font_reference.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "fonts/font_service.h"
#include "fonts/tests/test_fonts.h"
#include "toolbox/tests/temp_folder.h"

namespace {

using FontReferenceTest = FontServiceTest;

// A number that no installed font may have; the first test asserts this before relying on it.
constexpr int32_t kMissingFont = 30000;

TEST_F(FontReferenceTest, AMissingFontIsHeldAndReleasedAsTheDefault) {
    ASSERT_FALSE(fontService().fontExists(kMissingFont));
    // The count is compared with its value before the reference, not with zero, since the service
    // may already hold other objects.
    const int32_t before = fontService().liveObjectCount();
    {
        // The inner block ends the reference's life, so the count after it includes what the
        // destructor released.
        FontReference reference(FontSpec{kMissingFont, 0, 0x10000, 0x10000});
        ASSERT_NE(reference.fontObject(), nullptr);
        // The object and the reference must both name the default font. If the reference kept the
        // missing number, its release would not match the object it had acquired.
        EXPECT_EQ(reference.fontObject()->fontSpec().font, fontService().ResolveDefaultObject());
        EXPECT_EQ(reference.fontSpec().font, fontService().ResolveDefaultObject());
        EXPECT_FALSE(reference.borrowed());
        EXPECT_GT(fontService().liveObjectCount(), before);
    }
    EXPECT_EQ(fontService().liveObjectCount(), before) << "released under the default font's number";
}

TEST_F(FontReferenceTest, TwoReferencesOfOneSpecBalance) {
    const FontSpec requested{font("DejaVu Sans"), kFontStyleBold, 12 << 16, 12 << 16};
    const int32_t before = fontService().liveObjectCount();
    {
        FontReference first(requested);
        FontReference second(requested);
        ASSERT_NE(first.fontObject(), nullptr);
        // Equal descriptions share one object, with a use counted for each reference.
        EXPECT_EQ(first.fontObject(), second.fontObject());
        EXPECT_EQ(first.fontSpec(), requested) << "an installed font keeps its description";
    }
    EXPECT_EQ(fontService().liveObjectCount(), before);
    {
        FontReference kept(requested);
        FontReference again(requested);
        // A borrowed reference does not release in its destructor, so of the two uses taken in
        // this block only the one of `kept` is given back.
        again.setBorrowed(true);
    }
    // The borrowed one gave nothing back: one use is still out; give it back by hand.
    EXPECT_GT(fontService().liveObjectCount(), before);
    fontService().releaseFontObject(requested);
    EXPECT_EQ(fontService().liveObjectCount(), before);
}

// A registry with no fonts that records what it is asked.
class RecordingRegistry : public FontRegistry {
public:
    explicit RecordingRegistry(const std::string& config) : FontRegistry(config) {}
    // Refusing each request drives the reference through both attempts, first the font asked for
    // and then the default one.
    registry::FontObject* acquireFontObject(const FontSpec& requested) override {
        acquired.push_back(requested);
        return nullptr;
    }
    void releaseFontObject(const FontSpec& requested) override { released.push_back(requested); }
    std::vector<FontSpec> acquired, released;
};

TEST(FontReferenceWithoutFontsTest, NoDefaultFontHoldsNothingAndReleasesNothing) {
    TempFolder folder;
    const std::string config = folder.pathOf("empty.conf");
    // The configuration names no font folder, so the registry finds no fonts; its cache stays in
    // the temporary folder.
    std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig><cachedir>" << folder.pathOf("cache")
                          << "</cachedir></fontconfig>\n";
    RecordingRegistry registry(config);
    {
        FontReference reference(registry, FontSpec{kMissingFont, 2, 0x10000, 0x20000});
        EXPECT_EQ(reference.fontObject(), nullptr);
    }
    // Asserted rather than expected, because the next lines index both elements.
    ASSERT_EQ(registry.acquired.size(), 2u) << "asked once more for the default font";
    EXPECT_EQ(registry.acquired[0].font, kMissingFont);
    // The second request changes the font number alone. The style and the two unequal sizes, 1 and
    // 2 points, have to be carried over in their places.
    EXPECT_EQ(registry.acquired[1], (FontSpec{registry.ResolveDefaultObject(), 2, 0x10000, 0x20000}));
    // Nothing was acquired, so a release would give back a use that was never taken.
    EXPECT_TRUE(registry.released.empty());
}

}  // namespace
