#pragma once
// Settings of the OS layer that differ between a real machine and a test.

// Serial port n opens the device <prefix><n>; the default prefix is "/dev/ttyS", restored by
// nullptr.
void OsSetSerialDevicePrefix(const char* prefix);

// Files read for the CPU and memory figures; nullptr restores "/proc/stat" and "/proc/meminfo".
void OsSetProcStatPath(const char* path);
void OsSetProcMeminfoPath(const char* path);

// Forgets the CPU sampler's previous sample, as at program start.
void OsResetCpuSample();
