// The engine objects that scripts hold (script objects, items, pages, menus, vectors,
// quaternions) reach Lua as ids, never as addresses. An object gets its id the first time it
// is handed to a script, keeps it while it lives, and its destructor forgets it: a script that
// keeps a value past the object's end then finds nothing, even when a new object was made at
// the same address (ids are never reused).
#pragma once

#include <cstdint>

namespace ScriptObjects {

// The id of object handed out under the user type tag (made on first use); 0 for null.
uintptr_t Id(const void* object, int tag);

// The object the id stands for under that tag; null when the object is gone, when the id was
// handed out under another tag, or for id 0.
void* Find(uintptr_t id, int tag);

// Called by the destructors of the objects scripts may hold: every id of the object goes.
void Forget(const void* object);

// How many objects hold ids (tests).
int Count();

} // namespace ScriptObjects

// The tags under which the engine keeps its own handles (below the tags scripts use).
enum : int {
    SCRIPT_OBJECT_TAG_SOUND_MANAGER = -2,
    SCRIPT_OBJECT_TAG_SCRIPTED = -3,
};

// An engine object kept past a change of place (a load, a level or scene switch, a
// decor's release, a module's end) by its id instead of its address: Get() finds it
// again at each use and answers null once it is gone. The object's type (`Base`) calls
// ScriptObjects::Forget in its destructor. Main thread or not: the ids are locked.
template <class Base, int Tag> class CObjectHandle {
public:
    CObjectHandle() = default;
    CObjectHandle(Base* object)
        : m_id(ScriptObjects::Id(static_cast<const void*>(object), Tag))
    {
    }
    Base* Get() const { return static_cast<Base*>(ScriptObjects::Find(m_id, Tag)); }
    void Reset() { m_id = 0; }
    // Whether it was given an object (gone or not).
    bool IsSet() const { return m_id != 0; }
    bool operator==(const CObjectHandle&) const = default;

private:
    uintptr_t m_id = 0;
};
