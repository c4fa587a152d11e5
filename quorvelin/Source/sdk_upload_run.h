#pragma once
// The upgrade page's second road: the package goes to each checked device over the device's HTTP
// interface through the client library "vopkit", one device after the other, instead of being
// served by the program's FTP server. config.ini switches the page to it (section and key
// "SdkUpload", value 1).
//
// A run has one worker thread. For each device in row order it logs in (VYK_CreateHandle on the
// device's address and port 80, VYK_Login), starts the upload (VYK_SysUpload with a
// TUpgradeParam naming the device's package) and then asks the device's upgrade state
// (VYK_SysUploadState) every 5 s: "prepare" and "uploading" are shown in the row; "idel" after
// "uploading" shows "complete", logs out and goes on with the next device; any other state text
// goes on with the next device at once (the row keeps its text). A run ends after its last
// device. Every device ends, so a device that fails never stalls the run:
//   - a failed login shows "sendfail" (code 9, no exchange), "authenfail" (code 204, refused
//     credentials) or "linkfail" (any other code) and the next device starts;
//   - an upload that could not start shows "setfail", never "complete": VYK_SysUpload failed, the
//     path does not fit the record, or the device reported "idel" without having reported
//     "uploading" (it refused the prepare request, or dropped the upgrade before the package
//     went out; "idel" before any other state counts after kIdlePollsBeforeFailure polls, so a
//     device still answering the prepare request is not failed at once).
// A state request that fails changes nothing; the next one follows a poll later.
//
// Cancel starts no further device: the device under way is followed to its end as usual (its
// upload is not cut), then the run ends and the page is told, as after its last device.
//
// Using it from a page (a few lines):
//   - implement ISdkUploadPage: the checked rows' devices with their packages, the user and
//     password edits, the row text sink and the end notification;
//   - own one CSdkUploadRun(page); the send button calls Start(), which reads the page once
//     (a run's row numbers stay valid only while the list keeps its rows: a page that reloads
//     its list stops the run first);
//   - destroy the run (or call Stop()) before the page's list goes away, first thing in the
//     page's destructor.
//
// Threads: the page's side runs on the UI thread (the thread that made the run): Start, Stop,
// the ISdkUploadPage calls. The worker makes the library calls and posts each row text and the
// end to the UI thread (queued, never waiting for it), so it never touches a widget and Stop's
// join never waits for the UI. Stop wakes the worker out of its pause at once; it waits only for
// a library call under way to return.
#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk_upload_calls.h"

class QObject;

// One device of a run.
struct TSdkUploadDevice {
    int row = -1;         // its row in the page's list
    uint32_t ip = 0;      // IPv4 address, host order (dwIp of the device record)
    QString packagePath;  // the package it gets; the upgrade page passes the full path of the
                          // package chosen for the device's type (the path edit may list
                          // several files, joined by ","; one file each device)
};

// What a run needs of its page. Every call comes on the UI thread.
class ISdkUploadPage {
public:
    virtual ~ISdkUploadPage() = default;
    // The checked rows' devices in row order, read when the run starts.
    virtual std::vector<TSdkUploadDevice> SdkDevices() = 0;
    // The user (edit 1016) and password (edit 1018), read when the run starts.
    virtual QString SdkUser() const = 0;
    virtual QString SdkPassword() const = 0;
    // Writes the text into the row's operation-state cell (column D).
    virtual void SdkSetRowText(int row, const QString& text) = 0;
    // Every device of the run has ended.
    virtual void SdkRunDone() = 0;
};

struct TSdkUploadOptions {
    uint16_t port = 80;                            // the devices' HTTP port
    std::chrono::milliseconds pollInterval{5000};  // pause before each state request
};

// What a row shows; the first four are fixed texts of the program, the others language texts.
enum class ESdkRowMark {
    Preparing,
    Prepare,
    Uploading,
    Complete,
    SendFail,
    AuthenFail,
    LinkFail,
    SetFail
};
// The row text of a mark: "准备升级", "prepare", "uploading", "complete", or the BatchPro.xml
// text of "sendfail", "authenfail", "linkfail", "setfail".
QString SdkRowText(ESdkRowMark mark);

class CSdkUploadRun {
public:
    // "idel" answered this many times before any other state fails the device.
    static constexpr int kIdlePollsBeforeFailure = 2;

    explicit CSdkUploadRun(ISdkUploadPage& page, TSdkUploadCalls calls = ForwarderSdkCalls(),
                           TSdkUploadOptions options = {});
    // Stops and joins the worker; row texts and the end not yet delivered are dropped.
    ~CSdkUploadRun();
    CSdkUploadRun(const CSdkUploadRun&) = delete;
    CSdkUploadRun& operator=(const CSdkUploadRun&) = delete;

    // Reads the devices, user and password from the page and starts the worker. False (nothing
    // started) while a run is under way or when the page has no device.
    bool Start();
    // Starts no further device of the run; the device under way goes on to its end, then the
    // run ends as after its last device. Returns the rows of the devices the run has started;
    // empty when no run was started.
    std::vector<int> Cancel();
    // Ends the run where it is: wakes the worker, waits for a library call under way and joins.
    // The page is not told the run ended.
    void Stop();
    // A worker runs (from Start until it has ended).
    bool Running() const;
    // Ends the worker's current pause at once, so the next state request goes out now. False
    // when the worker is not pausing (or its pause was already ended). For tests.
    bool PollNow();
    // The worker waits for its next poll, and no PollNow has ended the wait yet. For tests.
    bool Pausing() const;

private:
    struct TJob {
        std::vector<TSdkUploadDevice> devices;
        std::string user;
        std::string password;
    };

    void Work(const TJob& job, unsigned generation);
    void UploadOne(const TJob& job, const TSdkUploadDevice& device);
    // Follows the device's state until the device ends or the run is stopped.
    void Follow(int handle, int row);
    // Waits for the next poll; false when the run was stopped.
    bool Pause();
    bool Stopping() const;
    // Takes the next device to start; false when the run was stopped or cancelled.
    bool TakeNext(size_t index);
    void Show(int row, ESdkRowMark mark);
    void Logout(int* handle);

    ISdkUploadPage& m_page;
    const TSdkUploadCalls m_calls;
    const TSdkUploadOptions m_options;
    std::unique_ptr<QObject> m_pUi;  // lives on the UI thread; receives the worker's posts
    // Counts Start and Stop (UI thread only): an end posted by a worker that was stopped, or by
    // the run before a later Start, is not passed on.
    unsigned m_nGeneration = 0;

    mutable std::mutex m_mutex;  // guards the flags below
    std::condition_variable m_cv;
    bool m_bStop = false;
    bool m_bCancel = false;
    bool m_bPausing = false;
    bool m_bWake = false;
    bool m_bPollDone = true;  // the worker has ended (or none was started)
    std::vector<int> m_rows;  // the rows of the run's devices, in their order
    size_t m_nStarted = 0;    // devices of the run started so far
    std::thread m_hPollThread;
};
