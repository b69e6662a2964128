/*
 * Gives each pair of object address and tag a number, and turns the number back into the address
 * until the object is forgotten. Id, Find and Forget each search their own index, and the three
 * indexes change together under one lock. Numbers rise from 1 and are not reused, so one kept
 * after Forget finds nothing; 0 stands for null.
 */
#include "script/ScriptObjects.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

struct SKey {
    const void* object;
    int tag;
    bool operator==(const SKey& other) const { return object == other.object && tag == other.tag; }
};
struct SKeyHash {
    size_t operator()(const SKey& key) const
    {
        return std::hash<const void*>()(key.object) ^ (static_cast<size_t>(key.tag) * 0x9E3779B97F4A7C15ull);
    }
};

struct SRegistry {
    std::mutex lock;
    uintptr_t next = 1;
    std::unordered_map<SKey, uintptr_t, SKeyHash> ids;
    std::unordered_map<uintptr_t, SKey> objects;
    std::unordered_multimap<const void*, uintptr_t> byObject;
};

SRegistry& Registry()
{
    static SRegistry* registry = new SRegistry; // outlives every static object that forgets itself
    return *registry;
}

} // namespace

namespace ScriptObjects {

uintptr_t Id(const void* object, int tag)
{
    if (!object)
        return 0;
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    SKey key{object, tag};
    auto found = r.ids.find(key);
    if (found != r.ids.end())
        return found->second;
    uintptr_t id = r.next++;
    r.ids.emplace(key, id);
    r.objects.emplace(id, key);
    r.byObject.emplace(object, id);
    return id;
}

void* Find(uintptr_t id, int tag)
{
    if (id == 0)
        return nullptr;
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto found = r.objects.find(id);
    if (found == r.objects.end() || found->second.tag != tag)
        return nullptr;
    return const_cast<void*>(found->second.object);
}

// Must run before the address is used again, or Id would give a new object the old one's number.
void Forget(const void* object)
{
    if (!object)
        return;
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto range = r.byObject.equal_range(object);
    if (range.first == range.second)
        return;
    for (auto it = range.first; it != range.second; ++it) {
        auto entry = r.objects.find(it->second);
        if (entry != r.objects.end()) {
            // The key passed here lives inside entry, so ids has to be erased before objects.
            r.ids.erase(entry->second);
            r.objects.erase(entry);
        }
    }
    r.byObject.erase(range.first, range.second);
}

int Count()
{
    SRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.lock);
    // Counts numbers, not objects: one object known under two tags counts as 2.
    return static_cast<int>(r.byObject.size());
}

} // namespace ScriptObjects
