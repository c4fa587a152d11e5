#pragma once
// The recordings of a simulated camera in its configuration model (section "recordings", entries
// "recording#N/{id,rectype,begintime,endtime}"), and the searches over them that clients prepare
// (section "recsearches", entries "search#N/{id,rectype,begintime,endtime}"). The camera answers
// the month view, the search preparation and the page fetch from them; tests set the list.
#include <cstdint>
#include <string>
#include <vector>

#include "devsim/camera_model.h"

namespace devsim {

inline constexpr char kRecordingsSection[] = "recordings";
inline constexpr char kRecSearchSection[] = "recsearches";

// The statuscode of a page fetch for a search the camera did not prepare.
inline constexpr uint32_t kNoSuchSearchStatus = 31;

// One recording; times as the camera writes them ("2026-12-18T09:00:00"), compared as texts.
struct CameraRecording {
    uint32_t id = 0;
    std::string rectype;  // "timer", "manual", "alarm", "motivealarm", ...
    std::string begintime;
    std::string endtime;
    bool operator==(const CameraRecording&) const = default;
};

// The recordings of the section, in order, and writing them (replacing those it held).
std::vector<CameraRecording> CameraRecordings(const ModelEntries& section);
void PutCameraRecordings(ModelEntries& section, const std::vector<CameraRecording>& recordings);

// The camera's recordings as its model holds them, and setting them.
std::vector<CameraRecording> CameraRecordings(const CameraModel& model);
void PutCameraRecordings(CameraModel& model, const std::vector<CameraRecording>& recordings);

// Whether a recording of that type is found by a search for the search type ("all", "alarm",
// "time" or "manual").
bool SearchFinds(const std::string& searchType, const std::string& rectype);

}  // namespace devsim
