#pragma once
// A temporary folder for one test, removed with everything put in it.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "quorvelinXXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) {
            m_path = tmpl;
        }
    }
    ~TempDir() {
        if (!m_path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(m_path, ec);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    // Path of a file in the folder.
    std::string Add(const std::string& name) const { return m_path + "/" + name; }
    // Writes a file in the folder and returns its path.
    std::string Write(const std::string& name, const std::string& text) const {
        const std::string path = Add(name);
        std::ofstream(path, std::ios::trunc) << text;
        return path;
    }

private:
    std::string m_path;
};

}  // namespace testsupport
