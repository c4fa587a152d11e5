// Filling the upgrade folder.
#include "upgrade_folder.h"

#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// The path with its folder resolved, so that two spellings of one file compare equal.
fs::path Resolved(const fs::path& path) {
    std::error_code ec;
    // Only the folder part is resolved; the file name is kept as written, so a link inside the
    // folder goes by its own name. If resolving fails, the path is merely tidied as text.
    fs::path folder = fs::weakly_canonical(path.parent_path(), ec);
    return ec ? path.lexically_normal() : folder / path.filename();
}

}  // namespace

bool FillUpgradeFolder(const std::string& folder, const std::vector<std::string>& packages,
                       std::string* error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec)) {
        *error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    // This needs the folder to exist, so it follows the creation. It gives the same spelling that
    // Resolved gives a package's folder, which makes the comparisons with dir below work.
    const fs::path dir = fs::canonical(folder, ec);
    if (ec) {
        *error = "cannot read " + folder + ": " + ec.message();
        return false;
    }
    // Packages that already lie in the folder are kept, by file name.
    std::set<fs::path> inside;
    for (const std::string& package : packages) {
        const fs::path resolved = Resolved(package);
        if (resolved.parent_path() == dir) {
            inside.insert(resolved.filename());
        }
    }
    // If the folder cannot be opened, the iterator equals the end, the loop is skipped and the
    // check after it reports ec.
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        if (entry.is_directory(ec) || inside.contains(entry.path().filename())) {
            continue;
        }
        fs::remove(entry.path(), ec);
        if (ec) {
            *error = "cannot delete " + entry.path().string() + ": " + ec.message();
            return false;
        }
    }
    if (ec) {
        *error = "cannot list " + folder + ": " + ec.message();
        return false;
    }
    for (const std::string& package : packages) {
        const fs::path resolved = Resolved(package);
        // Already in place; copy_file reports an error when source and target are the same file.
        if (resolved.parent_path() == dir) {
            continue;
        }
        // Packages land under their bare names, so of two outside packages with the same name the
        // later one in the list remains.
        fs::copy_file(package, dir / resolved.filename(), fs::copy_options::overwrite_existing, ec);
        if (ec) {
            *error = "cannot copy " + package + ": " + ec.message();
            return false;
        }
    }
    return true;
}
