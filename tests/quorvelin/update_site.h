#pragma once
// An update host on loopback for the self-update tests: Python's http.server serving a folder
// with the update description at its path, the setup programs beside it, and the program's
// setting pointed at it. The setup program is a shell script that writes the arguments it was
// started with into a record file, one per line. The site's publisher signs the setup programs
// it serves (a ".sig" beside each), and the program's setting names the publisher's key; the
// copy "unsigned.sh" has no signature.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "program_globals.h"
#include "publisher_key.h"
#include "python_http_server.h"
#include "quorvelinapp.h"
#include "support/run_tool.h"
#include "support/temp_dir.h"
#include "update_description.h"
#include "update_fetch.h"

class UpdateSite {
public:
    struct Description {
        std::string version;
        int param = 0;
        std::string setupFile;  // served file the description's Path names; empty = none
        std::string sha256;
        std::string logZh = "修复了搜索\\n新增导出";
        std::string logEn = "Faster search\\nNew export";
    };

    static Description Of(std::string version, int param = 0, std::string setupFile = {},
                          std::string sha256 = {}) {
        Description d;
        d.version = std::move(version);
        d.param = param;
        d.setupFile = std::move(setupFile);
        d.sha256 = std::move(sha256);
        return d;
    }

    UpdateSite() {
        setenv("no_proxy", "*", 1);
        setenv("NO_PROXY", "*", 1);
        std::filesystem::create_directories(DescriptionFolder());
        // The setup program: records its arguments, then renames the record into place.
        const std::string record = m_site.Add("setup-ran");
        m_script = "#!/bin/sh\nprintf '%s\\n' \"$0\" \"$@\" > '" + record + ".part'\nmv '" +
                   record + ".part' '" + record + "'\n";
        for (const char* file : {"setup.sh", "setup.sh.truncated", "unsigned.sh"}) {
            testsupport::WriteFileBytes(m_site.Add(file), m_script);
        }
        for (const char* file : {"setup.sh", "setup.sh.truncated"}) {
            testsupport::WriteFileBytes(m_site.Add(std::string(file) + kSignatureSuffix),
                                        m_publisher.Sign(m_site.Add(file)));
        }
        m_publisher.WritePublicKey(m_keys.Add("publisher.pem"));
        m_server = std::make_unique<testsupport::PythonHttpServer>(m_site.Path(),
                                                                   UPDATE_HTTP_SERVER_SCRIPT);
    }

    bool Started() const { return m_server->Port() != 0; }
    // Points the program's update host at this site and names its publisher's key.
    void Use() const {
        theApp.WriteString(kUpdateHostEntry, QString::fromStdString(m_server->HostPort()));
        theApp.WriteString(kUpdatePublisherKeyEntry,
                           QString::fromStdString(m_keys.Add("publisher.pem")));
    }

    std::string SetupSha256() const { return FileSha256Hex(m_site.Add("setup.sh")); }
    std::string SetupUrl(const std::string& file) const { return m_server->Url("/" + file); }

    // The description text of d.
    std::string Text(const Description& d) const {
        std::string text = "[FILE_VER]\r\nFILE_VER=" + d.version +
                           "\r\n[Param]\r\nParam=" + std::to_string(d.param) + "\r\n";
        if (!d.setupFile.empty()) {
            text += "[Path]\r\nPath=" + SetupUrl(d.setupFile) + "\r\n";
        }
        if (!d.sha256.empty()) {
            text += "[SHA256]\r\nSHA256=" + d.sha256 + "\r\n";
        }
        text += "[Log]\r\nLog=" + d.logZh + "\r\n[Log_en]\r\nLog_en=" + d.logEn + "\r\n";
        return text;
    }
    // Serves d as the update description.
    void Serve(const Description& d) const {
        testsupport::WriteFileBytes(DescriptionFolder() + "/update.ini", Text(d));
    }

    // The lines the setup program recorded; empty until it has run.
    std::vector<std::string> SetupRecord() const {
        const std::string text = testsupport::ReadFileBytes(m_site.Add("setup-ran"));
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }
    bool SetupRan() const { return std::filesystem::exists(m_site.Add("setup-ran")); }

private:
    std::string DescriptionFolder() const { return m_site.Path() + "/cn/r/cms/www/download/2021"; }

    testsupport::TempDir m_site;
    testsupport::TempDir m_keys;
    testsupport::PublisherKey m_publisher;
    std::string m_script;
    std::unique_ptr<testsupport::PythonHttpServer> m_server;
};

// A program folder of the test's own, with the language files of the source tree.
class UpdateProgramFolder {
public:
    UpdateProgramFolder() {
        std::filesystem::create_directory_symlink(QUORVELIN_LANGUAGE_DIR, m_folder.Add("language"));
    }
    const std::string& Path() const { return m_folder.Path(); }
    std::string Add(const std::string& name) const { return m_folder.Add(name); }
    // Links a file of another folder (a library the program loads) into this one.
    void Link(const std::string& folder, const std::string& name) const {
        m_linked.push_back(name);
        std::filesystem::create_symlink(folder + "/" + name, m_folder.Add(name));
    }
    // Every entry of the folder but the language files and the linked files.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name != "language" &&
                std::find(m_linked.begin(), m_linked.end(), name) == m_linked.end()) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    testsupport::TempDir m_folder;
    mutable std::vector<std::string> m_linked;
};

// g_strUpdateIni back at update.ini (a check may have pointed it at updateback.ini).
inline void ResetUpdateIni() {
    static const CProgramFile installed("update.ini");
    g_strUpdateIni.PointAt(installed);
}
