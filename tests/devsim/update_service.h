#pragma once
// The program's FTP update service as the simulated devices' tests and benchmark run it: on one
// loopback address, serving a temporary upgrade folder, without the password check's delay.
#include <arpa/inet.h>

#include <memory>
#include <string>

#include "ftp/qelsetupmainftpupdate.h"

namespace devsimtest {

// Started on hostIp (host order) serving folder; nothing when the server does not listen.
inline std::unique_ptr<CQelSetupMainFtpUpdate> StartUpdateService(const std::string& folder,
                                                                  uint32_t hostIp) {
    ftp::TFtpUpdateSettings settings;
    settings.upgradeFolder = folder;
    settings.probeWildcard = false;  // the port search binds the service's own address
    settings.checkPassDelayMs = 0;
    settings.firstDataPortV4 = 47000;
    settings.dataPortCountV4 = 2000;
    auto service = std::make_unique<CQelSetupMainFtpUpdate>(settings);
    service->SetLocalIpv4(htonl(hostIp));
    if (service->Start(false) != 1 || !service->Server().IsListening()) {
        return nullptr;
    }
    return service;
}

}  // namespace devsimtest
