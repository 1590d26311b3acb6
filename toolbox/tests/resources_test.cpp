/*
 * Builds resource files in a temporary folder, opens them through the toolbox calls and checks
 * handles, error codes and saved bytes. The fixture's helpers write an image, open it and remember
 * the reference, so that files still open when a test ends are closed. The current file, the last
 * error and appResourceFile are shared by the calls, so the order of steps within a test matters,
 * and an error is read right after the call that set it. The damage tests start from a valid
 * image, change a few bytes and usually recompute the checksum, so that the check under test is
 * the one that answers. The last tests open the program's own resource file, which they find
 * through environment variables.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "toolbox/interface_texts.h"
#include "toolbox/resource_image.h"
#include "toolbox/resource_locations.h"
#include "toolbox/resources.h"
#include "toolbox/tests/allocation_meter.h"
#include "toolbox/tests/temp_folder.h"

namespace {

const FourCharCode kTest = fourCC("TEST");

std::vector<uint8_t> bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The length comes from HandleSize and not from a terminator, so contents with zero bytes compare
// in full. A null handle gives "<null>", which makes a failed lookup show as a readable mismatch
// instead of a null dereference.
std::string textOf(Handle h) {
    return h ? std::string(reinterpret_cast<const char*>(*h), HandleSize(h)) : std::string("<null>");
}

// The caller owns the new handle until a successful ResourceAdd gives it to a file. After a failed
// add it is still the caller's to dispose of.
Handle handleWith(const std::string& s) {
    Handle h = HandleNew(static_cast<int32_t>(s.size()));
    memcpy(*h, s.data(), s.size());
    return h;
}

// A string list as the resource layer reads it.
std::vector<uint8_t> stringList(const std::vector<std::string>& strings) {
    // The count takes two bytes, low byte first, and each string is a length byte followed by its
    // characters. {"a", "bb"} becomes 2 0 1 'a' 2 'b' 'b'. A string may have at most 255
    // characters, since a longer length would not fit its byte.
    std::vector<uint8_t> d{static_cast<uint8_t>(strings.size()), static_cast<uint8_t>(strings.size() >> 8)};
    for (const std::string& s : strings) {
        d.push_back(static_cast<uint8_t>(s.size()));
        d.insert(d.end(), s.begin(), s.end());
    }
    return d;
}

class ResourcesTest : public ::testing::Test {
protected:
    // The body runs before the members are destroyed, so the files are closed while the temporary
    // folder object still exists.
    ~ResourcesTest() override {
        for (int16_t ref : opened) ResourceCloseFile(ref);
    }

    void writeImage(const std::string& name, const std::vector<uint8_t>& image) {
        std::ofstream out(dir.pathOf(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    // ASSERT_EQ returns from this helper alone, not from the test that called it. If the build
    // fails, no file is written and the test goes on to fail at its open.
    void writeFile(const std::string& name, const std::vector<ResourceImageEntry>& entries) {
        std::vector<uint8_t> image;
        ASSERT_EQ(ResourceImageBuild(entries, &image), noErr);
        writeImage(name, image);
    }

    // Opens in the fixture's folder and records the reference for the destructor. A failure is
    // reported with the error code but does not stop the test, because a function that returns a
    // value cannot use the ASSERT macros.
    int16_t open(const std::string& name, int8_t permission = kFilePermissionReadWrite) {
        int16_t ref = ResourceOpenFile(0, dir.folder(), name.c_str(), permission);
        EXPECT_GT(ref, 0) << name << " error " << ResourceLastError();
        if (ref > 0) opened.push_back(ref);
        return ref;
    }

    void close(int16_t ref) {
        ResourceCloseFile(ref);
        EXPECT_EQ(ResourceLastError(), noErr);
        // Taking the reference off the list keeps the destructor from closing it a second time.
        std::erase(opened, ref);
    }

    TempFolder dir;
    std::vector<int16_t> opened;
};

TEST_F(ResourcesTest, ChainSearchesFromTheCurrentFileDown) {
    // Id 1 is in both files, 2 only in the base and 3 only in the top one, so the text that comes
    // back tells which file answered.
    writeFile("base", {{kTest, 1, 0, "", bytes("base 1")}, {kTest, 2, 0, "", bytes("base 2")}});
    writeFile("top", {{kTest, 1, 0, "", bytes("top 1")}, {kTest, 3, 0, "", bytes("top 3")}});
    int16_t base = open("base", kFilePermissionRead);
    int16_t top = open("top", kFilePermissionRead);
    EXPECT_EQ(ResourceCurrentFile(), top) << "an opened file becomes current";

    EXPECT_EQ(textOf(ResourceGet(kTest, 1)), "top 1") << "the current file first";
    EXPECT_EQ(textOf(ResourceGet(kTest, 2)), "base 2") << "then the files opened before";
    EXPECT_FALSE(ResourceGet1(kTest, 2)) << "Get1 looks in the current file only";
    EXPECT_EQ(ResourceLastError(), resNotFound);

    ResourceUseFile(base);
    EXPECT_EQ(ResourceLastError(), noErr);
    EXPECT_EQ(textOf(ResourceGet(kTest, 1)), "base 1");
    EXPECT_FALSE(ResourceGet(kTest, 3)) << "files opened later are not searched";

    // Making the top file current first proves that the switch to the base comes from reference 0
    // and not from the earlier call.
    ResourceUseFile(top);
    ResourceUseFile(0);
    EXPECT_EQ(ResourceCurrentFile(), base) << "reference 0 names the base of the chain";
    ResourceUseFile(4321);
    EXPECT_EQ(ResourceLastError(), resFNotFound);
    EXPECT_EQ(ResourceCurrentFile(), base) << "an unknown reference leaves the current file";

    Handle h = ResourceGet(kTest, 2);
    EXPECT_EQ(ResourceHomeFile(h), base);
    EXPECT_EQ(ResourceGet(kTest, 2), h) << "the same resource gives the same handle";
    EXPECT_TRUE(HandleGetState(h) & kHandleResource);
    Handle plain = HandleNew(4);
    EXPECT_EQ(ResourceHomeFile(plain), -1);
    EXPECT_EQ(ResourceLastError(), resNotFound);
    HandleDispose(plain);

    ResourceRelease(h);
    EXPECT_FALSE(HandleIsValid(h));
    EXPECT_EQ(textOf(ResourceGet(kTest, 2)), "base 2") << "a released resource is got again";

    // This calls the toolbox directly because open() would record the same reference twice, and
    // the destructor would then close it twice.
    EXPECT_EQ(ResourceOpenFile(0, dir.folder(), "base", kFilePermissionRead), base)
        << "a file already in the chain answers its reference";
    EXPECT_EQ(ResourceCurrentFile(), base);

    // Closing the current file makes the most recent remaining one current.
    ResourceUseFile(top);
    // The handle is got before the close so that it can be tested for validity afterwards.
    Handle topResource = ResourceGet1(kTest, 3);
    close(top);
    EXPECT_FALSE(HandleIsValid(topResource)) << "closing frees the file's resources";
    EXPECT_EQ(ResourceCurrentFile(), base);
}

TEST_F(ResourcesTest, OpenFileErrors) {
    EXPECT_EQ(ResourceOpenFile(0, dir.folder(), "missing", kFilePermissionReadWrite), -1);
    EXPECT_EQ(ResourceLastError(), fnfErr);
    // A file with no entries is still a valid resource file, so the refusal below can only come
    // from the other writer. The same file opens once that writer is closed.
    writeFile("busy", {});
    int16_t writer = 0;
    ASSERT_EQ(FileOpen(0, dir.folder(), "busy", kFilePermissionReadWrite, &writer), noErr);
    EXPECT_EQ(ResourceOpenFile(0, dir.folder(), "busy", kFilePermissionReadWrite), -1);
    EXPECT_EQ(ResourceLastError(), permErr) << "busy: open for writing elsewhere";
    FileClose(writer);
    EXPECT_GT(open("busy"), 0);
}

TEST_F(ResourcesTest, AddWriteAndReopen) {
    ResourceCreateFile(0, dir.folder(), "prefs");
    ASSERT_EQ(ResourceLastError(), noErr);
    ResourceCreateFile(0, dir.folder(), "prefs");
    EXPECT_EQ(ResourceLastError(), dupFNErr);
    int16_t ref = open("prefs");
    EXPECT_EQ(ResourceCount(kTest), 0);

    Handle a = handleWith("alpha");
    ResourceAdd(a, kTest, 128, "First");
    ASSERT_EQ(ResourceLastError(), noErr);
    EXPECT_TRUE(HandleGetState(a) & kHandleResource);
    EXPECT_EQ(ResourceGet1(kTest, 128), a);
    EXPECT_EQ(ResourceUniqueId(kTest), 129);
    // The attribute is set before the write so that it is saved with the data. It is checked after
    // the file is reopened.
    ResourceSetAttrs(a, kResourcePurgeable);
    ResourceWrite(a);
    ASSERT_EQ(ResourceLastError(), noErr);

    Handle dup = handleWith("dup");
    ResourceAdd(dup, kTest, 128, "");
    EXPECT_EQ(ResourceLastError(), addResFailed) << "the type and id are taken";
    HandleDispose(dup);
    // Id 200 is free, so the refusal can only be about the handle, which already belongs to id
    // 128.
    ResourceAdd(a, kTest, 200, "");
    EXPECT_EQ(ResourceLastError(), addResFailed) << "the handle is a resource already";
    ResourceAdd(nullptr, kTest, 201, "");
    EXPECT_EQ(ResourceLastError(), paramErr);

    // Changes marked but only released, not written, are kept with the file.
    Handle b = handleWith("beta");
    ResourceAdd(b, kTest, 129, nullptr);
    // The shortened handle is marked and released without a ResourceWrite. The file must hold on
    // to the two bytes "be", give them back on the next get with the changed attribute still set,
    // and write them when it is closed.
    HandleSetSize(b, 2);
    ResourceMarkChanged(b);
    ResourceRelease(b);
    Handle b2 = ResourceGet1(kTest, 129);
    EXPECT_EQ(textOf(b2), "be");
    EXPECT_TRUE(ResourceGetAttrs(b2) & kResourceChanged) << "got again, still to be written";
    ResourceRelease(b2);
    close(ref);

    ref = open("prefs");
    EXPECT_EQ(ResourceCount(kTest), 2);
    Handle first = ResourceGet1(kTest, 128);
    EXPECT_EQ(textOf(first), "alpha");
    int16_t id = 0;
    FourCharCode type = 0;
    // The buffer starts with other text, so the check fails if ResourceGetInfo leaves it alone.
    char name[256] = "x";
    ResourceGetInfo(first, &id, &type, name);
    EXPECT_EQ(id, 128);
    EXPECT_EQ(type, kTest);
    EXPECT_STREQ(name, "First");
    // The comparison is for the exact value: the purgeable attribute was saved, and the changed
    // attribute did not come back from the file.
    EXPECT_EQ(ResourceGetAttrs(first), kResourcePurgeable);
    EXPECT_EQ(textOf(ResourceGet1(kTest, 129)), "be");

    // New contents copied in and saved.
    Handle second = ResourceGet1(kTest, 129);
    // The size is set before the copy because "gamma" needs five bytes and the block holds two.
    // ResourceMarkChanged is not called here, so ResourceSaveChanges alone has to get the new
    // contents into the file.
    HandleSetSize(second, 5);
    memcpy(*second, "gamma", 5);
    ResourceSaveChanges(second);
    EXPECT_EQ(ResourceLastError(), noErr);
    EXPECT_EQ(ResourceGetAttrs(second) & kResourceChanged, 0) << "written";
    close(ref);
    ref = open("prefs");
    EXPECT_EQ(textOf(ResourceGet1(kTest, 129)), "gamma");

    // A change that is neither marked nor written is not kept.
    HandleSetSize(ResourceGet1(kTest, 128), 1);
    close(ref);
    ref = open("prefs");
    EXPECT_EQ(textOf(ResourceGet1(kTest, 128)), "alpha");
}

TEST_F(ResourcesTest, RemoveDetachAndReadOnlyFiles) {
    writeFile("r", {{kTest, 1, 0, "", bytes("one")}, {kTest, 2, 0, "", bytes("two")},
                    {fourCC("OTHR"), 1, 0, "", bytes("other")}});
    int16_t ref = open("r");

    Handle one = ResourceGet1(kTest, 1);
    ResourceRemove(one);
    ASSERT_EQ(ResourceLastError(), noErr);
    EXPECT_FALSE(HandleGetState(one) & kHandleResource) << "a plain handle of the caller's";
    EXPECT_EQ(textOf(one), "one");
    HandleDispose(one);
    EXPECT_FALSE(ResourceGet1(kTest, 1));
    // The handle was removed from the file and then disposed of, so it no longer stands for a
    // resource, and a second removal has to report that.
    ResourceRemove(one);
    EXPECT_EQ(ResourceLastError(), rmvResFailed);

    // The contents are changed and marked before the detach. Afterwards the caller owns the old
    // handle, and the file must answer with a different handle that carries the changed bytes.
    Handle two = ResourceGet1(kTest, 2);
    memcpy(*two, "TWO", 3);
    ResourceMarkChanged(two);
    ResourceDetach(two);
    EXPECT_FALSE(HandleGetState(two) & kHandleResource);
    Handle again = ResourceGet1(kTest, 2);
    EXPECT_NE(again, two);
    EXPECT_EQ(textOf(again), "TWO") << "a detached change stays with the file";
    HandleDispose(two);

    // A resource handle disposed of directly: its number comes back for other blocks once
    // the entry's generation count wraps, and must not pass for the resource's handle.
    Handle other = ResourceGet1(fourCC("OTHR"), 1);
    // The raw reference is saved now because it is what the loop below waits to see again after
    // the handle is gone.
    const uint32_t otherRef = other.ref();
    HandleDispose(other);
    Handle reused;
    // Each turn frees the block made in the turn before, so the same entry can be handed out again
    // with its next generation. The loop ends with the matching handle still allocated, and 1024
    // turns are the limit if the number does not come back.
    for (int i = 0; i < 1024 && reused.ref() != otherRef; ++i) {
        if (reused) HandleDispose(reused);
        reused = handleWith("mine");
    }
    ASSERT_EQ(reused.ref(), otherRef) << "the entry was handed out again";
    // Now a live handle of the caller's has the very number the resource once had. The lookup must
    // see that this is not its own block and load the data again under another handle, leaving
    // "mine" untouched.
    Handle fresh = ResourceGet1(fourCC("OTHR"), 1);
    EXPECT_NE(fresh, reused);
    EXPECT_EQ(textOf(fresh), "other");
    EXPECT_EQ(textOf(reused), "mine");
    EXPECT_FALSE(HandleGetState(reused) & kHandleResource);
    HandleDispose(reused);

    ResourceUpdateFile(ref);
    EXPECT_EQ(ResourceLastError(), noErr);
    close(ref);
    ref = open("r", kFilePermissionRead);
    // Of the two original entries of this type one was removed, and the count after reopening
    // shows that the removal was saved too.
    EXPECT_EQ(ResourceCount(kTest), 1);
    EXPECT_EQ(textOf(ResourceGet1(kTest, 2)), "TWO");

    // A file opened for reading takes no changes.
    Handle h = ResourceGet1(kTest, 2);
    ResourceMarkChanged(h);
    EXPECT_EQ(ResourceLastError(), resAttrErr);
    ResourceRemove(h);
    EXPECT_EQ(ResourceLastError(), resAttrErr);
    Handle extra = handleWith("x");
    ResourceAdd(extra, kTest, 9, "");
    EXPECT_EQ(ResourceLastError(), resAttrErr);
    EXPECT_FALSE(HandleGetState(extra) & kHandleResource);
    HandleDispose(extra);
}

TEST_F(ResourcesTest, IndexedEnumerationAndDeferredLoading) {
    // The ids are out of order and another type stands between them, so the ascending result below
    // cannot come from the order in the file.
    writeFile("e", {{kTest, 7, 0, "", bytes("seven")}, {kTest, -3, 0, "", bytes("minus")},
                    {fourCC("OTHR"), 1, 0, "", bytes("o")}, {kTest, 100, 0, "", bytes("hundred")}});
    open("e");
    ASSERT_EQ(ResourceCount(kTest), 3);
    std::vector<int16_t> ids;
    // Indexes run from 1 to the count, so 0 and 4 are both outside for three resources. The ids
    // are compared as signed numbers, which puts -3 before 7.
    for (int16_t i = 1; i <= 3; ++i) {
        int16_t id = 0;
        ResourceGetInfo(ResourceGetIndexed(kTest, i), &id, nullptr, nullptr);
        ids.push_back(id);
    }
    EXPECT_EQ(ids, (std::vector<int16_t>{-3, 7, 100}));
    EXPECT_FALSE(ResourceGetIndexed(kTest, 0));
    EXPECT_FALSE(ResourceGetIndexed(kTest, 4));
    EXPECT_EQ(ResourceLastError(), resNotFound);
    EXPECT_EQ(ResourceCount(fourCC("NONE")), 0);

    ResourceSetLoad(0);
    Handle h = ResourceGet1(fourCC("OTHR"), 1);
    // Loading is switched back on before any assertion that could leave the test, because the
    // setting would otherwise stay off for later lookups.
    ResourceSetLoad(1);
    ASSERT_TRUE(h);
    EXPECT_EQ(HandleSize(h), 0) << "not loaded";
    // The same handle is filled in place: it was valid but empty, and now holds the data.
    ResourceLoad(h);
    EXPECT_EQ(textOf(h), "o");
}

TEST_F(ResourcesTest, StringLists) {
    std::vector<uint8_t> cut = stringList({"a", "bb", "ccc"});
    // The whole list is 2 + 2 + 3 + 4 = 11 bytes, and 9 remain. The third string's length byte
    // still says 3, but one character follows it, so reading by that length would run past the
    // end.
    cut.resize(cut.size() - 2);  // the third string is cut short
    writeFile("s", {{kStringListType, 500, 0, "", stringList({"first", "", std::string(255, 'z')})},
                    {kStringListType, 501, 0, "", cut},
                    {kStringListType, 502, 0, "", {5}}});
    open("s");
    struct Case { int16_t list, index; std::string want; const char* why; };
    const Case cases[] = {
        {500, 1, "first", "the first string"},
        {500, 2, "", "an empty string"},
        {500, 3, std::string(255, 'z'), "the longest string fills the buffer"},
        {500, 0, "", "index 0"},
        {500, 4, "", "past the count"},
        {499, 1, "", "no such list"},
        {501, 2, "bb", "before the damage"},
        {501, 3, "", "a string cut short"},
        {502, 1, "", "a list too short for its count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        char buffer[256];
        // The buffer is filled without a zero byte, so the call has to write the terminator
        // itself, also when there is no such string. The longest string takes 255 characters and
        // its zero, exactly 256 bytes.
        memset(buffer, 'x', sizeof buffer);
        LoadIndexedCString(buffer, c.list, c.index);
        EXPECT_EQ(std::string(buffer), c.want);
        // The string starts with other text, so contents left over from before would show up when
        // the lookup fails.
        String s("old");
        EXPECT_EQ(LoadIndexedString(s, c.list, c.index).str(), c.want);
    }
}

// A large file that is no resource file is refused from its header, before any of the
// rest is read: a sparse 900 MB file beginning "NOTA" costs no large allocation.
TEST_F(ResourcesTest, AFileThatIsNoResourceFileIsRefusedFromItsHeader) {
    struct Case { const char* head; uint64_t size; const char* why; };
    const Case cases[] = {
        {"NOTA", 900ull << 20, "another magic"},
        {"GRSF", 900ull << 20, "the magic, but a header that does not fit the size"},
        {"GRSF", 20, "shorter than the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        writeImage("big", std::vector<uint8_t>(c.head, c.head + 4));
        // Growing the file fills it with zeros, so every header field after the first four bytes
        // is 0. In the second case the magic is right but those fields cannot account for 900 MB.
        std::filesystem::resize_file(dir.pathOf("big"), c.size);
        // The meter starts after the file is written, so it measures the open and not the setup.
        // The limit of 1 MB is far below the 900 MB that reading the whole file would ask for.
        AllocationMeter meter;
        EXPECT_EQ(ResourceOpenFile(0, dir.folder(), "big", kFilePermissionRead), -1);
        EXPECT_EQ(ResourceLastError(), mapReadErr);
        EXPECT_LT(meter.largestRequest(), 1u << 20);
        std::filesystem::remove(dir.pathOf("big"));
    }
}

// Damaged files: each is refused with mapReadErr and leaves the chain as it was.
class CorruptFilesTest : public ResourcesTest {
protected:
    // The image is a 32-byte header, 11 bytes of data, two entries of 20 bytes and then the names.
    // The tests below rely on these positions, so changing the names or data here means changing
    // their offsets.
    std::vector<uint8_t> goodImage() {
        std::vector<uint8_t> image;
        EXPECT_EQ(ResourceImageBuild({{kTest, 1, 0, "name", bytes("data one")},
                                      {kTest, 2, 0, "", bytes("two")}},
                                     &image),
                  noErr);
        return image;
    }

    static void put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
        // Numbers are stored low byte first, whatever the byte order of the machine.
        for (int i = 0; i < 4; ++i) image[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    // Makes the checksum right again, so that the checks behind it are reached.
    static void reseal(std::vector<uint8_t>& image) {
        // The checksum at offset 28 covers the bytes from 32 to the end and not the header. The
        // image must be at least 32 bytes long, or the subtraction wraps around.
        put32(image, 28, static_cast<uint32_t>(crc32(0, image.data() + 32, static_cast<uInt>(image.size() - 32))));
    }

    void expectRefused(const std::vector<uint8_t>& image, const char* why) {
        SCOPED_TRACE(why);
        writeImage("bad", image);
        // The current file is noted before the attempt, since a refused file must not become
        // current.
        int16_t before = ResourceCurrentFile();
        EXPECT_EQ(ResourceOpenFile(0, dir.folder(), "bad", kFilePermissionReadWrite), -1);
        EXPECT_EQ(ResourceLastError(), mapReadErr);
        EXPECT_EQ(ResourceCurrentFile(), before);
        int16_t ref = 0;
        // Opening the file again for writing would be refused if the failed attempt had kept it
        // open.
        EXPECT_EQ(FileOpen(0, dir.folder(), "bad", kFilePermissionReadWrite, &ref), noErr)
            << "the refused file was closed";
        FileClose(ref);
    }
};

TEST_F(CorruptFilesTest, TruncatedFiles) {
    std::vector<uint8_t> image = goodImage();
    // The lengths stand on both sides of the 32-byte header: nothing, the magic alone, one byte
    // short of the header, the header alone, part of the data, and all but the last byte. The
    // checksum is not recomputed here.
    for (size_t length : {size_t{0}, size_t{4}, size_t{31}, size_t{32}, size_t{40}, image.size() - 1}) {
        std::vector<uint8_t> cut(image.begin(), image.begin() + length);
        expectRefused(cut, ("cut to " + std::to_string(length)).c_str());
    }
    std::vector<uint8_t> longer = image;
    longer.push_back(0);
    expectRefused(longer, "a byte more than the header says");
}

TEST_F(CorruptFilesTest, DamagedMaps) {
    // Within an entry the id is at 4, the name offset at 8, the data offset at 12 and the data
    // length at 16. The first entry starts at 43 and the second at 63.
    const size_t entry0 = 32 + 11;  // data "data one" + "two"
    struct Case { size_t at; uint32_t value; bool width16; const char* why; };
    // Offsets and lengths are tested at their edges. A length of 12 from offset 32 ends at 44, one
    // byte into the entry table at 43. A length of 0xFFFFFFF8 added to 32 in 32 bits gives 24,
    // which would look as if it were in range. The bad magic differs from the good one in its
    // first byte.
    const Case cases[] = {
        {0, 0x46535248, false, "bad magic"},
        {4, 2, true, "unknown version"},
        {8, 0x10000000, false, "entry count far too large"},
        {8, 3, false, "one entry more than the table holds"},
        {12, 0xFFFFFFF0, false, "entry table past the end"},
        {12, 8, false, "entry table inside the header"},
        {20, 4, false, "name table size wrong"},
        {entry0 + 12, 0xFFFFFFFF, false, "data offset past the end"},
        {entry0 + 12, 4, false, "data inside the header"},
        {entry0 + 16, 0xFFFFFFF8, false, "data length wraps around"},
        {entry0 + 16, 12, false, "data runs into the entry table"},
        {entry0 + 8, 100, false, "name outside the name table"},
        {entry0 + 20 + 4, 1, true, "the same type and id twice"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> image = goodImage();
        // The version and the id are 16 bits wide. Writing four bytes there would also change the
        // bytes after them, and the refusal might then have another cause.
        if (c.width16) {
            image[c.at] = static_cast<uint8_t>(c.value);
            image[c.at + 1] = static_cast<uint8_t>(c.value >> 8);
        } else {
            put32(image, c.at, c.value);
        }
        reseal(image);
        expectRefused(image, c.why);
    }

    std::vector<uint8_t> image = goodImage();
    // The name "name" takes the last four bytes of the image, so its length byte is the fifth from
    // the end. A length of 200 would reach far past the end of the file.
    image[image.size() - 5] = 200;  // the name's length byte
    reseal(image);
    expectRefused(image, "name longer than the name table");

    image = goodImage();
    // Offset 35 is the fourth data byte. The image is not resealed, because here the old checksum
    // has to be what gives the damage away.
    image[35] ^= 1;
    expectRefused(image, "a data byte changed: the checksum fails");
}

TEST_F(CorruptFilesTest, RandomDamageNeverOverruns) {
    // The fixed seed gives the same damage in every run, so a failing round can be repeated.
    std::mt19937 random(7);
    const std::vector<uint8_t> good = goodImage();
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> image = good;
        int flips = 1 + static_cast<int>(random() % 4);
        // Whole bytes are replaced, one to four per round. The same place may be hit twice or get
        // its old value back, so the image can still be valid.
        for (int i = 0; i < flips; ++i) image[random() % image.size()] = static_cast<uint8_t>(random());
        reseal(image);
        std::vector<ResourceImageEntry> entries;
        OSErr err = ResourceImageParse(image.data(), image.size(), &entries);
        // Either result is fine. An accepted image must not yield more data than it holds, which
        // would mean that entries share bytes or reach outside it.
        ASSERT_TRUE(err == noErr || err == mapReadErr);
        if (err == noErr) {
            size_t total = 0;
            for (const ResourceImageEntry& e : entries) total += e.data.size();
            EXPECT_LE(total, image.size());
        }
    }
}

// Entries that share their data or names would let a small file yield many times its size
// (a 211 KB file made 524 MB): they are refused before anything is copied.
TEST_F(CorruptFilesTest, OverlappingEntriesAreRefusedBeforeCopying) {
    const int count = 2000;
    const uint32_t dataSize = 64 * 1024;
    std::vector<ResourceImageEntry> entries;
    // The first entry has all the data and the longest name, the others have no data and a
    // one-letter name. If all 2000 could point at the first one's 64 KB, an image of about 110 KB
    // would yield 131 MB.
    for (int i = 0; i < count; ++i) {
        entries.push_back({kTest, static_cast<int16_t>(i), 0, i == 0 ? std::string(255, 'n') : "m",
                           std::vector<uint8_t>(i == 0 ? dataSize : 0, 7)});
    }
    std::vector<uint8_t> good;
    ASSERT_EQ(ResourceImageBuild(entries, &good), noErr);
    const size_t table = 32 + dataSize;
    // Finds an entry's position in the image: the table follows the header and the data, so entry
    // 1 is at 32 + 65536 + 20 = 65588.
    auto entry = [&](int i) { return table + size_t(i) * 20; };

    std::vector<std::pair<const char*, std::function<void(std::vector<uint8_t>&)>>> cases = {
        {"every entry names the whole data area",
         [&](std::vector<uint8_t>& image) {
             for (int i = 1; i < count; ++i) {
                 put32(image, entry(i) + 12, 32);
                 put32(image, entry(i) + 16, dataSize);
             }
         }},
        {"one byte shared with the neighbour",
         [&](std::vector<uint8_t>& image) {
             // Entry 1 gets one byte of data at offset 65567, the last byte of entry 0's data.
             // This is the smallest possible overlap.
             put32(image, entry(1) + 12, 32 + dataSize - 1);
             put32(image, entry(1) + 16, 1);
         }},
        {"every entry names the longest name",
         [&](std::vector<uint8_t>& image) {
             // Offset 0 in the name table is where the first entry's 255-character name begins.
             for (int i = 1; i < count; ++i) put32(image, entry(i) + 8, 0);
         }},
    };
    for (auto& [why, damage] : cases) {
        SCOPED_TRACE(why);
        std::vector<uint8_t> image = good;
        damage(image);
        reseal(image);
        std::vector<ResourceImageEntry> out;
        {
            // The block ends this meter before the next one starts. The allowance is in proportion
            // to the image, so copying shared data before noticing the overlap would go far beyond
            // it.
            AllocationMeter meter;
            EXPECT_EQ(ResourceImageParse(image.data(), image.size(), &out), mapReadErr);
            EXPECT_LE(meter.bytes(), 2 * image.size());
        }
        EXPECT_TRUE(out.empty());
        AllocationMeter meter;
        expectRefused(image, why);
        // The allowance is larger here because the whole open is measured, along with the helper's
        // own work.
        EXPECT_LE(meter.bytes(), 4 * image.size());
    }

    // Entries with no data may stand anywhere, even at the same offset.
    std::vector<uint8_t> image = good;
    // Offset 32 lies inside the first entry's data, but entries 2 and 3 are empty and so share no
    // bytes with it or with each other.
    put32(image, entry(2) + 12, 32);
    put32(image, entry(3) + 12, 32);
    reseal(image);
    std::vector<ResourceImageEntry> out;
    EXPECT_EQ(ResourceImageParse(image.data(), image.size(), &out), noErr);
    EXPECT_EQ(out.size(), size_t(count));
}

// A map there is no memory for is an error code, never an exception out of the toolbox;
// the file is closed again.
TEST_F(ResourcesTest, OpeningWithoutMemoryIsAnErrorCode) {
    std::vector<ResourceImageEntry> entries;
    for (int i = 0; i < 10000; ++i) entries.push_back({kTest, static_cast<int16_t>(i), 0, "", {}});
    writeFile("many", entries);
    // There are no names and no data, so the file is 32 + 20 * 10000 = 200032 bytes and the limit
    // below is 300048.
    const size_t fileSize = 32 + 20 * entries.size();
    {
        // The file's bytes fit; the table of its entries does not.
        AllocationMeter meter(fileSize + fileSize / 2);
        // The starting value is neither a reference nor the error result, so -1 can only have come
        // from the call.
        int16_t ref = -2;
        EXPECT_NO_THROW(ref = ResourceOpenFile(0, dir.folder(), "many", kFilePermissionReadWrite));
        EXPECT_EQ(ref, -1);
        EXPECT_EQ(ResourceLastError(), memFullErr);
        // One request was larger than the limit, and so larger than the file itself. This shows
        // that it was the entry table that failed and not the reading of the file.
        EXPECT_GT(meter.largestRequest(), fileSize + fileSize / 2);
    }
    // With the meter gone the same file opens for writing, so the failure came from memory alone.
    ASSERT_GT(open("many"), 0);
    EXPECT_EQ(ResourceCount(kTest), 10000);
}

TEST_F(ResourcesTest, ModuleZeroContextNamesTheProgramFile) {
    Handle context;
    // The error leaves the context null, so there is nothing to release after it.
    EXPECT_EQ(ResourceContextGet(3, 0, &context), paramErr);
    EXPECT_FALSE(context);
    ASSERT_EQ(ResourceContextGet(0, 0, &context), noErr);
    EXPECT_EQ(ResourceContextFile(context), appResourceFile);
    ResourceContextRelease(context);
}

// The program's resource file as the build compiles it.
TEST(ProgramResources, OpenFromTheEnvironmentAndReadDocumentData) {
    ASSERT_NE(getenv("GALLEY_RESOURCE_FILE"), nullptr);
    ASSERT_EQ(openApplicationResources(), noErr);
    ASSERT_GT(appResourceFile, 0);
    // The reference is copied because closing the file sets appResourceFile to -1.
    int16_t ref = appResourceFile;
    EXPECT_EQ(ResourceCurrentFile(), ref);

    Handle flag = ResourceGet1(fourCC("DAUX"), 1);
    ASSERT_TRUE(flag) << "'DAUX' 1";
    ASSERT_GE(HandleSize(flag), 1);
    Handle data = ResourceGet1(fourCC("DAUX"), 2);
    ASSERT_TRUE(data) << "'DAUX' 2";
    ASSERT_GT(HandleSize(data), 20);
    const char* text = reinterpret_cast<const char*>(*data + 20);
    // The text starts at byte 20 and the search stops at the end of the block. strnlen returns the
    // whole remaining length when it finds no zero, so a smaller result proves that there is a
    // terminator inside the block.
    EXPECT_GT(strnlen(text, HandleSize(data) - 20), 0u);
    EXPECT_LT(strnlen(text, HandleSize(data) - 20), static_cast<size_t>(HandleSize(data) - 20))
        << "the text is zero-terminated";
    ResourceRelease(data);
    ResourceRelease(flag);

    Handle vers = ResourceGet1(fourCC("vers"), 1);
    ASSERT_TRUE(vers);
    EXPECT_GE(HandleSize(vers), 6);
    ResourceMarkChanged(vers);
    EXPECT_EQ(ResourceLastError(), resAttrErr) << "the program's file is opened read-only";

    ResourceCloseFile(ref);
    EXPECT_EQ(ResourceLastError(), noErr);
    EXPECT_EQ(appResourceFile, -1);

}

// Alerts and dialogs take their texts from the program's 'MSG ' and 'STR ' resources
// unless a source is installed; a number with neither names itself.
TEST(ProgramResources, InterfaceTextsComeFromTheProgramFile) {
    ASSERT_EQ(openApplicationResources(), noErr);
    const int16_t ref = appResourceFile;
    EXPECT_EQ(InterfaceMessageText(148), "Please enter a name.");
    EXPECT_EQ(InterfaceStringText(251), "Character Style Sheet") << "'STR ' 251";
    EXPECT_EQ(InterfaceMessageText(32000), "message 32000");
    // 70000 does not fit a 16-bit resource id. Cut down to 16 bits it would be 4464, and the
    // lookup could then answer with another resource's text.
    EXPECT_EQ(InterfaceStringText(70000), "string 70000");
    // The installed source takes the place of the resource for the same number 148 that was read
    // from the file above.
    InterfaceTextsSetSources([](int32_t) { return std::string("installed"); }, nullptr);
    EXPECT_EQ(InterfaceMessageText(148), "installed");
    // Installed sources outlast this test, so they are taken out again. With the file closed as
    // well, 148 has no text left and names itself.
    InterfaceTextsSetSources(nullptr, nullptr);
    ResourceCloseFile(ref);
    EXPECT_EQ(InterfaceMessageText(148), "message 148");
}

// Sets an environment variable for one scope, and puts back what was there.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied, since the pointer from getenv may stop being valid when the
        // variable is changed.
        if (const char* old = getenv(name)) saved_ = old;
        // A null value removes the variable, which is not the same as setting it to an empty
        // string.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnv() { saved_ ? setenv(name_, saved_->c_str(), 1) : unsetenv(name_); }

private:
    // The name is not copied, so it has to outlive the object. The tests pass string literals.
    const char* name_;
    // Empty when the variable was not set, so the destructor can tell that apart from a variable
    // set to an empty text.
    std::optional<std::string> saved_;
};

// Without GALLEY_RESOURCE_FILE the file is looked for beside the program, in share/galley
// beside its bin folder, then in galley/ under each absolute folder of XDG_DATA_DIRS.
TEST(ProgramResources, FoundInTheDataFoldersWithoutTheVariable) {
    // The path is read before the variable is cleared below, and it must be set, because a string
    // cannot be made from a null pointer.
    const std::string built = getenv("GALLEY_RESOURCE_FILE");
    TempFolder data;
    std::filesystem::create_directories(data.pathOf("second/galley"));
    std::filesystem::copy_file(built, data.pathOf("second/galley/galley.rsrc"));
    // The relative folder must be skipped, and the slash at the end of the last one must not show
    // up doubled in its candidate. That leaves two folders, which with the two places near the
    // program make four candidates.
    const std::string dirs = "relative/share:" + data.pathOf("first") + ":" + data.pathOf("second") + "/";
    ScopedEnv noVariable("GALLEY_RESOURCE_FILE", nullptr);
    ScopedEnv xdg("XDG_DATA_DIRS", dirs.c_str());

    std::vector<std::string> candidates = applicationResourceCandidates();
    ASSERT_EQ(candidates.size(), 4u);
    const std::string exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
    EXPECT_EQ(candidates[0], exe + "/galley.rsrc");
    EXPECT_EQ(candidates[1], exe + "/../share/galley/galley.rsrc");
    EXPECT_EQ(candidates[2], data.pathOf("first/galley/galley.rsrc"));
    EXPECT_EQ(candidates[3], data.pathOf("second/galley/galley.rsrc"));
    // The copy in the second folder is the only one of the four that exists, so the search has to
    // go past the three before it.
    EXPECT_EQ(findApplicationResourceFile(), candidates[3]);

    ASSERT_EQ(openApplicationResources(), noErr);
    EXPECT_TRUE(ResourceGet1(fourCC("vers"), 1));
    ResourceCloseFile(appResourceFile);

    // Found nowhere (the test program has no resource file beside it).
    std::filesystem::remove(candidates[3]);
    EXPECT_EQ(findApplicationResourceFile(), "");
    EXPECT_EQ(openApplicationResources(), fnfErr);
    EXPECT_EQ(appResourceFile, -1);

    // The variable alone counts when it is set, even when it names nothing.
    ScopedEnv variable("GALLEY_RESOURCE_FILE", data.pathOf("absent.rsrc").c_str());
    EXPECT_EQ(applicationResourceCandidates(), std::vector<std::string>{data.pathOf("absent.rsrc")});
    // The path comes back although the file does not exist, so it is the open that reports the
    // missing file.
    EXPECT_EQ(findApplicationResourceFile(), data.pathOf("absent.rsrc"));
    EXPECT_EQ(openApplicationResources(), fnfErr);
}

}  // namespace
