// The upload run through the client library with a scripted library: the order of the devices,
// the row texts of every outcome, logins, uploads and logouts, the end, a second run, stopping
// during a pause, cancel; and the upload record against the library's own.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "sdk_upload_fixture.h"
#include "sdk_upload_records.h"
#include "vopkit/vykupgrade.h"

namespace {

// What one scripted device does; states are answered one per state request, "!" being a failed
// request.
struct TScript {
    int loginError = 0;  // 0: the login succeeds
    // Returned unchanged by sysUpload. With 0 the run is expected to log out without requesting a
    // single state.
    int uploadResult = 1;
    // Once the list is used up, further requests fail as if "!" stood there.
    std::vector<std::string> states;
};

// A client library whose devices follow their scripts; it records every call.
class CScriptedLibrary {
public:
    // Takes no lock, so devices are added before the run starts its worker. Adding an address
    // again replaces its script and rewinds it to the first state.
    void Add(uint32_t ip, TScript script) { m_devices[ip] = {std::move(script), 0}; }

    // The returned functions keep a pointer to this object, so the library has to outlive the run;
    // the tests declare it before the run. Each function locks, because the worker calls them
    // while the test thread may be reading the log.
    TSdkUploadCalls Calls() {
        TSdkUploadCalls calls;
        calls.createHandle = [this](uint32_t ip, uint16_t port, const char* user,
                                    const char* password) {
            std::lock_guard lock(m_mutex);
            m_log.push_back({ip, "create"});
            created.push_back({ip, port, user, password});
            // Later calls get only a pointer to this number, and Ip() turns it back into the
            // address: 0x7F000101 becomes handle 2130706689 and returns as 0x7F000101.
            return static_cast<int>(ip);  // the address is the handle
        };
        calls.login = [this](int* handle, const char* user, const char* password, int* error) {
            std::lock_guard lock(m_mutex);
            m_log.push_back({Ip(handle), "login"});
            logins.push_back(std::string(user) + "/" + password);
            const int code = m_devices[Ip(handle)].script.loginError;
            // The error is written only on failure; a successful login leaves the caller's
            // variable as it was.
            if (code != 0) {
                *error = code;
                return 0;
            }
            return 1;
        };
        calls.sysUpload = [this](int* handle, const sdkupload::TUpgradeParam* param, int, int*) {
            std::lock_guard lock(m_mutex);
            m_log.push_back({Ip(handle), "upload"});
            // Copies the path out of the caller's record, so it can still be read after that
            // record is gone. A second upload to the same address replaces the first.
            uploads[Ip(handle)] = param->packagePath;
            return m_devices[Ip(handle)].script.uploadResult;
        };
        calls.sysUploadState = [this](int* handle, sdkupload::TUploadStateInfo* info, int size,
                                      int*) {
            std::lock_guard lock(m_mutex);
            // EXPECT rather than ASSERT: a failing ASSERT returns without a value, which does not
            // compile in a function returning int.
            EXPECT_EQ(size, 21);
            TDevice& device = m_devices[Ip(handle)];
            const std::vector<std::string>& states = device.script.states;
            // With the script {"prepare"}, the first request answers "prepare" and moves next to
            // 1; the second finds nothing at 1, answers "!" and leaves next alone.
            const std::string state = device.next < states.size() ? states[device.next++] : "!";
            m_log.push_back({Ip(handle), "state " + state});
            if (state == "!") {
                return 0;
            }
            // Fills the rest of the field with zeros except its last byte, which keeps whatever
            // the caller put there.
            std::strncpy(info->state, state.c_str(), sizeof(info->state) - 1);
            return 1;
        };
        calls.logout = [this](int* handle, int*) {
            std::lock_guard lock(m_mutex);
            m_log.push_back({Ip(handle), "logout"});
            logouts.insert(Ip(handle));
            return 1;
        };
        return calls;
    }

    // The calls of one device, in order.
    std::vector<std::string> CallsOf(uint32_t ip) const {
        std::lock_guard lock(m_mutex);
        std::vector<std::string> out;
        for (const auto& [from, what] : m_log) {
            if (from == ip) {
                out.push_back(what);
            }
        }
        return out;
    }
    // The devices in the order their calls came, each once for every unbroken stretch of calls.
    std::vector<uint32_t> Stretches() const {
        // Calls from A, A, B, A give A, B, A. A run that came back to an earlier device would
        // therefore show an extra entry instead of being hidden by the grouping.
        std::lock_guard lock(m_mutex);
        std::vector<uint32_t> out;
        for (const auto& entry : m_log) {
            if (out.empty() || out.back() != entry.first) {
                out.push_back(entry.first);
            }
        }
        return out;
    }

    struct TCreate {
        uint32_t ip;
        uint16_t port;
        std::string user, password;
    };
    // The four records below are filled under the mutex but read by the tests without it, which
    // they do only after the page has heard of the run's end.
    std::vector<TCreate> created;
    std::vector<std::string> logins;
    std::map<uint32_t, std::string> uploads;
    std::set<uint32_t> logouts;

private:
    struct TDevice {
        TScript script;
        // Index of the next answer. It is not rewound between runs, so a second run of the same
        // device goes on where the first one stopped.
        size_t next;
    };
    static uint32_t Ip(const int* handle) { return static_cast<uint32_t>(*handle); }

    // Mutable so that the const readers can lock it too.
    mutable std::mutex m_mutex;
    std::map<uint32_t, TDevice> m_devices;
    // One log for all devices, so that the order between devices is kept as well as the order
    // within each.
    std::vector<std::pair<uint32_t, std::string>> m_log;
};

// Drives the run until the page heard of its end.
bool RunToEnd(CSdkUploadRun& run, const CRecordingSdkPage& page) {
    // Needs doneCount at 0 on entry: a count left from an earlier run would end the wait at the
    // first check. Processing events is what delivers the worker's posts, the end among them, to
    // the page.
    return testsupport::WaitFor([&] {
        // The result is ignored: if the worker is not pausing at this moment, a later turn of the
        // loop ends its next pause.
        run.PollNow();
        QCoreApplication::processEvents();
        return page.doneCount > 0;
    });
}

using SdkUploadRunTest = SdkUploadTest;

TEST_F(SdkUploadRunTest, EveryDeviceEndsInTurnWithItsRowText) {
    // Expected as soon as the library accepted the upload, before any state text. Rows that fail
    // at login or at the upload call never show it.
    const QString S = "准备升级";
    const QString tooLong(300, QChar('p'));
    struct TCase {
        const char* name;
        // Also the last part of the device's address, so it must differ between cases. The rows
        // skip 1, which tells a row number apart from an index into the list.
        int row;
        TScript script;
        std::vector<QString> texts;
        std::vector<std::string> calls;
        QString package = "/pkgs/cam.pkg";
    };
    // Each script reads login error, upload result, states. A repeated state writes its text once:
    // two "prepare" answers give one row text. "idel" means complete only after "uploading"; right
    // after "prepare" it is a failure at once, while with no state before it a single one is
    // tolerated and the second fails. Failed requests change nothing. A logout is expected
    // wherever the login succeeded, except after an unknown state.
    const std::vector<TCase> cases = {
        {"upgraded",
         0,
         {0, 1, {"prepare", "prepare", "uploading", "uploading", "idel"}},
         {S, "prepare", "uploading", "complete"},
         {"create", "login", "upload", "state prepare", "state prepare", "state uploading",
          "state uploading", "state idel", "logout"}},
        {"no exchange at login", 2, {9, 1, {}}, {Bat("sendfail")}, {"create", "login"}},
        {"credentials refused", 3, {204, 1, {}}, {Bat("authenfail")}, {"create", "login"}},
        {"other login error", 4, {7, 1, {}}, {Bat("linkfail")}, {"create", "login"}},
        {"upload not started",
         5,
         {0, 0, {"idel"}},
         {Bat("setfail")},
         {"create", "login", "upload", "logout"}},
        {"idle and idle again: never started",
         6,
         {0, 1, {"idel", "idel"}},
         {S, Bat("setfail")},
         {"create", "login", "upload", "state idel", "state idel", "logout"}},
        {"failed requests and one idle before the upload",
         7,
         {0, 1, {"!", "idel", "!", "uploading", "idel"}},
         {S, "uploading", "complete"},
         {"create", "login", "upload", "state !", "state idel", "state !", "state uploading",
          "state idel", "logout"}},
        {"idle after prepare: dropped before the package went out",
         8,
         {0, 1, {"prepare", "idel"}},
         {S, "prepare", Bat("setfail")},
         {"create", "login", "upload", "state prepare", "state idel", "logout"}},
        {"unknown state: next device, no logout",
         9,
         {0, 1, {"prepare", "burning"}},
         {S, "prepare"},
         {"create", "login", "upload", "state prepare", "state burning"}},
        {"path too long for the record",
         10,
         {0, 1, {}},
         {Bat("setfail")},
         {"create", "login", "logout"},
         tooLong},
        {"last device after the unknown state",
         11,
         {0, 1, {"uploading", "idel"}},
         {S, "uploading", "complete"},
         {"create", "login", "upload", "state uploading", "state idel", "logout"}},
    };
    CScriptedLibrary library;
    std::vector<uint32_t> order;
    for (const TCase& c : cases) {
        const uint32_t ip = 0x7F000100u + static_cast<uint32_t>(c.row);
        library.Add(ip, c.script);
        m_page.devices.push_back({c.row, ip, c.package});
        order.push_back(ip);
    }
    CSdkUploadRun run(m_page, library.Calls(), ManualPolls());
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(RunToEnd(run, m_page));
    EXPECT_FALSE(run.Running());

    EXPECT_EQ(library.Stretches(), order) << "one device after the other, each once";
    // Texts and calls are compared as whole lists, so an extra, missing or reordered entry fails
    // the case as well as a wrong one.
    for (size_t i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        EXPECT_EQ(m_page.texts[c.row], c.texts) << c.name;
        EXPECT_EQ(library.CallsOf(order[i]), c.calls) << c.name;
    }
    EXPECT_EQ(library.uploads[order[0]], "/pkgs/cam.pkg");
    for (const auto& created : library.created) {
        // The default port of ManualPolls.
        EXPECT_EQ(created.port, 80);
        EXPECT_EQ(created.user, "admin");
        EXPECT_EQ(created.password, "Upl0ad-pw");
    }
    EXPECT_EQ(library.logins.front(), "admin/Upl0ad-pw");
    // The end is reported once for the run, not once per device.
    EXPECT_EQ(m_page.doneCount, 1);
}

TEST_F(SdkUploadRunTest, ASendDuringARunIsRefusedAndOneAfterItRunsAgain) {
    CScriptedLibrary library;
    // Two states for each of the two runs, since the script is not rewound in between.
    library.Add(0x7F000101u, {0, 1, {"uploading", "idel", "uploading", "idel"}});
    m_page.devices = {{1, 0x7F000101u, "/pkgs/a.pkg"}};
    CSdkUploadRun run(m_page, library.Calls(), ManualPolls());
    ASSERT_TRUE(run.Start());
    EXPECT_TRUE(run.Running());
    EXPECT_FALSE(run.Start()) << "one worker at a time";
    ASSERT_TRUE(RunToEnd(run, m_page));
    EXPECT_EQ(m_page.Text(1), "complete");

    // Both must be cleared: RunToEnd would return at once on the old count, and the new texts
    // would be appended to those of the first run.
    m_page.doneCount = 0;
    m_page.texts.clear();
    ASSERT_TRUE(run.Start()) << "a later send uploads the checked devices again";
    ASSERT_TRUE(RunToEnd(run, m_page));
    EXPECT_EQ(m_page.texts[1], (std::vector<QString>{"准备升级", "uploading", "complete"}));

    m_page.devices.clear();
    EXPECT_FALSE(run.Start()) << "nothing checked";
}

TEST_F(SdkUploadRunTest, StopDuringAPauseJoinsAtOnceAndReportsNoEnd) {
    CScriptedLibrary library;
    library.Add(0x7F000101u, {0, 1, {"prepare"}});
    library.Add(0x7F000102u, {0, 1, {"idel"}});
    m_page.devices = {{0, 0x7F000101u, "/pkgs/a.pkg"}, {1, 0x7F000102u, "/pkgs/a.pkg"}};
    CSdkUploadRun run(m_page, library.Calls(), ManualPolls());
    ASSERT_TRUE(run.Start());
    // Returns when the worker is pausing again, so the text is already posted and the next wait
    // only has to deliver it.
    ASSERT_TRUE(PollOnce(run));
    ASSERT_TRUE(Until([&] { return m_page.Text(0) == "prepare"; }));
    // The worker pauses for an hour now; stopping does not wait for it, and the run that was
    // stopped is not reported as ended.
    run.Stop();
    EXPECT_FALSE(run.Running());
    // Gives an end that was posted before the stop its chance to arrive; without this the zero
    // below would prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_page.doneCount, 0);
    EXPECT_TRUE(library.CallsOf(0x7F000102u).empty()) << "no device after the stop";
}

TEST_F(SdkUploadRunTest, CancelLetsTheDeviceUnderWayFinishAndStartsNoOther) {
    CScriptedLibrary library;
    // The first three states serve the cancelled run, the last two the run after it.
    library.Add(0x7F000101u, {0, 1, {"prepare", "uploading", "idel", "uploading", "idel"}});
    library.Add(0x7F000102u, {0, 1, {"uploading", "idel"}});
    library.Add(0x7F000103u, {0, 1, {"uploading", "idel"}});
    m_page.devices = {{0, 0x7F000101u, "/pkgs/a.pkg"},
                      {2, 0x7F000102u, "/pkgs/a.pkg"},
                      {5, 0x7F000103u, "/pkgs/a.pkg"}};
    CSdkUploadRun run(m_page, library.Calls(), ManualPolls());
    EXPECT_TRUE(run.Cancel().empty()) << "no run yet";
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(PollOnce(run));
    ASSERT_TRUE(Until([&] { return m_page.Text(0) == "prepare"; }));

    // Cancel returns the row of the device under way; rows 2 and 5, still waiting, are not in the
    // list.
    EXPECT_EQ(run.Cancel(), std::vector<int>{0});
    EXPECT_TRUE(run.Running()) << "the device under way goes on";
    ASSERT_TRUE(RunToEnd(run, m_page));
    EXPECT_EQ(m_page.texts[0],
              (std::vector<QString>{"准备升级", "prepare", "uploading", "complete"}));
    EXPECT_EQ(library.logouts, std::set<uint32_t>{0x7F000101u});
    EXPECT_TRUE(library.CallsOf(0x7F000102u).empty());
    EXPECT_TRUE(library.CallsOf(0x7F000103u).empty());
    EXPECT_EQ(m_page.doneCount, 1);

    // The next send runs every checked device again.
    m_page.doneCount = 0;
    // A cancel holds only for the run it was called on.
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(RunToEnd(run, m_page));
    // Row 5 is the last device, so its text shows that the new run got past the point where the
    // cancelled one ended.
    EXPECT_EQ(m_page.Text(5), "complete");
}

TEST(SdkUploadRecords, MatchTheClientLibrarysRecords) {
    // The layouts are compared at compile time, so a difference stops the build. The leading ::
    // selects the client library's own type over the one in sdkupload.
    static_assert(sizeof(sdkupload::TUpgradeParam) == sizeof(::TUpgradeParam));
    static_assert(offsetof(sdkupload::TUpgradeParam, value2) == offsetof(::TUpgradeParam, value2));
    static_assert(offsetof(sdkupload::TUpgradeParam, packagePath) ==
                  offsetof(::TUpgradeParam, packagePath));
    static_assert(sizeof(sdkupload::TUpgradeParam::packagePath) ==
                  sizeof(::TUpgradeParam::packagePath));
    static_assert(sizeof(sdkupload::TUploadStateInfo) == sizeof(::TUploadStateInfo));
    static_assert(offsetof(sdkupload::TUploadStateInfo, progress) ==
                  offsetof(::TUploadStateInfo, progress));
    static_assert(sizeof(sdkupload::TUploadStateInfo::state) == sizeof(::TUploadStateInfo::state));

    // Left without an initialiser here: the comparison below covers the whole record, including
    // the bytes behind the path's end, so filling it must settle those too.
    sdkupload::TUpgradeParam ours;
    ASSERT_TRUE(sdkupload::FillUpgradeParam(&ours, "/home/u/固件/cam v2.pkg"));
    ::TUpgradeParam theirs{};
    theirs.value1 = 0x20E00;
    theirs.value2 = 0x4400;
    std::strcpy(theirs.packagePath, "/home/u/固件/cam v2.pkg");
    EXPECT_EQ(std::memcmp(&ours, &theirs, sizeof(ours)), 0);

    // A path fills the field up to its terminator; one byte more would be cut: refused.
    EXPECT_TRUE(sdkupload::FillUpgradeParam(&ours, std::string(259, 'a')));
    // The 259 characters take indexes 0 to 258, which leaves index 259 for the terminator.
    EXPECT_EQ(ours.packagePath[259], '\0');
    // Too long, empty, and a path with a zero byte inside. The length 3 is needed for the last
    // one: built from the bare literal, the string would end after "a".
    for (const std::string& bad : {std::string(260, 'a'), std::string(), std::string("a\0b", 3)}) {
        EXPECT_FALSE(sdkupload::FillUpgradeParam(&ours, bad)) << bad.size();
        // The record still holds the accepted 259-character path when the first bad one comes, so
        // these checks show that a refusal clears it rather than leaving the old contents.
        EXPECT_EQ(ours.value1, 0u);
        EXPECT_EQ(ours.packagePath[0], '\0');
    }
}

}  // namespace
