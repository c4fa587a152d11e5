// The program's INI files lie in the program folder as it is when they are used.
#include "program_globals.h"

#include <gtest/gtest.h>

#include <string>

#include "public.h"
#include "support/temp_dir.h"

namespace {

TEST(ProgramFiles, FollowAProgramFolderSetAfterStartUp) {
    testsupport::TempDir dir;
    const struct {
        const CProgramFile& file;
        const char* name;
    } files[] = {{g_strUpdateIni, "update.ini"},
                 {g_strUpdateBackIni, "updateback.ini"},
                 {g_strConfigIni, "config.ini"}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        SetAppDirA(dir.Path());
        EXPECT_EQ(f.file.Path(), dir.Path() + "/" + f.name);
        SetAppDirA("");
        EXPECT_EQ(f.file.Path(), GetAppDirA() + f.name);
    }
}

}  // namespace
