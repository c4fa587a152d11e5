#pragma once
// The accounts of a simulated camera in its configuration model: the user list (section
// "userlist", entries "list/@size" and "list/user#N/{username,password,userlevel,powertype}"),
// the SSH switch (section "configinfo", entry "ssh") and the maintenance state (section
// "maintenance": "activated", "mail", "reboots", "factorydefaults", "speed").
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "devsim/camera_model.h"

namespace devsim {

// Statuscodes of refused account requests: a user that does not exist, whose password does not
// match, a name that is taken, a full list, the first user to be deleted; an activation of a
// camera that is active already.
inline constexpr uint32_t kUserRefusedStatus = 41;
inline constexpr uint32_t kAlreadyActiveStatus = 42;

// The users the camera holds at most.
inline constexpr size_t kMaxCameraUsers = 16;

// Every right, as the first user holds them.
inline constexpr char kAllRights[] = "memory,paramset,ptz,reboot,recandpic,system,view";

// The reboot's path, slashes folded.
inline constexpr char kRebootPath[] = "/zuvapi/system/reboot";

struct CameraUser {
    std::string username;
    std::string password;
    std::string userlevel;
    std::string powertype;  // the rights list as the camera was given it
    bool operator==(const CameraUser&) const = default;
};

// The children of a request's feature element, each a leaf (no attributes, no child elements):
// names and texts in order.
struct FeatureChildren {
    std::vector<std::pair<std::string, std::string>> leaves;
    bool Has(const std::string& name) const;
    std::string Get(const std::string& name) const;  // empty when missing
};
// The children when their names are exactly one of the forms given; nothing otherwise.
std::optional<FeatureChildren> FeatureChildrenOf(
    const ModelXml* feature, std::initializer_list<std::vector<std::string>> forms);

// The users of the "userlist" section, in order.
std::vector<CameraUser> CameraUsers(const ModelEntries& userlist);
// Writes the users into the section, replacing those it held.
void PutCameraUsers(ModelEntries& userlist, const std::vector<CameraUser>& users);

// The camera's users as its model holds them, and setting them.
std::vector<CameraUser> CameraUsers(const CameraModel& model);
void PutCameraUsers(CameraModel& model, const std::vector<CameraUser>& users);

}  // namespace devsim
