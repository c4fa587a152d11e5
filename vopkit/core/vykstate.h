#pragma once
// Whether the library is started: set as the last step of a successful VYK_InitDll, cleared as
// the last step of VYK_ReleaseDll.
bool VykIsStarted();
