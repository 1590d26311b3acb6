// A link's source as an object's "\1Ole" stream keeps it: the absolute source moniker, a file
// moniker (its path, with the Unicode form beside the ANSI one when the path is not plain
// ASCII) or a composite of a file moniker and item monikers (a delimiter and an item each).
// Display names are UTF-8: the path, then each item's delimiter and item. Read without
// trusting a length: every size is checked against what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The most bytes of a display name kept (a link record's field less its NUL).
constexpr size_t kMaxLinkDisplayName = 259;

// The source a "\1Ole" stream names: false when it names none this reader knows (no absolute
// moniker, another kind of moniker, or sizes that do not hold). fileNameLength: the bytes of
// the path at the start of the display name.
bool readOleStreamLinkSource(const uint8_t* data, size_t size, std::string* displayName, uint32_t* fileNameLength);

// The stream with its absolute source moniker replaced by one naming the display name (its
// first fileNameLength bytes the file's path, the rest a delimiter and item, e.g. "!Sheet1");
// the relative moniker is dropped (it named the old source), everything else is kept as it
// was (a stream that ends before the monikers gets the standard fields after them). False,
// and out untouched, for a stream whose fields before the tail do not hold, a name longer than
// kMaxLinkDisplayName, empty, not UTF-8, holding a NUL, or a file length past its end.
bool writeOleStreamLinkSource(const std::vector<uint8_t>& stream, const std::string& displayName,
                              uint32_t fileNameLength, std::vector<uint8_t>* out);
