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
