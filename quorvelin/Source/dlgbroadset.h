#pragma once
// The search settings dialog: the periodic re-search switch and the IPv4 range of the unicast
// scan. The dialog keeps the switch and the range in the settings section "Settings".
#include <cstdint>

#include "ctrlgroup.h"
#include "dlgparent.h"
#include "langxml.h"

class QCheckBox;
class CIpAddressEdit;

// How the main window searches beyond its broadcast search.
struct TBroadSetParam {
    uint32_t bTimedSearch = 0;  // nonzero = periodic re-search on
    uint32_t bRangeOn = 0;      // 1 = unicast range scan on
    uint32_t dwRangeBegin = 0;  // first IPv4 address, host order; 0 = not set
    uint32_t dwRangeEnd = 0;    // last IPv4 address, host order; 0 = not set
};

class CDlgBroadSet : public CDlgParent {
public:
    static constexpr int IDD = 135;

    // Setting (section "Settings") holding the largest number of addresses a range may span.
    static constexpr const char* kRangeLimitEntry = "BroadRangeMax";
    static constexpr uint32_t kDefaultRangeLimit = 65536;  // one /16

    // param is the caller's record: read on opening, written on OK only (Cancel leaves it as it
    // was). It must outlive the dialog.
    explicit CDlgBroadSet(TBroadSetParam* param, QWidget* parent = nullptr);
    ~CDlgBroadSet() override;
    CDlgBroadSet(const CDlgBroadSet&) = delete;
    CDlgBroadSet& operator=(const CDlgBroadSet&) = delete;

    bool OnInitDialog() override;

    // Check box 1065: enables or disables the range controls by its state.
    void OnUnicastCheck();

    // Button 1: checks the range, writes the record and the settings and ends with OK; the dialog
    // stays open when the range is refused.
    void OnOK();

    // The largest number of addresses a range may span (the setting, or the default).
    static uint32_t GetRangeLimit();

protected:
    void accept() override;

private:
    void CreateControls();

    TBroadSetParam* m_pParam;  // the caller's record, written on OK
    TBroadSetParam m_param;    // the values while the dialog is open
    CLangXml m_lang;
    CCtrlGroup m_groupRange;

    QCheckBox* m_pChkTimed = nullptr;      // 1066
    QCheckBox* m_pChkBroadcast = nullptr;  // 1064
    QCheckBox* m_pChkUnicast = nullptr;    // 1065
    CIpAddressEdit* m_pIpBegin = nullptr;  // 1067
    CIpAddressEdit* m_pIpEnd = nullptr;    // 1068
};
