// Whether a resource of one document's tables and a resource of another's are, for the
// user, the same: their dependencies are the same pair by pair (recursively; a pair met
// again compares names only), and their settings are equal once the second's references
// carry the first document's ids. Builds nodes only; never changes a document.
#pragma once

#include <cstdint>

class AppendVisitStack;
class ResourceObject;
class ResourceTables;

bool isSameResource(ResourceTables& first, const ResourceObject& a, ResourceTables& second, const ResourceObject& b,
                    AppendVisitStack& stack);
// The same with a visit stack of its own.
bool isSameResource(ResourceTables& first, const ResourceObject& a, ResourceTables& second, const ResourceObject& b);

// The add-on entry: 0 for missing tables, a kind either tables lack, or an id either list
// does not hold; registered kinds answer their module's comparison. The error pair is not
// touched.
uint8_t apiIsSameResource(ResourceTables* tables, ResourceTables* other, int32_t kind, int32_t firstId, int32_t secondId);
