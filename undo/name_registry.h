// The program-wide registry that gives names of up to 40 characters stable numbers: names
// entered by the program itself have small numbers, every other name the next number
// from 100,001 on. Made on first use and kept for the run. Window thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>

struct NameRegistryEntry {
    int32_t words[3] = {};
    std::map<int32_t, int32_t> values;
    int32_t number = 0;
    char name[40] = {};
    int32_t word = 0;
};

class NameRegistry {
public:
    static constexpr size_t kMaxNameLength = 40;
    static constexpr int32_t kFirstCounter = 100000;

    NameRegistry();
    NameRegistry(const NameRegistry&) = delete;
    NameRegistry& operator=(const NameRegistry&) = delete;

    // The entry of the name, made with the number (0: the counter raised by one) when the
    // name is new; null for a name longer than 40 characters.
    NameRegistryEntry* registerName(const std::string& name, int32_t number);
    const NameRegistryEntry* find(const std::string& name) const;
    int32_t counter() const { return counter_; }

private:
    int32_t counter_ = kFirstCounter;
    std::map<std::string, NameRegistryEntry> entries_;
};

NameRegistry* nameRegistry();
NameRegistryEntry* registerName(const std::string& name, int32_t number);
