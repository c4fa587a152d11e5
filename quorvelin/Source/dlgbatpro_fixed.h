#pragma once
// The batch pages that send one fixed command, with nothing beyond the login, to every checked
// device: reboot (tab 0), factory reset (tab 1), the black/white-list switch (tab 5) and the SSH
// switch (tab 7). They are one family: a page is a row of kFixedPages (send button text and its
// widening, the discovery library's command, the password rule, the answer message), the reboot
// page adds its capability check and the SSH page its own answer texts.
#include <array>
#include <cstdint>

#include "dlgbatpro.h"
#include "ostrawick_binding.h"

// A command of the discovery library that takes the device, the user name and the password.
using FixedCommand = ostrawick::CEntryCall<int32_t(const TDevItem*, const char*, const char*)>;

// How a page reads its answers.
enum class EFixedAnswer {
    Base,  // the base handler: a device that answered 0 leaves the main list until found again
    Ssh,   // 0 shows "sucessedSSH"; the device stays in the main list
};

// The send button made wider to the left, for one UI language.
struct TLangWiden {
    int lang;  // g_nLangType; -1: none
    int px;
};

struct TFixedPageDef {
    const char* sendKey;              // the send button's text; null keeps "idok"
    std::array<TLangWiden, 3> widen;  // languages whose text needs a wider button
    const FixedCommand* command;      // sent to every checked device
    EBatPwdRule rule;                 // which password each device is sent
    unsigned ackMsg;                  // the window message of the answers
    bool checkReboot;                 // a device that cannot reboot stops the send
    EFixedAnswer answer;
};

enum EFixedPage { FIXED_REBOOT, FIXED_RESET, FIXED_BWLIST, FIXED_SSH, FIXED_COUNT };

extern const TFixedPageDef kFixedPages[FIXED_COUNT];

class CDlgBatProFixed : public CDlgBatPro {
public:
    explicit CDlgBatProFixed(EFixedPage page, QWidget* parent = nullptr);

    bool OnInitDialog() override;
    unsigned GetAckMsgId() const override { return m_def.ackMsg; }
    // The user group 30 pixels below the list at its left edge, the password group on the same
    // line in the right column.
    void RelayoutControls() override;
    // Sends the page's command to every checked device, in row order.
    void SendToChecked() override;
    intptr_t OnAck(uintptr_t wParam, intptr_t lParam) override;

    const TFixedPageDef& Def() const { return m_def; }

private:
    // Reboot page: a device whose capability flags are valid and lack the reboot bit is refused
    // with a message naming its address.
    bool RefusesReboot(const TBatSendRow& row);

    const TFixedPageDef& m_def;
};

class CDlgBatProReboot final : public CDlgBatProFixed {
public:
    explicit CDlgBatProReboot(QWidget* parent = nullptr) : CDlgBatProFixed(FIXED_REBOOT, parent) {}
};

class CDlgBatProReset final : public CDlgBatProFixed {
public:
    explicit CDlgBatProReset(QWidget* parent = nullptr) : CDlgBatProFixed(FIXED_RESET, parent) {}
};

class CDlgBatProBWList final : public CDlgBatProFixed {
public:
    explicit CDlgBatProBWList(QWidget* parent = nullptr) : CDlgBatProFixed(FIXED_BWLIST, parent) {}
};

class CDlgBatProSSH final : public CDlgBatProFixed {
public:
    explicit CDlgBatProSSH(QWidget* parent = nullptr) : CDlgBatProFixed(FIXED_SSH, parent) {}
};
