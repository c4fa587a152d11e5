// The main window's update check at start-up and the help menu's update command.
#include <chrono>
#include <filesystem>
#include <system_error>

#include "dlgupdate.h"
#include "program_globals.h"
#include "public.h"
#include "quorvelinapp.h"
#include "quorvelindlg.h"
#include "update_description.h"
#include "update_fetch.h"

void CQuorvelinDlg::StartUpdateCheck() {
    if (theApp.GetInt(kDisAutoUpdateEntry, 0) == 1 || m_pUpdateThread) {
        return;
    }
    // The settings are read here, on the UI thread, which owns them.
    m_strUpdateUrl =
        UpdateDescriptionUrl(theApp.GetString(kUpdateHostEntry, kDefaultUpdateHost).toStdString());
    m_bUpdateRun = 1;
    m_bUpdateThreadRunning = true;
    try {
        m_pUpdateThread = std::make_unique<std::thread>(&CQuorvelinDlg::AutoUpdateThread, this);
    } catch (const std::system_error&) {
        m_bUpdateThreadRunning = false;  // no thread to be had: no check in this run
    }
}

void CQuorvelinDlg::StopUpdateCheck() {
    {
        std::lock_guard lock(m_updateLock);
        m_bUpdateRun = 0;
    }
    m_updateWake.notify_all();
    if (m_pUpdateThread && m_pUpdateThread->joinable()) {
        m_pUpdateThread->join();
    }
    m_pUpdateThread.reset();
}

void CQuorvelinDlg::AutoUpdateThread(CQuorvelinDlg* self) {
    // A window closed before the delay is over fetches nothing.
    bool go = false;
    {
        std::unique_lock lock(self->m_updateLock);
        go = !self->m_updateWake.wait_for(lock, std::chrono::milliseconds(self->m_nUpdateDelayMs),
                                          [self] { return self->m_bUpdateRun.load() == 0; });
    }
    if (go) {
        TUpdateFetch fetch;
        fetch.url = self->m_strUpdateUrl;
        fetch.target = g_strUpdateBackIni.Path();
        // The download stops early when the window closes meanwhile.
        fetch.progress = [self](uint64_t, uint64_t) { return self->m_bUpdateRun.load() != 0; };
        const int result = FetchUpdateFile(fetch);
        if (result != HTTP_DL_OK) {
            MainLogInfo("update description not fetched from %s: %d", fetch.url.c_str(), result);
        }
        go = result == HTTP_DL_OK && self->m_bUpdateRun.load() != 0;
    }
    if (go) {
        const std::string installedPath = g_strUpdateIni.Path();
        std::error_code ec;
        const std::string installed = std::filesystem::is_regular_file(installedPath, ec)
                                          ? ReadUpdateValue(installedPath, "FILE_VER")
                                          : std::string();
        const std::string downloaded = ReadUpdateValue(g_strUpdateBackIni.Path(), "FILE_VER");
        const TUpdateCheck check = CompareUpdateVersions(installed, downloaded);
        if (check.bUseDownloaded) {
            g_strUpdateIni.PointAt(g_strUpdateBackIni);
        }
        if (check.bNewerThanProgram) {
            const int param = ReadUpdateParam(g_strUpdateIni.Path());
            // The window shows the dialog on its own thread; this thread waits for it to close,
            // or for the window to close.
            std::unique_lock lock(self->m_updateLock);
            self->m_bUpdateAnswered = false;
            if (compat::PostMessageTo(self->m_pTarget.get(), kMsgShowUpdate,
                                      static_cast<uintptr_t>(static_cast<intptr_t>(param)), 0)) {
                self->m_updateWake.wait(lock, [self] {
                    return self->m_bUpdateAnswered || self->m_bUpdateRun.load() == 0;
                });
            }
        }
    }
    self->m_bUpdateThreadRunning = false;
}

void CQuorvelinDlg::OnShowUpdate(int param) {
    if (!m_bDestroyed && m_bUpdateRun.load() != 0) {
        CDlgUpdate dlg(this);
        dlg.m_bCheckMode = 0;
        dlg.m_nParam = param;
        dlg.exec();
    }
    {
        std::lock_guard lock(m_updateLock);
        m_bUpdateAnswered = true;
    }
    m_updateWake.notify_all();
}

void CQuorvelinDlg::OnCheckUpdate() {
    CDlgUpdate dlg(this);
    dlg.exec();
}
