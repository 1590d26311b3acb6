// Writes the committed seeds of the attribute fuzz targets into
// <source>/attributes/fuzz/seeds/<target>/: attribute maps and dispatchers that their own
// writers wrote. Run it after a change of those stream forms and commit what it writes:
//   ninja -C build attributes_fuzz_seeds && build/attributes/attributes_fuzz_seeds .
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "attributes/attribute_registry.h"
#include "attributes/list_attribute.h"
#include "fileformat/handle_stream.h"
#include "toolbox/fuzz/seed_files.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes written(const std::function<void(HandleStream&)>& fill) {
    HandleStream s(0, 64);
    fill(s);
    Handle data = s.fitHandleToData();
    Bytes out(*data, *data + HandleSize(data));
    HandleDispose(data);
    return out;
}

// A map of the record group with plain values, an attribute of another kind's value, a
// coordinate converter and an applier; or of the text-box group.
AttributeMap sampleMap(bool textBox) {
    AttributeMap map;
    if (textBox) {
        registerAttributeListEntry(map, DiagonalAttribute<22>(nullptr, new AttributeValueOf<22>(uint8_t{2})));
        registerAttributeListEntry(map, AttributeClass<29, 21>(nullptr, new AttributeValueOf<21>(Fixed{0x60000})));
        registerAttributeListEntry(map, ItemFieldApplierOf<30>());
        return map;
    }
    registerAttributeListEntry(map, DiagonalAttribute<0>(nullptr, new AttributeValueOf<0>(Fixed{0x10000})));
    registerAttributeListEntry(map, DiagonalAttribute<5>(nullptr, makeCoordinateConverter(5)));
    registerAttributeListEntry(map, DiagonalAttribute<6>(nullptr, new AttributeValueOf<6>(ItemSize{1, 2})));
    registerAttributeListEntry(map, AttributeClass<15, 13>(nullptr, new AttributeValueOf<0>(Fixed{7})));
    registerAttributeListEntry(map, ItemFieldApplierOf<3>());
    return map;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path seeds = seedsFolderFromArguments(argc, argv, "attributes/fuzz/seeds");
    if (seeds.empty()) return 2;
    bool ok = true;
    for (bool textBox : {false, true}) {
        AttributeMap map = sampleMap(textBox);
        ok = writeSeedFile(seeds / "attribute_map_fuzz", textBox ? "text_box_map" : "record_map",
                       written([&](HandleStream& s) { map.write(s); })) && ok;
        // The dispatcher target's first byte picks the group (bit 0: text boxes).
        AttributeDispatcher dispatcher(attributeRegistry().attributePrototypes(textBox ? SetFamily::textBox : SetFamily::record));
        Bytes emptyBody = written([&](HandleStream& s) { dispatcher.write(s); });
        emptyBody.insert(emptyBody.begin(), static_cast<uint8_t>(textBox));
        ok = writeSeedFile(seeds / "attribute_dispatcher_fuzz", textBox ? "text_box_empty" : "record_empty", emptyBody) && ok;
        dispatcher.attributeMaps.registerAttributeMap(map);
        dispatcher.attributeMaps.registerAttributeMap(sampleMap(textBox));
        Bytes body = written([&](HandleStream& s) { dispatcher.write(s); });
        body.insert(body.begin(), static_cast<uint8_t>(textBox));
        ok = writeSeedFile(seeds / "attribute_dispatcher_fuzz", textBox ? "text_box_maps" : "record_maps", body) && ok;
    }
    AttributeMap empty;
    ok = writeSeedFile(seeds / "attribute_map_fuzz", "empty", written([&](HandleStream& s) { empty.write(s); })) && ok;
    return ok ? 0 : 1;
}
