/*
 * Stores each number either as a bit in the bitmap or as an entry in the overflow list, all in one
 * relocatable block behind a Handle. Each call copies the header out, works through pointers
 * computed from it and stores the header back when a count or the capacity changed. Membership is
 * the stored state flipped for an inverted set, so the storage code deals only in stored or not
 * stored. Growth is asked for before anything is written, so a refusal leaves the contents alone.
 */
#include "shell/commands/number_set.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kHeaderWords = static_cast<int32_t>(sizeof(NumberSetHeader) / 4);
// The largest count of words a block holds: its byte size stays within 32 bits.
constexpr int64_t kMaxWords = INT32_MAX / 4;

NumberSetHeader header(Handle set) {
    NumberSetHeader h;
    std::memcpy(&h, *set, sizeof h);
    return h;
}
void storeHeader(Handle set, const NumberSetHeader& h) { std::memcpy(*set, &h, sizeof h); }

// Points into the block itself, so the pointer is good only until reserve resizes the block; take
// it again afterwards.
uint32_t* bitmap(Handle set) { return reinterpret_cast<uint32_t*>(*set + sizeof(NumberSetHeader)); }
int32_t* overflow(Handle set, const NumberSetHeader& h) {
    return reinterpret_cast<int32_t*>(*set + sizeof(NumberSetHeader)) + h.bitmapWords;
}
bool inRange(const NumberSetHeader& h, int32_t number) { return number >= 0 && number < h.limit; }

// Makes room for the words of bitmap and overflow list; false when the block cannot grow.
bool reserve(Handle set, NumberSetHeader& h, int64_t words) {
    // The capacity counts bitmap words and overflow entries together, without the header's 5
    // words. It changes only in the caller's copy of the header, which the caller must store.
    if (words <= h.capacityWords) return true;
    if (words + kHeaderWords > kMaxWords) return false;
    const int32_t total = static_cast<int32_t>(words) + kHeaderWords;
    HandleSetSize(set, total * 4);
    if (MemoryLastError() != 0 || HandleSize(set) != total * 4) return false;
    h.capacityWords = static_cast<int32_t>(words);
    return true;
}

bool stored(Handle set, const NumberSetHeader& h, int32_t number) {
    if (inRange(h, number)) {
        const int32_t w = number / 32;
        return w < h.bitmapWords && (bitmap(set)[w] >> (number % 32) & 1u);
    }
    // Nothing outside the range is ever stored in a closed set, so if the set is also inverted
    // such a number counts as a member.
    if (h.flags & kNumberSetClosed) return false;
    const int32_t* list = overflow(set, h);
    return std::find(list, list + h.overflowCount, number) != list + h.overflowCount;
}

}  // namespace

Handle newNumberSet(uint32_t flags, int32_t size, int32_t limit) {
    size = std::max(size, 0);
    // Rounds up to whole words, in 64 bits so that a size near INT32_MAX does not overflow: size
    // 40 gives 71 / 32 = 2 words and a block of (5 + 2) * 4 = 28 bytes. Numbers from there up to
    // the limit get their words when first stored.
    const int32_t words = static_cast<int32_t>((static_cast<int64_t>(size) + 31) / 32);
    Handle set = HandleNew((kHeaderWords + words) * 4);
    if (!set) return Handle();
    NumberSetHeader h{flags, std::max(size, limit), words, words, 0};
    storeHeader(set, h);
    std::fill_n(bitmap(set), words, 0u);
    return set;
}

bool numberSetContains(Handle set, int32_t number) {
    if (!set) return false;
    const NumberSetHeader h = header(set);
    return stored(set, h, number) != ((h.flags & kNumberSetInverted) != 0);
}

int8_t numberSetPut(Handle set, int32_t number, uint8_t member) {
    if (!set) return -1;
    NumberSetHeader h = header(set);
    const bool inverted = (h.flags & kNumberSetInverted) != 0;
    const bool store = (member != 0) != inverted;
    bool was = false;
    if (inRange(h, number)) {
        const int32_t w = number / 32;
        const uint32_t bit = 1u << (number % 32);
        if (w < h.bitmapWords) {
            was = (bitmap(set)[w] & bit) != 0;
            bitmap(set)[w] = store ? bitmap(set)[w] | bit : bitmap(set)[w] & ~bit;
        } else if (store) {
            // With 2 words, storing 100 needs word 3, so 2 are added. Clearing a bit beyond the
            // bitmap needs no growth, as a missing word reads as zeros.
            const int32_t added = w - h.bitmapWords + 1;
            if (!reserve(set, h, static_cast<int64_t>(h.bitmapWords) + added + h.overflowCount)) return -1;
            // The overflow list moves up behind the new words.
            int32_t* list = overflow(set, h);
            std::memmove(list + added, list, static_cast<size_t>(h.overflowCount) * 4);
            std::fill_n(bitmap(set) + h.bitmapWords, added, 0u);
            h.bitmapWords += added;
            bitmap(set)[w] |= bit;
            storeHeader(set, h);
        }
    } else {
        if (h.flags & kNumberSetClosed) return -1;
        int32_t* list = overflow(set, h);
        int32_t* at = std::find(list, list + h.overflowCount, number);
        was = at != list + h.overflowCount;
        if (was && !store) {
            // Closes the gap by moving the later entries down one; the capacity stays for later
            // use.
            std::memmove(at, at + 1, static_cast<size_t>(list + h.overflowCount - at - 1) * 4);
            --h.overflowCount;
            storeHeader(set, h);
        } else if (!was && store) {
            if (!reserve(set, h, static_cast<int64_t>(h.bitmapWords) + h.overflowCount + 1)) return -1;
            overflow(set, h)[h.overflowCount++] = number;
            storeHeader(set, h);
        }
    }
    // Turns the earlier stored state into earlier membership.
    return static_cast<int8_t>(was != inverted ? 1 : 0);
}

void disposeNumberSet(Handle set) {
    Handle copy = set;
    HandleDisposeClear(&copy);
}
