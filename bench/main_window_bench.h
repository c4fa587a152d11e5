#pragma once
// What the benchmarks of the batch pages share: the program's main window listing the simulated
// devices, the batch window opened on one of its tabs over the main window's device map, and
// the end of a round that leaves the discovery library ready to start again.
#include <compat/msg_target.h>

#include <QTest>

#include <cstddef>
#include <memory>

#include "dlgbatchwnd.h"
#include "dlgbatpro.h"
#include "langxml.h"
#include "ostrawick_binding.h"
#include "program_globals.h"
#include "quorvelindlg.h"

// Whether the main window came to list exactly `devices` rows, with nothing left queued for its
// map and its search over, within waitMs.
inline bool WaitForMainList(CQuorvelinDlg& dlg, size_t devices, int waitMs) {
    return QTest::qWaitFor(
        [&] {
            return dlg.DeviceList().GetItemCount() == static_cast<int>(devices) &&
                   !dlg.DeviceMap().IsDeferred() &&
                   dlg.Control(CQuorvelinDlg::IDC_SEARCH)->isEnabled();
        },
        waitMs);
}

// The main window, shown; it searches at once.
inline std::unique_ptr<CQuorvelinDlg> ShowMainWindow() {
    auto dlg = std::make_unique<CQuorvelinDlg>();
    dlg->resize(1200, 700);
    dlg->show();
    return dlg;
}

// The batch window on a tab over the main window's devices, shown, every device type chosen.
inline std::unique_ptr<CDlgBatchWnd> ShowBatchWindow(CQuorvelinDlg& dlg, int tab) {
    g_langBatch.Load("BatchPro.xml", g_nLangType);
    g_strBatchDevType = CDlgBatPro::BatText("all");
    auto wnd = std::make_unique<CDlgBatchWnd>(tab, &dlg.DeviceMap());
    wnd->resize(1200, 800);
    wnd->show();
    return wnd;
}

// Ends a round: the main window goes, late sends are let through again for the next one and
// the discovery library is unloaded, so the next main window starts it afresh.
inline void CloseMainWindow(std::unique_ptr<CQuorvelinDlg>& dlg) {
    dlg.reset();
    compat::OpenMessageGate();
    UnloadOstrawick();
}
