#pragma once
// The network and registration server pages in the batch window against the twenty simulated
// devices on loopback (the real discovery library, the main window's callback and the subscriber
// registry), with the address probe replaced: it never sends anything, answers for the
// addresses the test names, records what it was asked and can hold its callers until the test
// releases them.
#include <QPushButton>

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "batch_fixture.h"
#include "dlgbatchwnd.h"
#include "dlgbatpronet.h"
#include "dlgbatprofalmor.h"
#include "netaddr_probe.h"

// The probe the pages run on pool threads.
class CStubProbe {
public:
    CStubProbe() {
        SetNetAddressProbe([this](const char* address, int) { return Probe(address); });
    }
    ~CStubProbe() {
        SetNetAddressProbe({});
        Release();
    }
    CStubProbe(const CStubProbe&) = delete;
    CStubProbe& operator=(const CStubProbe&) = delete;

    void Answer(const std::string& address) {
        std::lock_guard lock(m_lock);
        m_answering.insert(address);
    }
    // Callers wait in the probe until Release.
    void Hold() {
        std::lock_guard lock(m_lock);
        m_bHold = true;
    }
    void Release() {
        std::lock_guard lock(m_lock);
        m_bHold = false;
        m_wake.notify_all();
    }
    std::vector<std::string> Asked() {
        std::lock_guard lock(m_lock);
        return m_asked;
    }
    size_t Waiting() {
        std::lock_guard lock(m_lock);
        return m_nWaiting;
    }

private:
    int Probe(const char* address) {
        std::unique_lock lock(m_lock);
        m_asked.emplace_back(address);
        ++m_nWaiting;
        m_wake.wait(lock, [&] { return !m_bHold; });
        --m_nWaiting;
        return m_answering.count(address) != 0 ? 1 : 0;
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::set<std::string> m_answering;
    std::vector<std::string> m_asked;
    size_t m_nWaiting = 0;
    bool m_bHold = false;
};

class BatNetFleetTest : public BatchTest {
protected:
    void SetUp() override {
        BatchTest::SetUp();
        m_probe = std::make_unique<CStubProbe>();
    }

    void TearDown() override {
        m_wnd.reset();
        m_probe.reset();  // releases any caller still held
        BatchTest::TearDown();
    }

    // The batch window of the program, open on the tab, and its page.
    template <typename Page>
    Page& OpenTab(int tab) {
        m_wnd = std::make_unique<CDlgBatchWnd>(tab, &dlg_->DeviceMap(), nullptr);
        m_wnd->show();
        auto* page = dynamic_cast<Page*>(m_wnd->Page(tab));
        EXPECT_NE(page, nullptr);
        m_tab = page;
        // By address, so the rows stand in the order of the fleet.
        page->List().Sort(0, true);
        return *page;
    }

    int Row(size_t i, int ipv6 = 0) {
        return m_tab->DevView().FindRow(profiles_[i].mac.data(), ipv6);
    }
    QString TabCell(size_t i, int ipv6 = 0) { return m_tab->OperaText(Row(i, ipv6)); }
    void CheckDevices(std::initializer_list<size_t> devices, int ipv6 = 0) {
        for (const size_t i : devices) {
            ASSERT_GE(Row(i, ipv6), 0) << i;
            m_tab->List().SetCheck(Row(i, ipv6), true);
        }
    }
    void TypePwd(const char* password) { ::TypePassword(*m_tab, password); }
    void Type(int id, const QString& text) { ASSERT_TRUE(TypeText(*m_tab, id, text)) << id; }
    // Waits until none of the devices shows an empty cell or the sending result any more.
    bool AllAnswered(std::initializer_list<size_t> devices, int ipv6 = 0) {
        return QTest::qWaitFor(
            [&] {
                for (const size_t i : devices) {
                    const QString cell = TabCell(i, ipv6);
                    if (cell.isEmpty() || cell == Bat("cmdsend")) {
                        return false;
                    }
                }
                return true;
            },
            kWaitMs);
    }
    // The set of fleet devices the page lists (IPv4 or IPv6 records).
    std::set<size_t> Listed(int ipv6) {
        std::set<size_t> listed;
        for (size_t i = 0; i < kFleet; ++i) {
            if (Row(i, ipv6) >= 0) {
                listed.insert(i);
            }
        }
        return listed;
    }

    std::unique_ptr<CStubProbe> m_probe;
    std::unique_ptr<CDlgBatchWnd> m_wnd;
    CDlgBatPro* m_tab = nullptr;
};
