// The camera model's family: storage. The storage state, the storage manager with its disk list
// (list items, rewritten whole by a set), formatting a disk and the formatting progress. A
// format starts at progress 0; the camera's progress moves only when its owner sets it
// (Model().SetValue("formatstateinfo", "progress", ...)), so a caller polls to an end it sees.
#include <string>
#include <string_view>

#include "model_families.h"

namespace devsim {

namespace {

constexpr char kManager[] = "storagemanagerinfo";
constexpr char kFormatState[] = "formatstateinfo";

constexpr ModelField kStateDefaults[] = {
    {"state/@opt", "normal,full,error,unformatted"},
    {"state", "normal"},
};

constexpr ModelField kManagerDefaults[] = {
    {"fullmode/@opt", "overwrite,stop"},
    {"fullmode", "overwrite"},
    {"disks/@size", "2", ModelKind::kCount},
    {"disks/disk#1/sn", "1", ModelKind::kNumber},
    {"disks/disk#1/diskcapacity", "30436", ModelKind::kNumber},
    {"disks/disk#1/risidual", "12288", ModelKind::kNumber},
    {"disks/disk#1/state/@opt", "normal,full"},
    {"disks/disk#1/state", "normal"},
    {"disks/disk#1/type/@opt", "SD,HDD"},
    {"disks/disk#1/type", "SD"},
    {"disks/disk#1/attribute/@opt", "rw,ro"},
    {"disks/disk#1/attribute", "rw"},
    {"disks/disk#2/sn", "2", ModelKind::kNumber},
    {"disks/disk#2/diskcapacity", "953869", ModelKind::kNumber},
    {"disks/disk#2/risidual", "953869", ModelKind::kNumber},
    {"disks/disk#2/state", "unformatted"},
    {"disks/disk#2/type", "HDD"},
    {"disks/disk#2/attribute", "rw"},
};

constexpr ModelField kFormatDefaults[] = {
    {"isformating", "false", ModelKind::kBool},
    {"progress", "0", ModelKind::kNumber},
};

constexpr ModelSection kSections[] = {
    {"storagestateinfo", kStateDefaults},
    {kManager, kManagerDefaults},
    {kFormatState, kFormatDefaults},
    {"storageformatinfo", {}},
};

std::string_view NameOf(const ModelXml* node) {
    return {node->name(), node->name_size()};
}

std::string_view TextOf(const ModelXml* node) {
    return {node->value(), node->value_size()};
}

bool IsDecimal(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// The disk's children in the order the group has them; numbers first.
constexpr const char* kDiskChildren[] = {"sn",    "diskcapacity", "risidual",
                                         "state", "type",         "attribute"};
constexpr size_t kDiskNumbers = 3;

// The disk list of the request replaces the section's: every "disk" with exactly its six
// children, numbers well formed, as many as "size" says.
bool SetDisks(ModelEntries& section, const ModelRequest& request) {
    std::erase_if(section, [](const ModelEntry& e) { return e.path.starts_with("disks/disk#"); });
    const ModelXml* disks = FindXml(request.feature, "disks");
    size_t n = 0;
    for (const ModelXml* c = disks->first_node(); c != nullptr; c = c->next_sibling()) {
        if (NameOf(c) != "disk") {
            return false;
        }
        ++n;
        size_t children = 0;
        for (const ModelXml* f = c->first_node(); f != nullptr; f = f->next_sibling()) {
            ++children;
        }
        if (children != std::size(kDiskChildren)) {
            return false;
        }
        for (size_t i = 0; i < std::size(kDiskChildren); ++i) {
            const ModelXml* field = c->first_node(kDiskChildren[i]);
            if (field == nullptr || (i < kDiskNumbers && !IsDecimal(TextOf(field)))) {
                return false;
            }
            SetEntry(section, "disks/disk#" + std::to_string(n) + "/" + kDiskChildren[i],
                     std::string(TextOf(field)),
                     i < kDiskNumbers ? ModelKind::kNumber : ModelKind::kText);
        }
    }
    return EntryText(section, "disks/@size") == std::to_string(n);
}

// Starts formatting the disk named by the request's only child "disksn".
ModelAnswer Format(ModelSections& sections, const ModelRequest& request) {
    const ModelXml* sn = request.feature->first_node();
    if (sn == nullptr || NameOf(sn) != "disksn" || sn->next_sibling() != nullptr ||
        !IsDecimal(TextOf(sn))) {
        return {kMalformedStatus, {}, {}};
    }
    SetEntry(sections["storageformatinfo"], "disksn", std::string(TextOf(sn)), ModelKind::kNumber);
    ModelEntries& state = sections[kFormatState];
    SetEntry(state, "isformating", "true", ModelKind::kBool);
    SetEntry(state, "progress", "0", ModelKind::kNumber);
    return {};
}

constexpr ModelAccept kSetManager[] = {Need("fullmode"), Need("disks/@size")};

constexpr ModelPath kPaths[] = {
    {"GET",
     "//zuvapi//storage//state",
     ModelBody::kNone,
     nullptr,
     "storagestateinfo",
     {},
     "storagestateinfo"},
    {"GET", "//zuvapi//storage//manager", ModelBody::kNone, nullptr, kManager, {}, kManager},
    {"POST", "//zuvapi//storage//manager", ModelBody::kFeature, kManager, kManager, kSetManager,
     nullptr, SetDisks},
    {"POST",
     "//zuvapi//storage//format",
     ModelBody::kFeature,
     "storageformatinfo",
     "storageformatinfo",
     {},
     nullptr,
     nullptr,
     nullptr,
     Format},
    {"POST",
     "//zuvapi//storage//formatstatus",
     ModelBody::kAuthOnly,
     nullptr,
     kFormatState,
     {},
     kFormatState},
};

}  // namespace

const ModelFamily& ModelFamily_Storage() {
    static const ModelFamily family{kSections, kPaths};
    return family;
}

}  // namespace devsim
