#pragma once
// The network record of SendNetPrmMsgS (TNetPrmInfo) and the device record (TDevItem) share
// two blocks: record bytes 4 to 17 are device bytes 6 to 19 (the DHCP state, address, mask and
// gateway) and record bytes 18 to 89 are device bytes 28 to 99 (the registration platform).
#include "devitem.h"

// The record of the device as it reports itself: zeroed, with both blocks of the device.
TNetPrmInfo NetPrmOfDevice(const TDevItem& item);

// The device with the record's DHCP state and addresses in their place: how it would be listed
// after the change.
TDevItem DeviceWithNetPrm(const TDevItem& item, const TNetPrmInfo& prm);
