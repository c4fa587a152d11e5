// The tabs of the batch window and the pages they make.
#include "batchwnd_tabs.h"

#include "dlgbatpro.h"
#include "dlgbatpro_fixed.h"
#include "dlgbatproactive.h"
#include "dlgbatpropwd.h"
#include "dlgbatpropwdrecover.h"
#include "dlgbatpronet.h"
#include "dlgbatprofalmor.h"
#include "dlgbatproimport.h"
#include "dlgbatproupgrade.h"

namespace {

constexpr int kClassFisheye = 0x20;
constexpr int kClassThermal = 0x80;

void AddFisheyeAndThermal(CDlgBatPro& page) {
    // Adds the two bits and keeps what the page's constructor set: a mask of 0x01 becomes 0xA1.
    page.DevView().m_filter.dwClassMask |= kClassFisheye | kClassThermal;
}

void ExtendedOnly(CDlgBatPro& page) {
    page.DevView().m_filter.bExtOnly = 1;
}

}  // namespace

// Entries are found by position and must follow BatchTab's order; index 7, BATTAB_SSH, is the one
// with the key "debug". Too few entries would still compile and leave null keys at the end.
const TBatTabDef kBatchTabs[BATTAB_COUNT] = {
    {"tabreboot", &AddFisheyeAndThermal},
    {"tabrecover", nullptr},
    {"tabupgrade", nullptr},
    {"tabpwd", &ExtendedOnly},
    {"tabimp", nullptr},
    {"tabbwlst", nullptr},
    {"tabactive", &ExtendedOnly},
    {"debug", &ExtendedOnly},
    // The network page also starts with its ping check on (its own member).
    {"tabnet", &AddFisheyeAndThermal},
    {"tabpwdrecover", nullptr},
    {"tabfalmor", &ExtendedOnly},
};

BatPageMakers BatchPageMakers() {
    BatPageMakers makers;
    // One line per page.
    makers[BATTAB_REBOOT] = &MakeBatPage<CDlgBatProReboot>;
    // Assigned by index, so the order of these lines is free. Storing the function builds no page;
    // that happens when the maker is called.
    makers[BATTAB_RESET] = &MakeBatPage<CDlgBatProReset>;
    makers[BATTAB_UPGRADE] = &MakeBatPage<CDlgBatProUpgrade>;
    makers[BATTAB_PWD] = &MakeBatPage<CDlgBatProPwd>;
    makers[BATTAB_IMPORT] = &MakeBatPage<CDlgBatProImport>;
    makers[BATTAB_BWLIST] = &MakeBatPage<CDlgBatProBWList>;
    makers[BATTAB_ACTIVE] = &MakeBatPage<CDlgBatProActive>;
    makers[BATTAB_SSH] = &MakeBatPage<CDlgBatProSSH>;
    makers[BATTAB_PWDRECOVER] = &MakeBatPage<CDlgBatProPwdRecover>;
    makers[BATTAB_NET] = &MakeBatPage<CDlgBatProNet>;
    makers[BATTAB_FALMOR] = &MakeBatPage<CDlgBatProFalmor>;
    // A tab left out above would hold an empty function, and calling one throws
    // std::bad_function_call, so callers must test a maker first.
    return makers;
}
