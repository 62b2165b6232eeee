#include "platform/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace brenwick::platform {
namespace {

TEST(file_names, windows_refuses_what_it_would_run_or_read_as_settings) {
    struct name_case {
        const char* name;
        bool refused;
    };
    const name_case cases[] = {
        {"photo.png", false},    {"worksheet.pdf", false},
        {"photo.jpg.exe", true}, {"PHOTO.EXE", true},
        {"photo.exe.", true},     // Windows drops trailing dots
        {"photo.exe . .", true},  // and spaces
        {"run.com", true},       {"a.bat", true},
        {"a.CMD", true},         {"a.scr", true},
        {"a.pif", true},         {"a.lnk", true},
        {"a.url", true},         {"a.ps1", true},
        {"a.psm1", true},        {"a.vbs", true},
        {"a.vbe", true},         {"a.js", true},
        {"a.jse", true},         {"a.wsf", true},
        {"a.wsh", true},         {"a.hta", true},
        {"a.msi", true},         {"a.msp", true},
        {"a.cpl", true},         {"a.reg", true},
        {"a.inf", true},         {"a.scf", true},
        {"a.jar", true},         {"a.appref-ms", true},
        {"desktop.ini", true},   {"Desktop.INI", true},
        {"autorun.inf", true},   {"a.json", false},
        {"a.exe.png", false},    {".hidden.png", false},  // a dot name is no danger on Windows
    };
    for (const auto& c : cases) {
        const std::string reason = runnable_name_reason(c.name);
        EXPECT_EQ(!reason.empty(), c.refused) << c.name << ": " << reason;
    }
    EXPECT_EQ(runnable_name_reason("photo.jpg.EXE"),
              "실행되거나 해석될 수 있는 파일 형식입니다 (.exe)");
    EXPECT_EQ(runnable_name_reason("desktop.ini"),
              "바탕 화면이 설정으로 읽는 파일 이름입니다 (desktop.ini)");
}

}  // namespace
}  // namespace brenwick::platform
