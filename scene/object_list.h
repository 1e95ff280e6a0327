#pragma once

// An owning list of the primitives built from one scene table, and the
// nearest-hit query over it. No acceleration structure: every query tests
// every primitive.
//
// The list is data built here; its two queries are members, declared with
// it so that they are asked as list.NearestHit(...), and defined in query/
// (kirune_query, object_list_query.cpp) with the other nearest-surface
// queries. Nothing in scene/ calls them, so scene/ needs nothing above it.

#include "scene/packed_list.h"
#include "scene/primitive.h"

class ObjectList {
public:
    ObjectList() = default;
    ~ObjectList() { Clear(); }
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;

    // Slot i gets the primitive of record i, or stays null for an unknown type.
    void Build(const ObjectDesc* table, int32_t n);
    void Clear();

    // The distance of the nearest primitive hit at 0 <= t < maxDistance, or
    // maxDistance when none is; the record is written only on acceptance.
    // Runs over the packed form, with the reference's result bit for bit.
    float NearestHit(float maxDistance, HitRecord& record, const Vector4& origin,
                     const Vector4& direction) const;

    // The same query one primitive at a time, in slot order: the definition
    // the fast form is held to.
    float NearestHitReference(float maxDistance, HitRecord& record, const Vector4& origin,
                              const Vector4& direction) const;

    Primitive** primitives = nullptr;
    int32_t length = 0;
    PackedList packed;  // the fast form, built with the primitives, never changed after
};
