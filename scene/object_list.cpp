#include "scene/object_list.h"

namespace {

Vector4 Point(const Vector3& v) {
    return {v.x, v.y, v.z, 1.0f};
}

Primitive* BuildSphere(const ObjectDesc& record) {
    Sphere* sphere = new Sphere;
    sphere->type = record.type;
    sphere->material = record.material;
    sphere->centre = Point(record.centre);
    sphere->radiusSquared = record.radius * record.radius;
    return sphere;
}

Primitive* BuildTriangle(const ObjectDesc& record) {
    Triangle* triangle = new Triangle;
    triangle->type = record.type;
    triangle->material = record.material;
    triangle->vertex0 = Point(record.vertex0);
    triangle->vertex1 = Point(record.vertex1);
    triangle->vertex2 = Point(record.vertex2);
    const Vector3 e1 = record.vertex1 - record.vertex0;
    const Vector3 e2 = record.vertex2 - record.vertex0;
    // (C - A) x (B - A): the vertex order decides the one side that can be
    // hit. A zero-area triangle gets the zero normal and is never hit.
    const Vector3 n = Normalize3(Cross3(e2, e1));
    triangle->normal = {n.x, n.y, n.z, 0.0f};
    return triangle;
}

}  // namespace

void ObjectList::Build(const ObjectDesc* table, int32_t n) {
    Clear();  // a list is built once, but a second build must not leak the first
    if (n <= 0) return;
    length = n;
    primitives = new Primitive*[n];
    for (int32_t i = 0; i < n; ++i) {
        switch (table[i].type) {
            case SPHERE:
                primitives[i] = BuildSphere(table[i]);
                break;
            case TRIANGLE:
                primitives[i] = BuildTriangle(table[i]);
                break;
            default:
                primitives[i] = nullptr;
                break;  // an unknown kind leaves its slot empty
        }
    }
    PackList(packed, primitives, length);
}

void ObjectList::Clear() {
    if (primitives != nullptr) {
        for (int32_t i = 0; i < length; ++i) {
            Primitive* p = primitives[i];
            if (p == nullptr) continue;
            // No virtual destructor: each is deleted as the kind it was made
            // as, and Build makes no other kind.
            if (p->type == SPHERE) {
                delete static_cast<Sphere*>(p);
            } else {
                delete static_cast<Triangle*>(p);
            }
            primitives[i] = nullptr;
        }
        delete[] primitives;
        primitives = nullptr;
    }
    length = 0;
    packed = PackedList{};
}
