#pragma once
// The network and registration server pages over a hand-filled device map (no discovery
// library: every command fails to go out, "sendfail"), with their entries typed into the
// controls and the message boxes recorded with their icons.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <compat/message_box.h>

#include <memory>
#include <string>
#include <vector>

#include "batch_page_fixture.h"
#include "dlgbatpronet.h"
#include "dlgbatprofalmor.h"

// Hand device n with an IPv6 record: 2001:db8::(n + 1)/64, keyed ":ipv6".
inline TDevItem HandDevice6(uint32_t n) {
    TDevItem item = HandDevice(n);
    item.tIpv6.byIpv6Mode = 1;
    const uint8_t addr[16] = {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0,
                              0,    0,    0,    0,    0, 0, 0, static_cast<uint8_t>(n + 1)};
    std::memcpy(item.tIpv6.abyAddr, addr, sizeof(addr));
    item.tIpv6.dwPrefix = 64;
    const std::string key = FormatDevKey(item.tMac.abyMac, true);
    std::memset(item.szDevKey, 0, sizeof(item.szDevKey));
    std::memcpy(item.szDevKey, key.c_str(), key.size());
    return item;
}

template <typename Page>
class BatNetPageTest : public BatchPageTest {
protected:
    void SetUp() override {
        BatchPageTest::SetUp();
        for (uint32_t n = 0; n < kDevices; ++n) {
            TDevItem item = HandDevice6(n);
            m_map->AddOrUpdate(item);
        }
        compat::SetMessageBoxAnswerer([this](const compat::MessageBoxCall& call) {
            m_calls.push_back(call);
            return compat::IDOK;
        });
    }

    void TearDown() override {
        m_net.reset();
        BatchPageTest::TearDown();
    }

    // The page of the family g_bBatchIpv6 names, as the batch window makes it.
    Page& OpenNet() {
        m_net = std::make_unique<Page>();
        m_net->DevView().m_filter.dwClassMask |= 0x20 | 0x80;
        m_net->SetDevMap(m_map.get());
        m_net->resize(1000, 640);
        m_net->show();
        m_net->ReloadDevices();
        return *m_net;
    }

    int Row(uint32_t n, int ipv6 = 0) {
        return m_net->DevView().FindRow(HandDevice(n).tMac.abyMac, ipv6);
    }
    QString NetCell(uint32_t n, int ipv6 = 0) { return m_net->OperaText(Row(n, ipv6)); }
    void CheckRows(std::initializer_list<uint32_t> devices, int ipv6 = 0) {
        for (const uint32_t n : devices) {
            m_net->List().SetCheck(Row(n, ipv6), true);
        }
    }

    void Type(int id, const QString& text) { ASSERT_TRUE(TypeText(*m_net, id, text)) << id; }
    void SetChecked(int id, bool on) {
        auto* box = qobject_cast<QCheckBox*>(m_net->Control(id));
        if (box->isChecked() != on) {
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
        }
        ASSERT_EQ(box->isChecked(), on);
    }
    void Send() { ClickSend(*m_net); }
    void SelectAllRows() { ::ClickSelectAll(*m_net); }
    void TypePwd(const char* password) { ::TypePassword(*m_net, password); }
    QPushButton* NetSendButton() {
        return qobject_cast<QPushButton*>(m_net->Control(CDlgBatPro::IDC_SEND));
    }
    // Presses the send button with devices 0 and 1 checked. key null: the entries are accepted,
    // no message shows and the commands fail to go out. Otherwise the message of key (with the
    // warning icon or none) shows, the control focus (0: not looked at) gets the focus, and
    // nothing is sent.
    void SendExpecting(const char* key, bool warning, int focus, int ipv6 = 0) {
        const size_t boxes = m_calls.size();
        Send();
        if (key == nullptr) {
            EXPECT_EQ(m_calls.size(), boxes);
            EXPECT_EQ(NetCell(0, ipv6), Bat("sendfail"));
            return;
        }
        ASSERT_EQ(m_calls.size(), boxes + 1);
        EXPECT_EQ(LastBox(), Bat(key));
        EXPECT_EQ(LastBoxWarns(), warning);
        if (focus != 0) {
            EXPECT_EQ(QApplication::focusWidget(), m_net->Control(focus));
        }
        EXPECT_TRUE(NetCell(0, ipv6).isEmpty());
        EXPECT_TRUE(NetCell(1, ipv6).isEmpty());
    }
    QString LastBox() const { return m_calls.empty() ? QString() : m_calls.back().text; }
    bool LastBoxWarns() const {
        return !m_calls.empty() &&
               (m_calls.back().type & compat::MB_ICONMASK) == compat::MB_ICONWARNING;
    }
    // The answer of device n (IPv4 or IPv6 key alike: answers carry the MAC).
    intptr_t Answer(uint32_t n, uint32_t result) {
        TDevAck ack{};
        std::memcpy(ack.tMac.abyMac, HandDevice(n).tMac.abyMac, 6);
        std::memcpy(reinterpret_cast<char*>(&ack) + offsetof(TDevAck, dwResult), &result,
                    sizeof(result));
        return m_net->OnMessage(m_net->GetAckMsgId(), result, reinterpret_cast<intptr_t>(&ack));
    }

    std::unique_ptr<Page> m_net;
    std::vector<compat::MessageBoxCall> m_calls;
};
