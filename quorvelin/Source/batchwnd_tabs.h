#pragma once
// The eleven tabs of the batch window: each tab's caption key, the page the window creates when
// the tab first becomes active, and what the window sets on that page right after constructing
// it. A tab whose page is not built yet has no maker and keeps its empty placeholder page.
#include <array>
#include <functional>
#include <memory>

class CDlgBatPro;

enum BatchTab : int {
    BATTAB_REBOOT = 0,
    BATTAB_RESET = 1,
    BATTAB_UPGRADE = 2,
    BATTAB_PWD = 3,
    BATTAB_IMPORT = 4,
    BATTAB_BWLIST = 5,
    BATTAB_ACTIVE = 6,
    BATTAB_SSH = 7,
    BATTAB_NET = 8,
    BATTAB_PWDRECOVER = 9,
    BATTAB_FALMOR = 10,
    BATTAB_COUNT = 11,
};

// Makes the page of a tab; the window owns it.
using BatPageMaker = std::function<std::unique_ptr<CDlgBatPro>()>;
using BatPageMakers = std::array<BatPageMaker, BATTAB_COUNT>;

struct TBatTabDef {
    const char* captionKey;                // BatchPro.xml
    void (*atCreation)(CDlgBatPro& page);  // null: nothing to set
};

extern const TBatTabDef kBatchTabs[BATTAB_COUNT];

template <typename Page>
std::unique_ptr<CDlgBatPro> MakeBatPage() {
    return std::make_unique<Page>();
}

// The pages of the program, by tab (an empty maker: not built yet).
BatPageMakers BatchPageMakers();
