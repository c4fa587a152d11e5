#pragma once
// What the library's release must stop before it takes the core down. A part above the core (a
// request family's worker table) registers its stop when it first starts something; the release
// runs the stops before the login, the buffers and the sockets go, so the core names no family.
using ReleaseHook = void (*)();

// Registers the hook unless it is registered already. Any thread. False when it could not be
// registered (a null hook, no memory): the caller must not start what release could not stop.
bool ReleaseHooks_Add(ReleaseHook hook);

// Runs every registered hook once, the latest registered first, and forgets them all; a part
// registers again when it starts something after the next start of the library.
void ReleaseHooks_RunAll();
