#pragma once
// A page of the tests' own for the upload through the client library: it hands its devices,
// user and password to the run and records every row text and the end, as the upgrade page's
// list would show them. The English texts of the source tree are loaded.
#include <QCoreApplication>
#include <QString>

#include <map>
#include <string>
#include <vector>

#include "batch_lang_fixture.h"
#include "sdk_upload_run.h"
#include "support/wait_for.h"

class CRecordingSdkPage : public ISdkUploadPage {
public:
    std::vector<TSdkUploadDevice> SdkDevices() override { return devices; }
    QString SdkUser() const override { return user; }
    QString SdkPassword() const override { return password; }
    void SdkSetRowText(int row, const QString& text) override { texts[row].push_back(text); }
    void SdkRunDone() override { ++doneCount; }

    // The row's current text; empty when none was written.
    QString Text(int row) const {
        const auto it = texts.find(row);
        return it == texts.end() ? QString() : it->second.back();
    }

    std::vector<TSdkUploadDevice> devices;
    QString user = "admin";
    QString password = "Upl0ad-pw";
    std::map<int, std::vector<QString>> texts;  // every text written, per row, in order
    int doneCount = 0;
};

class SdkUploadTest : public BatchEnglishTest {
protected:
    // Lets the run's posts reach the page until cond holds (at most 15 s).
    static bool Until(const std::function<bool()>& cond) {
        return testsupport::WaitFor([&] {
            QCoreApplication::processEvents();
            return cond();
        });
    }
    // Ends the worker's current pause as soon as it pauses, then waits until that poll is done:
    // the worker pauses again or has ended (at most 15 s each). Its row texts are posted by then.
    static bool PollOnce(CSdkUploadRun& run) {
        return Until([&] { return run.PollNow(); }) &&
               Until([&] { return run.Pausing() || !run.Running(); });
    }
    static TSdkUploadOptions ManualPolls(uint16_t port = 80) {
        TSdkUploadOptions options;
        options.port = port;
        options.pollInterval = std::chrono::hours(1);  // only PollNow moves the worker on
        return options;
    }

    CRecordingSdkPage m_page;
};
