// The firmware-upgrade worker against the simulated camera: the requests it sends, the package
// arriving whole, one worker per camera, and how it ends when the camera refuses, never gets
// ready, drops the upload, or the library is released under it.
#include "upgrade_fixture.h"

#include <algorithm>
#include <thread>

#include "devsim/login_proof.h"
#include "devsim/package_digest.h"
#include "vopkit/vykerror.h"

namespace upgradetest {
namespace {

using devsim::UpgradePhase;

TEST_F(UpgradeTest, WorkerPreparesWaitsUploadsAndWaitsAgain) {
    // A package shorter than the check bytes, one of exactly three chunks and a bit, and one
    // of 100000 bytes (chunks of 30720, 30720, 30720 and 7840).
    for (const size_t size : {size_t{10}, size_t{3 * 30720 + 1}, size_t{100000}}) {
        SCOPED_TRACE(size);
        camera->Upgrade().Reset();
        camera->Upgrade().SetScript({.preparePolls = 2, .burnPolls = 1});
        camera->ClearJournal();
        const std::string path = Package(size);
        const std::string bytes = PackageBytes(size);
        ASSERT_EQ(StartUpload(path), 1);
        WaitWorkers();
        WaitCameraUploads(1);

        // prepare, three queries (two "prepare", then "uploading"), the upload, one query. The
        // worker's last query may reach the camera before the camera has read the whole
        // upload, so the journal may list it before the upload.
        std::vector<std::string> lines = RequestLines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[0], kPrepareLine);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.begin() + 4),
                  std::vector<std::string>(3, kStateLine));
        std::sort(lines.begin() + 4, lines.end());
        EXPECT_EQ(lines[4], kStateLine);
        EXPECT_EQ(lines[5], kUploadLine);

        // The prepare request: the login document with the package's length, the fixed piece
        // size and the Base64 of its first 192 bytes.
        const std::string check = devsim::Base64Encode(bytes.substr(0, 192));
        std::string body = auth;
        body.insert(
            body.find("</contentroot>"),
            "\t<prepareupgradeinfo>\n\t\t<upgradefilelength>" + std::to_string(size) +
                "</upgradefilelength>\n\t\t<sendlenmax>41984</sendlenmax>\n\t\t<checkdata>" +
                check + "</checkdata>\n\t</prepareupgradeinfo>\n");
        const auto prepares = Requests("prepareupgrade");
        ASSERT_EQ(prepares.size(), 1u);
        EXPECT_EQ(prepares[0], Head(kPrepareLine, body.size()) + body);
        ASSERT_TRUE(camera->Upgrade().LastPrepare().has_value());
        EXPECT_EQ(camera->Upgrade().LastPrepare()->checkData.size(), size >= 192 ? 256u : 16u);

        // The worker's queries carry the login document as their body.
        for (const std::string& query : Requests("statequery")) {
            EXPECT_EQ(query, Head(kStateLine, auth.size()) + auth);
        }

        // The upload byte for byte, and the package as the camera read it, part by part.
        const auto uploads = Requests("uploadfromfile");
        ASSERT_EQ(uploads.size(), 1u);
        const std::string boundary = "ZnGpDtePMx0KrHh_G0X99Yef9r8JZsRJSXC";
        EXPECT_TRUE(uploads[0] ==
                    std::string(kUploadLine) + "\r\nContent-Type:multipart/form-data; boundary=" +
                        boundary + "\r\nContent-Length: " + std::to_string(size + 219) +
                        "\r\n\r\n--" + boundary +
                        "\r\nContent-Disposition:form-data;name=\"file\"; filename=\"vyk.pkg\"\r\n"
                        "Content-Type:application/octet-stream\r\n"
                        "Content-Transfer-Encoding: binary\r\n\r\n" +
                        bytes + "\r\n--" + boundary + "\r\n");
        const auto upload = camera->Upgrade().LastUpload();
        ASSERT_TRUE(upload.has_value());
        EXPECT_TRUE(upload->complete) << upload->problem;
        EXPECT_EQ(upload->fieldName, "file");
        EXPECT_EQ(upload->fileName, "vyk.pkg");
        EXPECT_EQ(upload->packageBytes, bytes.size());
        EXPECT_EQ(upload->packageDigest, devsim::PackageDigest(bytes));
        EXPECT_EQ(SysUpgrade_Count(), 0u);
    }
}

TEST_F(UpgradeTest, OneWorkerPerCameraAndANewOneOnceItEnded) {
    // A package that cannot be opened: the worker ends at once and asks the camera nothing.
    EXPECT_EQ(StartUpload(dir.Add("missing.pkg")), 1);
    WaitWorkers();
    EXPECT_TRUE(camera->Journal().empty());

    // Held in "prepare", the worker keeps running; a second call starts nothing new.
    camera->Upgrade().SetScript({.preparePolls = 0, .holdPrepare = true});
    const std::string path = Package(5000);
    EXPECT_EQ(StartUpload(path), 1);
    EXPECT_EQ(StartUpload(path), 1);
    EXPECT_EQ(SysUpgrade_Count(), 1u);
    camera->Upgrade().SetHolds(false, false);
    WaitWorkers();
    WaitCameraUploads(1);
    EXPECT_EQ(Requests("prepareupgrade").size(), 1u);
    EXPECT_EQ(camera->Upgrade().UploadsReceived(), 1u);
    ASSERT_TRUE(camera->Upgrade().LastUpload().has_value());
    EXPECT_TRUE(camera->Upgrade().LastUpload()->complete);
}

TEST_F(UpgradeTest, WorkerWithoutLoginEndsAtOnce) {
    int other = VYK_CreateHandle(HostIp("127.0.0.4"), camera->Port(), kUser, kPassword);
    TUpgradeParam param{};
    std::strcpy(param.packagePath, Package(1000).c_str());
    EXPECT_EQ(VYK_SysUpload(&other, &param, 0, nullptr), 1);
    WaitWorkers();
    int unknown = 99;
    EXPECT_EQ(VYK_SysUpload(&unknown, &param, 0, nullptr), 0);
    EXPECT_EQ(VYK_SysUpload(&handle, nullptr, 0, nullptr), 0);
    EXPECT_EQ(SysUpgrade_Count(), 0u);
    EXPECT_TRUE(camera->Journal().empty());
}

TEST_F(UpgradeTest, RefusedPrepareEndsTheWorker) {
    camera->Upgrade().SetFaults({.refusePrepareStatus = 9});
    ASSERT_EQ(StartUpload(Package(4096)), 1);
    WaitWorkers();
    EXPECT_EQ(RequestLines(), std::vector<std::string>{kPrepareLine});
    EXPECT_EQ(camera->Upgrade().Phase(), UpgradePhase::kIdle);
}

TEST_F(UpgradeTest, CameraThatNeverGetsReadyIsAskedWithPausesUntilTheLimit) {
    // Long enough for a second query on a busy machine.
    constexpr uint32_t kLimitMs = 1000;
    SetUpgradeTimes({kPollPauseMs, kLimitMs});
    camera->Upgrade().SetFaults({.neverReady = true});
    ASSERT_EQ(StartUpload(Package(4096)), 1);
    WaitWorkers();
    const size_t queries = Requests("statequery").size();
    // Each query after the first follows a pause, so the limit bounds their number.
    EXPECT_GE(queries, 2u);
    EXPECT_LE(queries, kLimitMs / kPollPauseMs + 1);
    EXPECT_TRUE(Requests("uploadfromfile").empty());
    EXPECT_EQ(camera->Upgrade().Phase(), UpgradePhase::kPrepared);
}

TEST_F(UpgradeTest, UploadClosedByTheCameraFailsWithoutWaitingForTheCamera) {
    camera->Upgrade().SetScript({.preparePolls = 0});
    camera->Upgrade().SetFaults({.closeUploadAfter = 256 * 1024});
    // Larger than the socket buffers of both sides can hold (they grow to tens of MiB), so the
    // sender is still sending when the camera closes.
    ASSERT_EQ(StartUpload(Package(64 * 1024 * 1024)), 1);
    WaitWorkers();
    WaitCameraUploads(1);
    // No query follows the broken upload: the worker does not wait for a package that did not
    // arrive.
    EXPECT_EQ(RequestLines(), (std::vector<std::string>{kPrepareLine, kStateLine, kUploadLine}));
    const auto upload = camera->Upgrade().LastUpload();
    ASSERT_TRUE(upload.has_value());
    EXPECT_FALSE(upload->complete);
    EXPECT_EQ(camera->Upgrade().Phase(), UpgradePhase::kIdle);
}

TEST_F(UpgradeTest, ReleaseDuringAnUploadJoinsTheWorker) {
    HttpTimings t = GetHttpTimings();
    t.budgetMs = 1500;
    SetHttpTimings(t);
    camera->Upgrade().SetScript({.preparePolls = 0});
    camera->Upgrade().SetFaults({.stallUploadAfter = 256 * 1024});
    ASSERT_EQ(StartUpload(Package(16 * 1024 * 1024)), 1);
    // Wait (a failure guard) until the camera has stopped taking the package.
    for (int i = 0; i < 6000 && camera->Upgrade().BytesReceived() < 256 * 1024; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(camera->Upgrade().Phase(), UpgradePhase::kReceiving);
    EXPECT_EQ(VYK_ReleaseDll(), 1);
    EXPECT_EQ(SysUpgrade_Count(), 0u);
    camera.reset();
    EXPECT_EQ(testsupport::SettledThreads(baseThreads), baseThreads);
}

TEST_F(UpgradeTest, ReleaseStopsAWorkerThatWaitsForTheCamera) {
    SetUpgradeTimes({kPollPauseMs, 300000});
    camera->Upgrade().SetFaults({.neverReady = true});
    ASSERT_EQ(StartUpload(Package(4096)), 1);
    for (int i = 0; i < 6000 && camera->Upgrade().StateQueries() < 2; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(VYK_ReleaseDll(), 1);
    EXPECT_EQ(SysUpgrade_Count(), 0u);
    camera.reset();
    EXPECT_EQ(testsupport::SettledThreads(baseThreads), baseThreads);
}

// ---------------------------------------------------------------------------------------------
// VYK_SysUploadState

TEST_F(UpgradeTest, StateQueryHasNoBodyAndReadsStateAndProgress) {
    TUploadStateInfo info{};
    int error = kUntouched;
    ASSERT_EQ(VYK_SysUploadState(&handle, &info, sizeof(info), &error), 1);
    EXPECT_STREQ(info.state, "idel");
    // The packed record's fields are compared as copies: a reference to one may be misaligned.
    EXPECT_EQ(uint32_t{info.progress}, 0u);
    EXPECT_EQ(error, kUntouched);
    EXPECT_EQ(camera->Journal(), std::vector<std::string>{Head(kStateLine, 0)});

    // A state text longer than the record holds is cut to 16 characters.
    camera->Upgrade().SetScript({.idleState = "abcdefghijklmnopqrstuvwxyz"});
    ASSERT_EQ(VYK_SysUploadState(&handle, &info, sizeof(info), &error), 1);
    EXPECT_STREQ(info.state, "abcdefghijklmnop");

    // Burning: "uploading" with the camera's progress.
    camera->Upgrade().SetScript({.preparePolls = 0, .holdBurn = true});
    ASSERT_EQ(StartUpload(Package(70000)), 1);
    for (int i = 0; i < 6000 && camera->Upgrade().Phase() != UpgradePhase::kBurning; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(VYK_SysUploadState(&handle, &info, sizeof(info), &error), 1);
    EXPECT_STREQ(info.state, "uploading");
    EXPECT_EQ(uint32_t{info.progress}, 100u);
}

TEST_F(UpgradeTest, StateQueryFailures) {
    const int unknownHandle = 77;
    const int notLoggedIn = VYK_CreateHandle(HostIp("127.0.0.4"), camera->Port(), kUser, kPassword);
    struct Case {
        const char* name;
        int handle;
        int error;  // kUntouched: the error variable stays as it was
        bool kept;  // the record stays as it was
    };
    for (const Case& c : {Case{"unknown handle", unknownHandle, kUntouched, true},
                          Case{"not logged in", notLoggedIn, VYK_ERR_NOT_LOGIN, true}}) {
        TUploadStateInfo info{};
        std::strcpy(info.state, "abcdefgh");
        int error = kUntouched;
        int h = c.handle;
        EXPECT_EQ(VYK_SysUploadState(&h, &info, sizeof(info), &error), 0) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_STREQ(info.state, "abcdefgh") << c.name;
    }
    int error = kUntouched;
    EXPECT_EQ(VYK_SysUploadState(&handle, nullptr, 21, &error), 0);
    EXPECT_EQ(error, VYK_ERR_BUILD);

    // A refusing camera: the state text is emptied (its first four bytes), progress stays.
    camera->SetFaults({.errorStatus = 33});
    TUploadStateInfo info{};
    std::strcpy(info.state, "abcdefgh");
    info.progress = 0xAABBCCDD;
    error = kUntouched;
    EXPECT_EQ(VYK_SysUploadState(&handle, &info, sizeof(info), &error), 0);
    EXPECT_EQ(error, 33);
    EXPECT_EQ(std::memcmp(info.state, "\0\0\0\0efgh", 9), 0);
    EXPECT_EQ(uint32_t{info.progress}, 0xAABBCCDDu);

    // A camera that cannot be reached.
    camera->SetFaults({});
    camera->SetOnline(false);
    error = kUntouched;
    EXPECT_EQ(VYK_SysUploadState(&handle, &info, sizeof(info), &error), 0);
    EXPECT_EQ(error, VYK_ERR_SEND);
}

TEST_F(UpgradeTest, StateQueryWithoutAFreeSlot) {
    std::vector<TMemLockInfo> held;
    for (;;) {
        int index = -1;
        CMemeryManager::LockSlot(3, &index);
        if (index < 0) {
            break;
        }
        held.push_back({index, -1, 3, 3});
    }
    TUploadStateInfo info{};
    int error = kUntouched;
    EXPECT_EQ(VYK_SysUploadState(&handle, &info, sizeof(info), &error), 0);
    EXPECT_EQ(error, VYK_ERR_NO_BUFFER);
    for (TMemLockInfo& lock : held) {
        CMemeryManager::unlock(&lock);
    }
    EXPECT_TRUE(camera->Journal().empty());
}

}  // namespace
}  // namespace upgradetest
