// Writes the committed seeds of the document-file description target into
// <source>/document/fuzz/seeds/document_file_info_fuzz/: file beginnings laid out with
// DocumentFileHeader in both byte orders, for books and documents, with the information
// block's version index where the format has one; and seeds of the open's target into
// .../open_document_fuzz/: projects of one and three layouts and a library, 'C' and 'D',
// plain and enciphered, as the document writer saves them. Run it after a change of
// either layout and commit what it writes:
//   ninja -C build document_fuzz_seeds &&
//   GALLEY_RESOURCE_FILE=build/galley.rsrc build/document/document_fuzz_seeds .
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "document/document_file_info.h"
#include "document/document_record.h"
#include "document/document_table.h"
#include "document/open/document_file_job.h"
#include "document/project_object.h"
#include "document/project_registry.h"
#include "document/tests/layout_fixtures.h"
#include "document/tests/legacy_writer.h"
#include "fileformat/block_document_file.h"
#include "fileformat/code_page_resources.h"
#include "fileformat/file_error.h"
#include "fileformat/format_handler.h"
#include "items/item_kinds.h"
#include "modules/hook_bus.h"
#include "toolbox/fuzz/seed_files.h"
#include "toolbox/resources.h"

namespace {

std::vector<uint8_t> fileStart(char version, bool bigEndian, uint16_t kind, int16_t programIndex) {
    auto swapped = [bigEndian](uint16_t v) { return bigEndian ? static_cast<uint16_t>(v << 8 | v >> 8) : v; };
    DocumentFileHeader header{};
    header.versionCode = static_cast<int16_t>(swapped(static_cast<uint16_t>(version)));
    header.byteOrder = bigEndian ? 0x4D4D : 0x4949;
    header.signature = kDocumentSignature;
    header.fileKind = swapped(kind);
    std::vector<uint8_t> out(64, 0);
    std::memcpy(out.data(), &header, sizeof header);
    const uint16_t index = swapped(static_cast<uint16_t>(programIndex));
    std::memcpy(out.data() + (version <= '?' ? 16 : 20), &index, 2);
    return out;
}

// A layout of a master spread and a document spread of two pages, with an item of each
// kind that needs no story.
DocumentRecord& newLayout(ProjectObject* project, const char* name) {
    DocumentTable& table = documentTable();
    const DocumentIndex index = table.allocateDocumentSlot(project, fourCC("VDOC"), 0);
    DocumentRecord& layout = *table.documentAtIndex(index);
    layout.documentId = table.assignDocumentId(index);
    initDocumentRecord(layout);
    layout.name.assign(name);
    if (project) {
        project->addLayoutToProject(index, true);
        project->assignLayoutKey(index);
    }
    giveSpreads(layout, {1}, {2});
    int32_t id = 1;
    for (uint8_t kind : {kItemPlain, kItemLine, kItemPictureBox}) {
        ItemObject* item = newItemOfKind(kind);
        item->itemId = id++;
        item->documentId = layout.documentId;
        item->shapeCode = 5;
        spreadRecordAt(layout, 2)->appendItem(item);
    }
    return layout;
}

// The writer's random words (the file key's table and mask of a 'D' project) from a fixed
// start for each file, so that the seeds come out the same on each run.
uint32_t gSeedWordState = 0;

void repeatableWords(uint32_t* words, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        gSeedWordState ^= gSeedWordState << 13;
        gSeedWordState ^= gSeedWordState >> 17;
        gSeedWordState ^= gSeedWordState << 5;
        words[i] = gSeedWordState;
    }
}

// A file the writer saves: a project of the layouts, or a library. An enciphered one
// takes a fixed key.
std::vector<uint8_t> writtenFile(char letter, int layouts, bool library, bool enciphered) {
    gSeedWordState = 0x5EED5EEDu;
    DocumentCipherContext cipher{};
    if (enciphered) {
        cipher.enciphers = 1;
        const uint32_t key[4] = {0x0BADF00Du, 0x1234ABCDu, 0xC0FFEE00u, 0x600DCAFEu};
        for (int i = 0; i < 4; ++i) cipher.key[i] = key[i];
    }
    const String name("Seeds");
    ProjectObject* project = library ? nullptr : projectRegistry->createProject(&name, 1);
    std::vector<DocumentRecord*> written;
    static const char* const names[] = {"Cover", "Inside", "Order form"};
    for (int i = 0; i < (library ? 1 : layouts); ++i) written.push_back(&newLayout(project, names[i]));
    if (library) written[0]->fileKind = kLibraryFileKind;
    Handle image = HandleNew(0);
    {
        BlockDocumentFile file(&cipher, image, false, newFormatHandler(letter), kDocumentDirectoryBlock,
                               kLittleEndianOrder);
        SaveOptions options;
        options.formatLetter = static_cast<uint8_t>(letter);
        options.saveFlags = kSavePreview;
        // The save's stamp is taken from the clock; a fixed one keeps the seeds the same.
        options.timeStampWord = 0x3075;
        DocumentFileJob job(file, project, written[0], written, &options, &cipher);
        job.writeDocument();
    }
    std::vector<uint8_t> bytes(*image, *image + HandleSize(image));
    HandleDispose(image);
    if (project) projectRegistry->closeProject(project);
    else documentTable().closeDocument(written[0]->documentIndex);
    return bytes;
}

bool writeOpenSeeds(const std::filesystem::path& seeds) {
    startHookBus();
    startDocumentTable();
    startProjectRegistry();
    if (openApplicationResources() != noErr || loadCodePageResources() != noErr) {
        std::fprintf(stderr, "the program's resources do not open: set GALLEY_RESOURCE_FILE\n");
        return false;
    }
    const std::filesystem::path folder = seeds / "open_document_fuzz";
    const RandomWordsSource systemWords = setRandomWordsSource(repeatableWords);
    bool ok = true;
    try {
        for (char letter : {'C', 'D'})
            for (bool enciphered : {false, true}) {
                const std::string stem = std::string("writer-") + letter + (enciphered ? "-enciphered" : "-plain");
                ok = writeSeedFile(folder, stem + "-project1", writtenFile(letter, 1, false, enciphered)) && ok;
                ok = writeSeedFile(folder, stem + "-project3", writtenFile(letter, 3, false, enciphered)) && ok;
                ok = writeSeedFile(folder, stem + "-library", writtenFile(letter, 1, true, enciphered)) && ok;
            }
    } catch (const FileError& e) {
        std::fprintf(stderr, "writing a seed failed: %d\n", static_cast<int>(e.code()));
        ok = false;
    }
    setRandomWordsSource(systemWords);
    stopProjectRegistry();
    stopDocumentTable();
    stopHookBus();
    return ok;
}

// Seeds of the legacy reader's targets: the test writer's files of each band, in both byte
// orders, plain and enciphered, with 16- and 32-bit block numbers, with an older colour
// list and the parts behind the lists filled, and with formatted stories.
bool writeLegacySeeds(const std::filesystem::path& seeds) {
    bool ok = true;
    auto write = [&](const char* target, LegacyTestDocument d, const std::string& extra) {
        const std::string name = "writer-" + std::to_string(d.version) + (d.order == kBigEndianOrder ? "-mm" : "-ii") + extra;
        ok = writeSeedFile(seeds / target, name, writeLegacyDocument(d)) && ok;
    };
    for (uint8_t version : {47, 48, 55, 56, 58, 62, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) write("legacy_old_fuzz", legacySampleDocument(version, order), "");
    // Old free shapes with their polygon blocks.
    for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
        LegacyTestDocument d = legacySampleDocument(56, order);
        LegacyTestItem shape;
        shape.kind = 0;
        shape.shape = 11;
        shape.id = 40;
        shape.polygon = {{0, 0}, {0, 36 << 16}, {36 << 16, 36 << 16}, {18 << 16, 0}};
        d.spreads[0].items.push_back(shape);
        write("legacy_old_fuzz", d, "-shapes");
    }
    // Old picture boxes with a picture file, placed in their box.
    for (uint8_t version : {55, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            LegacyTestDocument d = legacySampleDocument(version, order);
            LegacyTestItem& picture = d.spreads[0].items[1];
            picture.pictureFile.assign(32, 0);
            picture.pictureFile.insert(picture.pictureFile.end(), {'l', 'e', 'a', 'f', '.', 't', 'i', 'f', 0});
            picture.pictureSettings.scales[0] = 1 << 15;
            picture.pictureSettings.offsets[1] = 12 << 16;
            picture.pictureSettings.pictureAngle = 30 << 16;
            write("legacy_old_fuzz", d, "-picture");
        }
    for (uint8_t version : {64, 65, 66})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            LegacyTestDocument d = legacySampleDocument(version, order);
            write("legacy_current_fuzz", d, "");
            d.longBlocks = true;
            d.chain = {9, 5, 2};
            write("legacy_current_fuzz", d, "-long");
            if (version == 66) {
                d.encrypted = true;
                d.firstFlagByte = 0x08;
                write("legacy_current_fuzz", d, "-enciphered");
            }
            write("legacy_current_fuzz", legacyLinkedDocument(version, order), "-linked");
        }
    for (uint8_t version : {56, 64, 66}) {
        LegacyTestDocument d = legacySampleDocument(version, kLittleEndianOrder);
        d.variant = true;
        write("legacy_variant_fuzz", d, "");
    }
    // The parts behind the lists, each holding something.
    for (uint8_t version : {58, 63, 64, 66}) {
        LegacyTestDocument d = legacySampleDocument(version, kLittleEndianOrder);
        fillLegacyTextParts(d);
        d.colours = legacyOlderColourList({"Moss", "Ochre"});
        if (version < 64) {
            // Below 64 colour bytes: the older list's first two colours (9 and 10), which
            // join the layout under new ids, and no colour.
            d.spreads[0].items[0].colour = 9;
            d.spreads[0].items[1].colour = 255;
            d.spreads[0].items[1].frameColour = 10;
        }
        write(version < 64 ? "legacy_old_fuzz" : "legacy_current_fuzz", d, "-parts");
    }
    // Stories of several runs over kept formats and tab lists, in each band from 64, and
    // below 64 over the old format records.
    for (uint8_t version : {48, 56, 63})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            LegacyTestDocument d = legacySampleDocument(version, order);
            fillLegacyFormattedStory(d);
            write("legacy_old_fuzz", d, "-formats");
        }
    for (uint8_t version : {64, 65, 66})
        for (ByteOrderWord order : {kLittleEndianOrder, kBigEndianOrder}) {
            LegacyTestDocument d = legacySampleDocument(version, order);
            d.longBlocks = version == 65;
            fillLegacyFormattedStory(d);
            write("legacy_current_fuzz", d, "-formats");
        }
    LegacyTestDocument variant = legacySampleDocument(66, kLittleEndianOrder);
    variant.variant = true;
    fillLegacyFormattedStory(variant);
    write("legacy_variant_fuzz", variant, "-formats");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path seeds = seedsFolderFromArguments(argc, argv, "document/fuzz/seeds");
    if (seeds.empty()) return 2;
    const std::filesystem::path folder = seeds / "document_file_info_fuzz";
    bool ok = true;
    for (char version : {'/', '<', 'B', 'D'})
        for (bool bigEndian : {false, true}) {
            const std::string name = std::string("document_") + (version == '/' ? "slash" : version == '<' ? "lt" : std::string(1, version)) +
                                     (bigEndian ? "_mm" : "_ii");
            ok = writeSeedFile(folder, name, fileStart(version, bigEndian, 0x4C42, 3)) && ok;
        }
    ok = writeSeedFile(folder, "book_ii", fileStart('D', false, kBookFileKind, 0)) && ok;
    ok = writeOpenSeeds(seeds) && ok;
    ok = writeLegacySeeds(seeds) && ok;
    return ok ? 0 : 1;
}
