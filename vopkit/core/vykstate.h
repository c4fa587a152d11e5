#pragma once
// Whether the library is started: set as the last step of a successful VYK_InitDll, cleared as
// the last step of VYK_ReleaseDll. Kept below every part that asks, so none of them reaches up
// to the library's start and release.
bool VykIsStarted();
void VykSetStarted(bool started);
