#pragma once
// Settings of the FTP update service, filled by the caller from the program's settings.
#include <cstdint>
#include <string>

namespace ftp {

struct TFtpUpdateSettings {
    // Password of the service's one account (setting ftpAccountPassword). An empty password is
    // refused: the service does not start.
    std::string accountPassword = "vetro";
    // The folder the devices fetch packages from; it stands for "C:\VTL Update Files\" and is
    // served both as "/" and as "/VTL Update Files".
    std::string upgradeFolder;
    // Control port search: from the first port upward over this many candidates.
    uint16_t firstControlPortV4 = 54321;
    uint16_t firstControlPortV6 = 54322;
    uint32_t controlPortCandidates = 2000;
    // The port search binds the wildcard address; when false it binds the service's own local
    // address instead (tests keep everything on loopback).
    bool probeWildcard = true;
    // Data ports (first, count) of each family.
    uint16_t firstDataPortV4 = 100;
    uint16_t dataPortCountV4 = 900;
    uint16_t firstDataPortV6 = 10000;
    uint16_t dataPortCountV6 = 1000;
    uint32_t checkPassDelayMs = 500;
    uint32_t noLoginTimeoutSec = 45;
    uint32_t noTransferTimeoutSec = 90;
};

// The virtual folder that names the upgrade folder in the devices' FTP paths.
constexpr const char* kUpgradeFolderAlias = "/VTL Update Files";

// The default upgrade folder: "VTL Update Files" in the user's data folder
// ($XDG_DATA_HOME/quorvelin, else ~/.local/share/quorvelin).
std::string DefaultUpgradeFolder();

}  // namespace ftp
