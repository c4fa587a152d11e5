#pragma once
// CInterfaceNormal: the library's interface object. It holds no data; its existence is the sign
// that the camera interface can be used. Every camera export's entry makes sure it exists (and
// returns VYK_ERR_NO_INSTANCE when it cannot be made); the library's start makes it, the release
// deletes it.
class CInterfaceNormal {
public:
    CInterfaceNormal() = default;
    CInterfaceNormal(const CInterfaceNormal&) = delete;
    CInterfaceNormal& operator=(const CInterfaceNormal&) = delete;
};

// The interface object, made when it does not exist yet (a failed allocation is tried once more).
// Concurrent first calls make one object. Null when both allocations failed.
CInterfaceNormal* InterfaceNormal_Ensure();

// The interface object, or null when none exists.
CInterfaceNormal* InterfaceNormal_Get();

// Deletes the interface object (the library's release; no export runs at the same time).
void InterfaceNormal_Delete();

// For tests: the next `count` allocations of the object fail.
void InterfaceNormal_FailAllocations(int count);
