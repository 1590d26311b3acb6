// Fuzz target: the add-on entries of the drawing code called through the function table
// with arguments the input picks, on a fixture of an open document: items of each kind the
// entries ask for (a line, a plain box, a picture box, a kind-5 item, a group), a registered
// view, an image, a device drawing on it, a toolbox bitmap, picture data and shapes, each
// argument sound, null or of the wrong kind, with numbers (styles, widths, points) straight
// from the input; picture data may be the input's own bytes. Each call's answer is one of
// its entry's codes and the error pair holds it; nothing a call makes is left over.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "document/document_record.h"
#include "document/document_table.h"
#include "document/layout_view.h"
#include "document/view_registry.h"
#include "geometry/shape_boolean.h"
#include "geometry/shape_handle.h"
#include "items/drawing_device_entries.h"
#include "items/group_item.h"
#include "items/item_object.h"
#include "items/render_devices.h"
#include "modules/hook_bus.h"
#include "modules/module_callback_table.h"
#include "modules/module_slots.h"
#include "pictures/boxes/picture_export.h"
#include "pictures/boxes/pixel_maps.h"
#include "toolbox/api_error.h"
#include "toolbox/bitmaps.h"
#include "toolbox/gdi_objects.h"
#include "toolbox/memory.h"
#include "toolbox/render_canvas.h"

namespace {

// Runs add-on entries in random order with partly wrong arguments and aborts on an answer outside
// an entry's list of codes. LLVMFuzzerTestOneInput wraps the bytes in an Input and hands it to
// callOne, which reads four bytes to choose an entry and its arguments, calls it through the
// function table and compares the result with lastErrorCode. The arguments come from one Fixture
// that lives across inputs, so whatever a call changes in an item, canvas or image is still there
// for later calls. The check function calls std::abort itself, so it also works in builds where
// assert is compiled out.
void check(bool sound) {
    if (!sound) std::abort();
}

// The input read a byte, a 16-bit word or a double at a time; past its end, zeros.
struct Input {
    const uint8_t* data;
    size_t size, at = 0;
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int16_t word() { return int16_t(uint16_t(byte()) << 8 | byte()); }
    // Copies eight raw bytes into the double without any range check, so NaN, infinities, negative
    // values and denormals all reach the entries.
    double number() {
        double v = 0;
        uint8_t bytes[sizeof v] = {};
        for (uint8_t& b : bytes) b = byte();
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
};

// Shifts whole numbers into 16.16 fixed point, so 10 becomes 655360. The order is top, left,
// bottom, right, the order make copies into an item's outline.
FixedRect rect(int top, int left, int bottom, int right) { return {top << 16, left << 16, bottom << 16, right << 16}; }

struct Fixture {
    DocumentIndex index = kNoDocument;
    int32_t documentId = 0;
    ModuleCallbackTable table{};
    LayoutView* view = nullptr;
    uint32_t viewRef = 0;
    std::unique_ptr<LayoutView> offscreen;
    LayoutView* offscreenPointer = nullptr;
    std::vector<std::unique_ptr<ItemObject>> items;
    ItemObject *rule = nullptr, *plain = nullptr, *picture = nullptr, *kind5 = nullptr, *group = nullptr;
    std::unique_ptr<ImageSurface> image, small;
    RenderDevice* device = nullptr;
    HBITMAP bitmap = 0;
    Handle pictureData = Handle(), damaged = Handle();
    ShapeHandle shape = ShapeHandle(), empty = ShapeHandle();

    // The order matters: the hook bus and document table come first, then a document slot and its
    // id, because the view and the items are built from documentId. The last check stops the run
    // if a shared argument could not be made, so a null argument later on is a deliberate pick.
    Fixture() {
        startHookBus();
        check(startDocumentTable());
        DocumentTable& t = documentTable();
        index = t.allocateDocumentSlot(nullptr, 0, 0);
        documentId = t.assignDocumentId(index);
        t.documentAtIndex(index)->documentId = documentId;
        initDocumentRecord(*t.documentAtIndex(index));
        fillModuleCallbackTable(&table);
        view = createLayoutView(viewRegistry(), documentId);
        viewRef = viewHandle(view);
        offscreen = std::make_unique<LayoutView>(documentId);
        // newRenderDeviceForPort takes the address of a view pointer, which a unique_ptr cannot
        // supply, so a plain copy is kept as a field. Ownership stays with offscreen.
        offscreenPointer = offscreen.get();
        auto make = [&](uint8_t kind, uint16_t shapeCode, const FixedRect& r) {
            items.push_back(std::make_unique<ItemObject>(kind, documentId));
            ItemObject* item = items.back().get();
            item->shapeCode = shapeCode;
            item->outline[0] = r.top, item->outline[1] = r.left, item->outline[2] = r.bottom, item->outline[3] = r.right;
            return item;
        };
        // Top and bottom are both 10, so this outline has no height: a horizontal line from 5 to
        // 45.
        rule = make(kItemPlain, 1, rect(10, 5, 10, 45));
        plain = make(kItemPlain, 5, rect(0, 0, 9, 9));
        picture = make(kItemPictureBox, 5, rect(0, 0, 9, 9));
        kind5 = make(kItemLine, 5, rect(0, 0, 9, 9));
        auto owned = std::make_unique<GroupItem>();
        owned->documentId = documentId;
        auto* member = new ItemObject(kItemPlain, documentId);
        member->shapeCode = 5;
        addMember(*owned, member, false);
        // The plain pointer has to be taken before the move below, which leaves owned null.
        group = owned.get();
        items.push_back(std::move(owned));
        image = ImageSurface::create(20, 20);
        small = ImageSurface::create(1, 1);
        device = newRenderDeviceForPort(image.get(), &offscreenPointer);
        check(device != nullptr);
        bitmap = CreateBitmap(4, 3, 1, 32, nullptr);
        // The smallest sound picture: one pixel with index 0 into a palette of one colour.
        const uint32_t palette[1] = {0x336699};
        const uint8_t indices[1] = {0};
        pictureData = pictureDataFromIndexedPixels(indices, 1, 1, 1, palette, 1, 72, 72, nullptr);
        damaged = HandleNewClear(16);
        shape = newRectShape(rect(0, 0, 10, 10));
        empty = newEmptyShape();
        check(bitmap && pictureData && damaged && shape && empty);
    }

    // Tears down in the reverse order of the constructor. The device goes before the offscreen
    // view it was made with and before the images, which are freed as members after this body.
    // Items and views go while the document table and hook bus still run.
    ~Fixture() {
        disposeHandleRef(&shape);
        disposeHandleRef(&empty);
        HandleDispose(pictureData);
        HandleDispose(damaged);
        DeleteObject(bitmap);
        deleteRenderDevice(&device);
        items.clear();
        destroyLayoutView(viewRegistry(), view);
        offscreen.reset();
        stopDocumentTable();
        stopHookBus();
    }

    // The remainder picks the argument, and remainder 0 gives null: a pick of 8 leaves 2, the
    // plain box. Entries that need another kind of item therefore get wrong ones regularly.
    ItemObject* item(uint8_t pick) {
        ItemObject* const pool[] = {nullptr, rule, plain, picture, kind5, group};
        return pool[pick % 6];
    }
    RenderDevice* deviceOf(uint8_t pick) { return pick % 3 ? device : nullptr; }
    ImageSurface* imageOf(uint8_t pick) {
        ImageSurface* const pool[] = {nullptr, image.get(), small.get()};
        return pool[pick % 3];
    }
};

// Made on the first input and let go at exit, before the tables it was made in.
Fixture*& heldFixture() {
    static Fixture* f = nullptr;
    return f;
}
Fixture& fixture() {
    Fixture*& f = heldFixture();
    if (!f) {
        f = new Fixture();
        std::atexit([] {
            delete heldFixture();
            heldFixture() = nullptr;
        });
    }
    return *f;
}

// Codes the entry may answer besides 0, the checks' codes and 12 for a device or storage
// that cannot be had.
bool answers(int32_t code, std::initializer_list<int32_t> codes) {
    if (code == 0) return true;
    for (int32_t c : codes)
        if (c == code) return true;
    return false;
}

// Makes one call. The four leading bytes are read whichever entry is chosen, so an input cut short
// inside them still makes a call, with zeros for the rest. Output pointers are mostly passed or
// withheld by single bits of b, which reaches each combination of missing outputs.
void callOne(Fixture& f, Input& in) {
    const ModuleCallbackTable& t = f.table;
    const uint8_t which = in.byte(), a = in.byte(), b = in.byte(), c = in.byte();
    int32_t code = 0;
    switch (which % 15) {
    case 0: {
        // A third of the picks give no view, a third the registered one, and the rest a number up
        // to 32768 away from it, which is usually stale or unknown but equals the real reference
        // when the word is 0.
        const uint32_t view = a % 3 == 0 ? 0 : a % 3 == 1 ? f.viewRef : f.viewRef + uint32_t(in.word());
        // Setting the low bit of c does not rule out a null image: c = 2 becomes 3 and picks null,
        // c = 0 becomes 1 and picks the large image, c = 4 becomes 5 and picks the small one.
        code = moduleSlotFunction<3573>(t)(view, f.item(b), b % 7 ? f.imageOf(c | 1) : nullptr);
        check(answers(code, {4, 5, 6, 12}));
        break;
    }
    case 1: {
        DrawingSurface* surface = nullptr;
        RenderCanvas* canvas = nullptr;
        code = moduleSlotFunction<3574>(t)(f.deviceOf(a), b & 1 ? &surface : nullptr, b & 2 ? &canvas : nullptr);
        check(answers(code, {4, 5, 6}));
        break;
    }
    case 2: {
        LayoutView* shown = nullptr;
        code = moduleSlotFunction<3575>(t)(f.deviceOf(a), b & 1 ? &shown : nullptr);
        check(answers(code, {4, 5}));
        break;
    }
    case 3: {
        uint8_t answer = 0;
        code = moduleSlotFunction<3689>(t)(f.item(a), b & 1 ? &answer : nullptr);
        check(answers(code, {4, 5}));
        break;
    }
    case 4: {
        void* window = nullptr;
        code = moduleSlotFunction<3714>(t)(f.deviceOf(a), b & 1 ? &window : nullptr);
        check(answers(code, {4, 5}));
        break;
    }
    case 5: {
        ImageSurface* out = nullptr;
        const HGDIOBJ pool[] = {HGDIOBJ(0), f.bitmap, HGDIOBJ(0x7654321)};
        code = moduleSlotFunction<3835>(t)(pool[a % 3], b & 1 ? &out : nullptr);
        check(answers(code, {4, 5}));
        // Success and a returned image must go together: a zero code without an image fails here,
        // and so does an error that still hands one out. The image belongs to the caller, hence
        // the delete.
        check((code == 0) == (out != nullptr));
        delete out;
        break;
    }
    case 6: {
        // Picture data: none, sound, cleared, or the rest of the input.
        Handle own = Handle();
        // Only a handle made from the input goes into own, and only own is disposed of at the end.
        // The fixture's two handles are lent and must outlive the call.
        Handle data = a % 4 == 0 ? Handle() : a % 4 == 1 ? f.pictureData : a % 4 == 2 ? f.damaged : Handle();
        if (a % 4 == 3) {
            const size_t n = in.size - in.at;
            own = HandleNewClear(int32_t(n));
            if (own && n) std::memcpy(*own, in.data + in.at, n);
            // Marks the input as used up, which also ends the caller's loop after this call.
            in.at = in.size;
            data = own;
        }
        ImageSurface* out = nullptr;
        code = moduleSlotFunction<3836>(t)(data, b & 1 ? &out : nullptr);
        check(answers(code, {4, 5}));
        check((code == 0) == (out != nullptr));
        delete out;
        HandleDispose(own);
        break;
    }
    case 7: {
        uint8_t answer = 0;
        int32_t value = 0;
        code = moduleSlotFunction<3865>(t)(f.item(a), b & 1 ? &answer : nullptr, b & 2 ? &value : nullptr);
        check(answers(code, {4, 5, 6}));
        break;
    }
    case 8: {
        int x = 0;
        int32_t out = -1;
        void* p[5];
        // Each of the low five bits of a supplies one pointer: a = 5 passes the first and third
        // and leaves the others null. All of them point to the same int.
        for (int i = 0; i < 5; ++i) p[i] = (a >> i) & 1 ? &x : nullptr;
        code = moduleSlotFunction<4112>(t)(p[0], p[1], p[2], p[3], p[4], in.word(), b & 1 ? &out : nullptr);
        check(answers(code, {4, 5, 6, 7, 8, 9, 10}));
        // The variable out starts at -1, so this also catches a success that never wrote its
        // answer.
        if (code == 0) check(out == 0);
        break;
    }
    case 9: {
        const ShapeHandle pool[] = {ShapeHandle(), f.shape, f.empty};
        const ShapeHandle given = pool[a % 3];
        std::vector<ShapeHandle> outputs;
        // The entry is given only the array's address and no length, so there has to be one output
        // shape for each contour. The minimum of 1 keeps outputs.data() usable for a shape without
        // contours.
        const int32_t contours = given ? std::max<int32_t>(contourCount(given), 1) : 1;
        for (int32_t i = 0; i < contours; ++i) outputs.push_back(newEmptyShape());
        int32_t count = 0;
        code = moduleSlotFunction<4119>(t)(given, b & 1 ? outputs.data() : nullptr, b & 2 ? &count : nullptr);
        check(answers(code, {3, 4, 5}));
        for (ShapeHandle& s : outputs) disposeHandleRef(&s);
        break;
    }
    case 10: {
        uint8_t placed = 0;
        code = moduleSlotFunction<4219>(t)(f.item(a), b & 1 ? &placed : nullptr);
        check(answers(code, {4, 5}));
        break;
    }
    case 11: {
        // A styled line of any style, width and points on the device's canvas.
        const PenDescription pen{DeviceColour{0, 0, 0, 1}, in.number()};
        const double from[2] = {in.number(), in.number()}, to[2] = {in.number(), in.number()};
        RenderCanvas* canvas = a % 3 ? f.device->deviceCanvas() : nullptr;
        // The canvas is shared by all later calls, so a save left open here would carry over. The
        // depth is compared with its value before the call, on failures too.
        const int32_t depth = f.device->deviceCanvas()->saveDepth();
        code = moduleSlotFunction<4223>(t)(canvas, in.word(), b & 1 ? &pen : nullptr, b & 2 ? from : nullptr,
                                           b & 4 ? to : nullptr);
        check(answers(code, {4, 5, 6, 7, 8}));
        check(f.device->deviceCanvas()->saveDepth() == depth);
        break;
    }
    case 12: {
        Handle members = Handle();
        int32_t count = -1;
        code = moduleSlotFunction<4318>(t)(f.item(a), b & 1 ? &members : nullptr, b & 2 ? &count : nullptr);
        check(answers(code, {4, 5, 6}));
        // The list takes four bytes a member, so a group of one gives a handle of 4 bytes. A count
        // left at -1 would ask for -4 and fail.
        if (code == 0) check(members && HandleSize(members) == count * 4);
        HandleDispose(members);
        break;
    }
    case 13: {
        Handle out = Handle();
        code = moduleSlotFunction<3994>(t)(f.imageOf(a), b & 1 ? &out : nullptr);
        check(answers(code, {4, 5}));
        HandleDispose(out);
        break;
    }
    default: {
        Handle map = Handle();
        code = moduleSlotFunction<4350>(t)(f.imageOf(a), b & 1 ? &map : nullptr);
        check(answers(code, {4, 5}));
        // A pixel map has its own disposal routine, whereas the handle of the case above is
        // released with HandleDispose.
        disposePixelMap(map);
        break;
    }
    }
    (void)c;
    // Runs after the clean-up of each case, so disposing of results must not disturb the stored
    // error either.
    check(lastErrorCode() == code);
}

}  // namespace

// Inputs over 16384 bytes are skipped. The loop stops after 16 calls or when the bytes run out,
// and since callOne always reads at least its four leading bytes, it cannot stall.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 14) return 0;
    Fixture& f = fixture();
    Input in{data, size};
    // A few calls an input; picture data takes the rest of it.
    for (int calls = 0; calls < 16 && in.at < in.size; ++calls) callOne(f, in);
    return 0;
}
