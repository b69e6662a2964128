/*
 * Expands the header's call list into function bodies, each passing its arguments straight to the
 * interface method.
 */
#include "sound/DSoundCalls.h"

#define SOUND_DEFINE_CALL(prefix, iface, method, params, args)                                                \
    HRESULT prefix##method(iface* object SOUND_PARAMS_FIRST params) { return object->method args; }
SOUND_DSOUND_CALLS(SOUND_DEFINE_CALL)
#undef SOUND_DEFINE_CALL
