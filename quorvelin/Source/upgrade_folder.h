#pragma once
// The upgrade folder the FTP update services serve: before a batch it holds exactly the chosen
// packages. Files left from an earlier batch are deleted (sub-folders stay); a package chosen
// from inside the folder stays where it is rather than being deleted before it is copied.
#include <string>
#include <vector>

// Makes the folder hold the packages at the given paths, by file name. False, with a reason in
// *error, when the folder cannot be made or a package cannot be copied; the folder may then
// hold only some of them.
bool FillUpgradeFolder(const std::string& folder, const std::vector<std::string>& packages,
                       std::string* error);
