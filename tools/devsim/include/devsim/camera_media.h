#pragma once
// What the simulated camera's voice call, snapshots and record playback answer beyond their
// tables: the status codes of requests the camera refuses and the picture path of a channel's
// snapshot. The recordings it plays back are those of devsim/camera_records.h.
#include <cstdint>
#include <string>

namespace devsim {

// A start or stop of a voice call whose id is not the call the camera prepared or runs.
inline constexpr uint32_t kNoSuchCallStatus = 21;
// A playback request naming a recording the camera does not hold.
inline constexpr uint32_t kNoSuchRecordingStatus = 22;
// A control or state request naming a play id the camera never gave or has stopped.
inline constexpr uint32_t kNoSuchPlayStatus = 23;
// A move to a time outside the playback's span.
inline constexpr uint32_t kOutsideSpanStatus = 24;

// The address the snapshot of a channel answers with before a test sets another: the picture's
// path alone.
std::string SnapshotPicturePath(unsigned channel);

}  // namespace devsim
