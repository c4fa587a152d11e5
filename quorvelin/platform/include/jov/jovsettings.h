#pragma once
// Settings of the OS layer that differ between a real machine and a test.
namespace jov {

// Serial port n opens the device <prefix><n>; the default prefix is "/dev/ttyS".
void SetSerialDevicePrefix(const char* prefix);

// Files read for the CPU and memory figures; nullptr restores "/proc/stat" and "/proc/meminfo".
void SetProcStatPath(const char* path);
void SetProcMeminfoPath(const char* path);

// Forgets the CPU statistics, as at program start.
void ResetCpuStats();

}  // namespace jov
