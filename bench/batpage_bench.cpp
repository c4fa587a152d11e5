// Activation and password change of many simulated devices from one batch page: the program's
// main window and batch window (offscreen Qt), the real libOstrawick.so, the simulated devices
// in this process (devsim_lib, so their state can be checked), all on loopback. Each round
//   - lists the new devices in the main window, opens the batch window on the activation page,
//     ticks every row, fills in the mail address and the new password and clicks send;
//   - searches again (the activated devices are listed anew), goes to the password page, ticks
//     every row, types the current and the new password and clicks send;
// and reports for each page the time from the send click to the last row's answer and the UI
// thread's longest stall meanwhile (from just before the click). The yardstick sends the same
// commands to a fresh fleet straight through the discovery library, from one thread with no UI,
// and waits for every answer in its callback. A run counts only when every device answered 0
// and the simulator shows the new state (activated with the mail, the new password). Medians
// over the rounds are printed at the end, with the page's time as a ratio of the yardstick's.
//
//   batpage_bench [--devices N] [--rounds R]
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <compat/message_box.h>
#include <compat/msg_target.h>

#include "devsim/device_fixture.h"
#include "devsim/discovery_server.h"
#include "dlgbatchwnd.h"
#include "dlgbatpro.h"
#include "langxml.h"
#include "ostrawick_binding.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelindlg.h"
#include "main_window_bench.h"
#include "stall_probe.h"
#include "window_bench.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kMail = "installer@example.org";
constexpr const char* kFirstPassword = "Install-2024";
constexpr const char* kSecondPassword = "Changed-2024";
constexpr int kWaitMs = 60000;

double MsSince(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double, std::milli>(end - start).count();
}

// New devices with the extended marker, answering on an ephemeral port of the loopback
// broadcast address.
class Fleet {
public:
    explicit Fleet(size_t count) {
        devsim::GenerateOptions generate;
        generate.count = count;
        m_profiles = devsim::GenerateDevices(generate);
        for (devsim::DeviceProfile& device : m_profiles) {
            device.activated = false;
            device.password.clear();
            device.extMark = DEV_EXT_MARK;
        }
        devsim::DiscoverySettings settings;
        settings.answerSpreadMs = 200;
        m_server = std::make_unique<devsim::DiscoveryServer>(m_profiles, settings);
        PointDiscoveryAtLoopback(m_server->Port());
    }

    // Whether every device is activated with the mail address and has the password.
    bool AllHave(const char* password) const {
        for (size_t i = 0; i < m_profiles.size(); ++i) {
            const auto device = m_server->Device(i);
            if (!device || !device->settings.activated || device->settings.mail != kMail ||
                device->settings.password != password) {
                return false;
            }
        }
        return true;
    }

private:
    std::vector<devsim::DeviceProfile> m_profiles;
    std::unique_ptr<devsim::DiscoveryServer> m_server;
};

struct Run {
    bool ok = false;
    double lastAnswerMs = 0;
    double stallMs = 0;
};

struct Round {
    Run activation;
    Run password;
    Run yardActivation;
    Run yardPassword;
};

// ---------------------------------------------------------------- the page

void SetText(CDlgBatPro& page, int id, const char* text) {
    if (auto* edit = qobject_cast<QLineEdit*>(page.Control(id))) {
        edit->setText(QString::fromLatin1(text));
    }
}

// Ticks every row, fills the inputs, clicks send and waits for every row's answer.
Run SendFromPage(CDlgBatPro& page, size_t devices,
                 const std::vector<std::pair<int, const char*>>& inputs) {
    Run run;
    if (page.List().GetItemCount() != static_cast<int>(devices)) {
        std::fprintf(stderr, "the page lists %d devices, not %zu\n", page.List().GetItemCount(),
                     devices);
        return run;
    }
    for (const auto& [id, text] : inputs) {
        SetText(page, id, text);
    }
    QWidget* box = page.Control(CDlgBatPro::IDC_CHECKALL);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));

    const QString sent = CDlgBatPro::BatText("cmdsend");
    const QString failed = CDlgBatPro::BatText("sendfail");
    std::vector<bool> answered(devices, false);
    size_t answers = 0;
    Clock::time_point last;
    // The program's own event loop, which wakes for each answer as it comes (a polling wait
    // would hold every answer back until its next turn).
    QEventLoop loop;
    QTimer::singleShot(kWaitMs, &loop, &QEventLoop::quit);
    QObject::connect(page.List().model(), &QAbstractItemModel::dataChanged, &page,
                     [&](const QModelIndex& top, const QModelIndex& bottom) {
                         for (int row = top.row(); row <= bottom.row(); ++row) {
                             const QString text = page.OperaText(row);
                             if (row < 0 || static_cast<size_t>(row) >= devices || answered[row] ||
                                 text.isEmpty() || text == sent || text == failed) {
                                 continue;
                             }
                             answered[row] = true;
                             ++answers;
                             last = Clock::now();
                         }
                         if (answers == devices) {
                             loop.quit();
                         }
                     });

    StallProbe probe(&page);
    probe.Start();
    const auto t0 = Clock::now();
    QTest::mouseClick(page.Control(CDlgBatPro::IDC_SEND), Qt::LeftButton);
    if (answers < devices) {
        loop.exec();
    }
    const bool complete = answers == devices;
    QCoreApplication::processEvents();
    probe.Stop();
    QObject::disconnect(page.List().model(), &QAbstractItemModel::dataChanged, &page, nullptr);

    run.lastAnswerMs = MsSince(t0, last);
    run.stallMs = probe.LongestMs();
    const QString success = QString::fromStdString(GetResultText(0));
    size_t succeeded = 0;
    for (int row = 0; row < page.List().GetItemCount(); ++row) {
        succeeded += page.OperaText(row) == success ? 1 : 0;
    }
    run.ok = complete && succeeded == devices;
    if (!run.ok) {
        std::fprintf(stderr, "%zu of %zu rows answered, %zu succeeded\n", answers, devices,
                     succeeded);
    }
    return run;
}

void PageRound(size_t devices, Round* round) {
    Fleet fleet(devices);
    auto dlg = ShowMainWindow();
    if (WaitForMainList(*dlg, devices, kWaitMs)) {
        auto wnd = ShowBatchWindow(*dlg, BATTAB_ACTIVE);
        round->activation = SendFromPage(*wnd->Page(BATTAB_ACTIVE), devices,
                                         {{CDlgBatPro::IDC_MAIL, kMail},
                                          {CDlgBatPro::IDC_NEWPWD, kFirstPassword},
                                          {CDlgBatPro::IDC_NEWPWDCONF, kFirstPassword}});
        round->activation.ok = round->activation.ok && fleet.AllHave(kFirstPassword);

        // The activated devices left the main list; a search lists them again.
        dlg->OnSearch();
        if (WaitForMainList(*dlg, devices, kWaitMs)) {
            wnd->TabWnd()->setCurrentIndex(BATTAB_PWD);
            round->password = SendFromPage(*wnd->Page(BATTAB_PWD), devices,
                                           {{CDlgBatPro::IDC_PWD, kFirstPassword},
                                            {CDlgBatPro::IDC_NEWPWD, kSecondPassword},
                                            {CDlgBatPro::IDC_NEWPWDCONF, kSecondPassword}});
            round->password.ok = round->password.ok && fleet.AllHave(kSecondPassword);
        }
        wnd->close();
    } else {
        std::fprintf(stderr, "the main window listed %d devices, not %zu\n",
                     dlg->DeviceList().GetItemCount(), devices);
    }
    CloseMainWindow(dlg);
}

// ---------------------------------------------------------------- the yardstick

// The records a search found and the answers of one kind of command, from the library's
// callback.
struct Tally {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::vector<uint8_t>, TDevItem> found;  // by MAC
    uint32_t answerType = 0;
    size_t answers = 0;
    size_t succeeded = 0;
    Clock::time_point last;
};

void OnAnswer(uint32_t type, const void* payload, void* user) {
    auto* tally = static_cast<Tally*>(user);
    std::lock_guard lock(tally->mutex);
    if (type == DEV_ACK_FOUND) {
        TDevItem item;
        std::memcpy(&item, payload, sizeof(item));
        if (item.tIpv6.byIpv6Mode == 0) {
            tally->found.emplace(std::vector<uint8_t>(item.tMac.abyMac, item.tMac.abyMac + 6),
                                 item);
        }
    } else if (type == tally->answerType) {
        TDevAck ack;
        std::memcpy(&ack, payload, sizeof(ack));
        ++tally->answers;
        tally->succeeded += ack.dwResult == 0 ? 1 : 0;
        tally->last = Clock::now();
    } else {
        return;
    }
    tally->changed.notify_all();
}

template <typename Send>
Run SendStraight(Tally& tally, const std::vector<TDevItem>& items, uint32_t answerType, Send send) {
    {
        std::lock_guard lock(tally.mutex);
        tally.answerType = answerType;
        tally.answers = 0;
        tally.succeeded = 0;
    }
    Run run;
    const auto t0 = Clock::now();
    size_t sent = 0;
    for (const TDevItem& item : items) {
        sent += send(item) != 0 ? 1 : 0;
    }
    std::unique_lock lock(tally.mutex);
    const bool complete = tally.changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                                 [&] { return tally.answers >= items.size(); });
    run.lastAnswerMs = MsSince(t0, tally.last);
    run.ok = complete && sent == items.size() && tally.succeeded == items.size();
    return run;
}

void YardstickRound(size_t devices, Round* round) {
    Fleet fleet(devices);
    Tally tally;
    if (!LoadOstrawick(GetAppDirA()) || ostrawick::InitOstrawick() == 0 ||
        ostrawick::SetMsgAckCB(&OnAnswer, &tally) == 0) {
        std::fprintf(stderr, "the discovery library did not start\n");
        return;
    }
    ostrawick::SendDevDetectMsg(1);
    std::vector<TDevItem> items;
    {
        std::unique_lock lock(tally.mutex);
        tally.changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                               [&] { return tally.found.size() >= devices; });
        for (const auto& [mac, item] : tally.found) {
            items.push_back(item);
        }
    }
    if (items.size() == devices) {
        round->yardActivation = SendStraight(tally, items, DEV_ACK_ACTIVE, [](const TDevItem& d) {
            return ostrawick::SendActiveMsgS(&d, "admin", kMail, kFirstPassword);
        });
        round->yardActivation.ok = round->yardActivation.ok && fleet.AllHave(kFirstPassword);
        round->yardPassword = SendStraight(tally, items, DEV_ACK_NEWPWD, [](const TDevItem& d) {
            return ostrawick::SendNewPwdMsgS(&d, "admin", kFirstPassword, kSecondPassword);
        });
        round->yardPassword.ok = round->yardPassword.ok && fleet.AllHave(kSecondPassword);
    } else {
        std::fprintf(stderr, "the search found %zu devices, not %zu\n", items.size(), devices);
    }
    ostrawick::SetMsgAckCB(nullptr, nullptr);
    UnloadOstrawick();
}

void Print(int round, const char* what, const Run& page, const Run& yard) {
    std::printf(
        "round %d  %-10s  page: last answer %8.1f ms, longest stall %6.1f ms%s   yardstick: "
        "last answer %8.1f ms%s\n",
        round, what, page.lastAnswerMs, page.stallMs, page.ok ? "" : " WRONG", yard.lastAnswerMs,
        yard.ok ? "" : " WRONG");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const auto [devices, rounds] = ReadWindowBenchOptions(argc, argv, {1000, 5});
    CWindowBenchApp app(argv, QUORVELIN_BIN_DIR);

    std::printf("%zu devices; medians over %d rounds at the end\n", devices, rounds);
    bool ok = true;
    std::vector<Round> results;
    for (int r = 1; r <= rounds; ++r) {
        Round round;
        PageRound(devices, &round);
        YardstickRound(devices, &round);
        Print(r, "activation", round.activation, round.yardActivation);
        Print(r, "password", round.password, round.yardPassword);
        ok = ok && round.activation.ok && round.password.ok && round.yardActivation.ok &&
             round.yardPassword.ok;
        results.push_back(round);
    }

    std::printf("\nmedians:\n");
    for (const auto& [what, page, yard] :
         {std::tuple{"activation", &Round::activation, &Round::yardActivation},
          std::tuple{"password", &Round::password, &Round::yardPassword}}) {
        std::vector<double> last;
        std::vector<double> stall;
        std::vector<double> yardLast;
        for (const Round& round : results) {
            last.push_back((round.*page).lastAnswerMs);
            stall.push_back((round.*page).stallMs);
            yardLast.push_back((round.*yard).lastAnswerMs);
        }
        std::printf(
            "  %-10s  page: last answer %8.1f ms, longest stall %6.1f ms;  yardstick %8.1f ms;  "
            "page / yardstick %.2f\n",
            what, Median(last), Median(stall), Median(yardLast),
            Median(yardLast) > 0 ? Median(last) / Median(yardLast) : 0.0);
    }
    return ok ? 0 : 1;
}
