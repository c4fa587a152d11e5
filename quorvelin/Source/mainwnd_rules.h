#pragma once
// Decisions of the main window's commands that need no window: which items of the device
// context menu are greyed for a device, the address of a device's web page and the file name of
// the user manual.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "devitem.h"

// Items of the device context menu, in menu order.
constexpr int ID_DEVMENU_NETPARAM = 32792;  // network parameters
constexpr int ID_DEVMENU_REBOOT = 32793;    // batch window at the reboot page
constexpr int ID_DEVMENU_LOGIN = 32794;     // web page
constexpr int ID_DEVMENU_UPGRADE = 32795;   // batch window at the upgrade page
constexpr int ID_DEVMENU_ACTIVE = 32796;    // batch window at the activation page
constexpr int kDevMenuItems[] = {ID_DEVMENU_NETPARAM, ID_DEVMENU_REBOOT, ID_DEVMENU_LOGIN,
                                 ID_DEVMENU_UPGRADE, ID_DEVMENU_ACTIVE};

// The context menu items greyed for a device with this display type, in menu order: first by
// the device's kind (a platform model, then the PTZ, fisheye, thermal and doorbell tests, else
// a device without the extended mark), then by the abilities it reports; everything for an
// offline device.
std::vector<int> DevMenuGreyedItems(const TDevItem& item, std::string_view displayType);

// Whether firmware of this version has the new web page: the text reads as four numbers
// "%d.%d.%d.%d" and the first is at least 7.
bool HasNewWebPage(std::string_view version);

// The address of a device's web page, without a scheme: the IPv4 address, or the IPv6 address
// in square brackets for an IPv6 device, followed by "/index.htm?_=<tick>" for firmware with the
// new web page (the tick keeps the browser from showing a cached page).
std::string DevWebAddress(const TDevItem& item, uint64_t tickMs);

// The user manual's file name for a language index.
const char* UserManualName(int langType);
