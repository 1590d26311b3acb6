// The object of a page item. Its document's item container owns it and destroys it
// through its deleting destructor.
#pragma once

class ItemObject {
public:
    virtual ~ItemObject();
};
