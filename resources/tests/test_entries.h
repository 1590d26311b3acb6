// Entries of the fixed-record kinds for the resource tests: an entry of the kind with a
// name in its record.
#pragma once

#include <memory>
#include <string>

#include "resources/resource_list.h"

template <class Entry>
std::unique_ptr<ResourceObject> recordEntry(const std::string& name) {
    auto e = std::make_unique<Entry>();
    if constexpr (requires { e->record.header.name; })
        setRecordName(e->record.header.name, name);
    else
        setRecordName(e->record.name, name);
    return e;
}

// A record of the kind with a name.
template <class Record>
Record named(const char* name) {
    Record r{};
    if constexpr (requires { r.header.name; })
        setRecordName(r.header.name, name);
    else
        setRecordName(r.name, name);
    return r;
}

// The name field of a record of any kind with a fixed record.
template <class Record>
auto& nameFieldOf(Record& r) {
    if constexpr (requires { r.header.name; })
        return r.header.name;
    else
        return r.name;
}
