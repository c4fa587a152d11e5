#pragma once
// Internal interface of the event-name table.

// Enters the names of the library's own events. Called by the library's start while it holds
// the library lock, before the initialised flag is set.
void JovRegistLibEvents();
