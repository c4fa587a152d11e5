#pragma once
// A program folder of the test's own whose English public.xml holds the given entries, loaded
// into g_langPublic as the current language.
#include <filesystem>
#include <string>

#include "langxml.h"
#include "public.h"
#include "support/temp_dir.h"

inline void UsePublicLanguage(testsupport::TempDir& dir, const std::string& entries) {
    std::filesystem::create_directories(dir.Path() + "/language/en");
    dir.Write("language/en/public.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?><languagelist>" +
                                            entries + "</languagelist>");
    SetAppDirA(dir.Path() + "/");
    g_langPublic.Load("public.xml", 1);
}
