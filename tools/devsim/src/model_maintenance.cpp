// The camera model's family: reboot, factory default and activation. Each is a hook on the
// section "maintenance", which counts reboots and factory defaults and holds the activation.
#include "devsim/camera_accounts.h"
#include "model_custom_path.h"
#include "model_families.h"

namespace devsim {

namespace {

constexpr char kMaintenance[] = "maintenance";

constexpr ModelField kMaintenanceDefaults[] = {
    {"activated", "true", ModelKind::kBool},
    {"mail", ""},
    {"reboots", "0", ModelKind::kNumber},
    {"factorydefaults", "0", ModelKind::kNumber},
    {"speed", ""},
};

constexpr ModelSection kSections[] = {
    {kMaintenance, kMaintenanceDefaults},
};

void Count(ModelEntries& section, const char* path) {
    SetEntry(section, path, std::to_string(std::stoul("0" + EntryText(section, path)) + 1),
             ModelKind::kNumber);
}

ModelAnswer Reboot(ModelSections& sections, const ModelRequest&) {
    Count(sections[kMaintenance], "reboots");
    return Status(1);
}

// After a failed login the library posts the reboot without a body: no proof, refused.
ModelAnswer RebootWithoutLogin(ModelSections&, const ModelRequest&) {
    return Status(kLoginRefusedStatus);
}

// Back to the first user alone, SSH off.
ModelAnswer FactoryDefault(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"speed"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    ModelEntries& maintenance = sections[kMaintenance];
    Count(maintenance, "factorydefaults");
    SetEntry(maintenance, "speed", c->Get("speed"));
    ModelEntries& userlist = sections["userlist"];
    std::vector<CameraUser> users = CameraUsers(userlist);
    users.resize(std::min<size_t>(users.size(), 1));
    PutCameraUsers(userlist, users);
    SetEntry(sections["configinfo"], "ssh", "false", ModelKind::kBool);
    return Status(1);
}

// The first user of a camera that is not active yet.
ModelAnswer Activate(ModelSections& sections, const ModelRequest& request) {
    const auto c = FeatureChildrenOf(request.feature, {{"username", "password", "mail"}});
    if (!c) {
        return Status(kMalformedStatus);
    }
    ModelEntries& maintenance = sections[kMaintenance];
    if (EntryText(maintenance, "activated") == "true") {
        return Status(kAlreadyActiveStatus);
    }
    SetEntry(maintenance, "activated", "true", ModelKind::kBool);
    SetEntry(maintenance, "mail", c->Get("mail"));
    PutCameraUsers(sections["userlist"],
                   {{c->Get("username"), c->Get("password"), "administrator", kAllRights}});
    return Status(1);
}

constexpr ModelPath kPaths[] = {
    CustomPath("POST", "//zuvapi//system//reboot", ModelBody::kAuthOnly, nullptr, Reboot),
    CustomPath("POST", "//zuvapi//system//reboot", ModelBody::kNone, nullptr, RebootWithoutLogin),
    CustomPath("POST", "//zuvapi//system//factorydefault", ModelBody::kOwnFeature,
               "factorydefaultinfo", FactoryDefault),
    CustomPath("POST", "//zuvapi//security//user//active", ModelBody::kNewRoot, "activeinfo",
               Activate),
};

}  // namespace

const ModelFamily& ModelFamily_Maintenance() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
