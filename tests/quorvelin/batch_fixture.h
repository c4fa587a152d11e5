#pragma once
// Batch pages against simulated devices on loopback: the main window lists a fleet (IPv4 and
// IPv6 records, activated and not, with and without the extended marker), and a page of the
// test's own works on the main window's device map. Answers reach the page through the real
// discovery library, the main window's callback and the subscriber registry.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <compat/msg_target.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "batch_test_page.h"
#include "langxml.h"
#include "mainwnd_fixture.h"
#include "program_globals.h"
#include "quorvelinapp.h"

// Holds the answers of one message until the test releases them. It lives on a thread of its
// own and is subscribed before the page, so the registry sends it each answer first and the
// discovery library's delivery waits there; the UI thread stays free meanwhile.
class CAnswerGate {
public:
    explicit CAnswerGate(uint16_t msg) : m_msg(msg), m_target(std::make_unique<Target>(this)) {
        m_thread.start();
        m_target->moveToThread(&m_thread);
        theApp.SubscribeMsg(m_target.get(), m_msg);
    }
    ~CAnswerGate() {
        theApp.UnsubscribeMsg(m_msg, m_target.get());
        Release();
        m_thread.quit();
        m_thread.wait();
    }
    CAnswerGate(const CAnswerGate&) = delete;
    CAnswerGate& operator=(const CAnswerGate&) = delete;

    void Release() {
        std::lock_guard lock(m_lock);
        m_bOpen = true;
        m_wake.notify_all();
    }
    // Answers that reached the gate (the first is held there until Release).
    size_t Arrived() {
        std::lock_guard lock(m_lock);
        return m_nArrived;
    }

private:
    class Target : public compat::CMsgTarget {
    public:
        explicit Target(CAnswerGate* gate) : m_gate(gate) {}
        intptr_t OnMessage(uint32_t, uintptr_t, intptr_t) override {
            std::unique_lock lock(m_gate->m_lock);
            ++m_gate->m_nArrived;
            m_gate->m_wake.wait(lock, [&] { return m_gate->m_bOpen; });
            return 0;
        }

    private:
        CAnswerGate* m_gate;
    };

    uint16_t m_msg;
    std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_bOpen = false;
    size_t m_nArrived = 0;
    QThread m_thread;
    std::unique_ptr<Target> m_target;
};

class BatchTest : public MainWndTest {
protected:
    static constexpr size_t kFleet = 20;       // devices of the fleet unless a test sets m_nFleet
    static constexpr unsigned kIpv6Every = 4;  // devices 0, 4, 8, 12 and 16 also have IPv6

    void SetUp() override {
        MainWndTest::SetUp();
        g_bBatchIpv6 = 0;
        g_arrBatchSelKeys.clear();
    }

    void TearDown() override {
        m_page.reset();
        g_bBatchIpv6 = 0;
        g_arrBatchSelKeys.clear();
        g_strBatchDevType.clear();
        MainWndTest::TearDown();
    }

    // The fleet on loopback; a device that reboots stays away until the test releases it.
    void StartFleet() {
        devsim::GenerateOptions generate;
        generate.count = m_nFleet;
        generate.ipv6Every = kIpv6Every;
        profiles_ = devsim::GenerateDevices(generate);
        if (m_fnTuneFleet) {
            m_fnTuneFleet(profiles_);
        }
        devsim::DiscoverySettings settings;
        settings.rebootMs = 1;
        settings.answerSpreadMs = 20;
        if (m_fnTuneSettings) {
            m_fnTuneSettings(settings);
        }
        server_ = std::make_unique<devsim::DiscoveryServer>(profiles_, settings);
        devsim::DiscoveryFaults faults;
        faults.holdReboot = true;
        server_->SetFaults(faults);
        setenv("OSTRAWICK_BROADCAST_ADDR", "127.255.255.255", 1);
        setenv("OSTRAWICK_PORT", std::to_string(server_->Port()).c_str(), 1);
        setenv("OSTRAWICK_BIND_ADDR", "127.0.0.1", 1);
    }

    // A device that refuses every password (its reboots held, as all), and one that never
    // answers.
    void SetFaults(size_t wrongPassword, size_t silent) {
        SetWrongPassword(wrongPassword);
        devsim::DiscoveryFaults drop;
        drop.dropAnswers = true;
        server_->SetDeviceFaults(silent, drop);
    }
    // Device i takes every password as wrong; like the rest of the fleet, it does not come back
    // from a reboot until released.
    void SetWrongPassword(size_t i) {
        devsim::DiscoveryFaults wrong;
        wrong.wrongPassword = true;
        wrong.holdReboot = true;
        server_->SetDeviceFaults(i, wrong);
    }
    // Device i never answers.
    void SetSilent(size_t i) {
        devsim::DiscoveryFaults drop;
        drop.dropAnswers = true;
        drop.holdReboot = true;
        server_->SetDeviceFaults(i, drop);
    }

    // The main window with every record of the fleet listed.
    void OpenMainWithFleet() {
        StartFleet();
        OpenWindow();
        SearchFor(static_cast<int>(m_nFleet + (m_nFleet + kIpv6Every - 1) / kIpv6Every));
        g_langBatch.Load("BatchPro.xml", g_nLangType);
        g_strBatchDevType = Bat("all");
    }

    // A page on the main window's device map, shown at a usable size and loaded.
    CTestRebootPage& OpenPage() {
        m_page = std::make_unique<CTestRebootPage>();
        m_page->SetDevMap(&dlg_->DeviceMap());
        m_page->resize(1000, 640);
        m_page->show();
        m_page->ReloadDevices();
        return *m_page;
    }

    static QString Bat(const char* key) { return QString::fromStdString(g_langBatch.GetText(key)); }
    static QString Result(int code) { return QString::fromStdString(GetResultText(code)); }

    QPushButton* SendButton() {
        return qobject_cast<QPushButton*>(m_page->Control(CDlgBatPro::IDC_SEND));
    }
    QCheckBox* SelectAll() {
        return qobject_cast<QCheckBox*>(m_page->Control(CDlgBatPro::IDC_CHECKALL));
    }
    QLineEdit* PasswordEdit() {
        return qobject_cast<QLineEdit*>(m_page->Control(CDlgBatPro::IDC_PWD));
    }

    void ClickSelectAll() { ::ClickSelectAll(*m_page); }
    void TypePassword(const char* password) { ::TypePassword(*m_page, password); }

    // Row of fleet device i on the page (IPv4 or IPv6 key), -1 when not listed.
    int RowOf(size_t i, int ipv6 = 0) {
        return m_page->DevView().FindRow(profiles_[i].mac.data(), ipv6);
    }
    QString Cell(size_t i, int ipv6 = 0) { return m_page->OperaText(RowOf(i, ipv6)); }

    std::unique_ptr<CTestRebootPage> m_page;
    // Changes the generated devices before the simulator starts (the same number of records).
    std::function<void(std::vector<devsim::DeviceProfile>&)> m_fnTuneFleet;
    // Set before the fleet starts: its size, and changes to the simulator's settings.
    size_t m_nFleet = kFleet;
    std::function<void(devsim::DiscoverySettings&)> m_fnTuneSettings;
};
