#include <gtest/gtest.h>

#include <string>

#include "services/files/path_prefix.h"

namespace marklaunch {
namespace {

struct PrefixCase {
    const char* given;
    const char* result;
};

void PrintTo(const PrefixCase& path, std::ostream* out) {
    *out << path.given;
}

class NamespacePrefix : public testing::TestWithParam<PrefixCase> {};

TEST_P(NamespacePrefix, GoesWhereThePlainPathNamesTheSameFile) {
    EXPECT_EQ(WithoutNamespacePrefix(GetParam().given), GetParam().result);
}

INSTANTIATE_TEST_SUITE_P(
    Table, NamespacePrefix,
    testing::Values(
        PrefixCase{R"(\\?\C:\Tools\run.exe)", R"(C:\Tools\run.exe)"},
        PrefixCase{R"(\\?\z:\tmp\MARK~VKR.EXE)", R"(z:\tmp\MARK~VKR.EXE)"},
        PrefixCase{R"(\\?\UNC\server\share\Tools\run.exe)", R"(\\server\share\Tools\run.exe)"},
        PrefixCase{R"(\\?\unc\server\share\run.exe)", R"(\\server\share\run.exe)"},
        // Bytes of the ANSI code page are names like any other.
        PrefixCase{"\\\\?\\C:\\Financi\xEBle\\caf\xE9.exe", "C:\\Financi\xEBle\\caf\xE9.exe"},
        // Without the prefix, nothing changes.
        PrefixCase{R"(C:\Tools\run.exe)", R"(C:\Tools\run.exe)"},
        PrefixCase{R"(\\server\share\run.exe)", R"(\\server\share\run.exe)"},
        PrefixCase{"Naam kon niet worden bepaald", "Naam kon niet worden bepaald"},
        // Only the prefix keeps these names; without it Windows would read another path.
        PrefixCase{R"(\\?\C:\Tools.\run.exe)", R"(\\?\C:\Tools.\run.exe)"},
        PrefixCase{R"(\\?\C:\Tools \run.exe)", R"(\\?\C:\Tools \run.exe)"},
        PrefixCase{R"(\\?\C:\Tools\..\run.exe)", R"(\\?\C:\Tools\..\run.exe)"},
        PrefixCase{R"(\\?\C:\Tools\.\run.exe)", R"(\\?\C:\Tools\.\run.exe)"},
        PrefixCase{R"(\\?\C:\Tools\\run.exe)", R"(\\?\C:\Tools\\run.exe)"},
        PrefixCase{R"(\\?\C:\Tools/run.exe)", R"(\\?\C:\Tools/run.exe)"},
        PrefixCase{R"(\\?\C:\run.exe.)", R"(\\?\C:\run.exe.)"},
        PrefixCase{R"(\\?\UNC\server.\share\run.exe)", R"(\\?\UNC\server.\share\run.exe)"},
        // Without the prefix a device's name, with any extension, names the device, not a file.
        PrefixCase{R"(\\?\C:\Tools\con.exe)", R"(\\?\C:\Tools\con.exe)"},
        PrefixCase{R"(\\?\C:\Tools\NUL.exe)", R"(\\?\C:\Tools\NUL.exe)"},
        PrefixCase{R"(\\?\C:\Tools\Prn.txt.exe)", R"(\\?\C:\Tools\Prn.txt.exe)"},
        PrefixCase{R"(\\?\C:\Tools\aux)", R"(\\?\C:\Tools\aux)"},
        PrefixCase{R"(\\?\C:\Tools\com1.exe)", R"(\\?\C:\Tools\com1.exe)"},
        PrefixCase{R"(\\?\C:\Tools\LPT9.exe)", R"(\\?\C:\Tools\LPT9.exe)"},
        PrefixCase{R"(\\?\C:\Tools\con .exe)", R"(\\?\C:\Tools\con .exe)"},
        PrefixCase{R"(\\?\C:\con\run.exe)", R"(\\?\C:\con\run.exe)"},
        PrefixCase{R"(\\?\UNC\server\share\nul.exe)", R"(\\?\UNC\server\share\nul.exe)"},
        // Names that only start or end like a device's are files.
        PrefixCase{R"(\\?\C:\Tools\console.exe)", R"(C:\Tools\console.exe)"},
        PrefixCase{R"(\\?\C:\Tools\xcon.exe)", R"(C:\Tools\xcon.exe)"},
        PrefixCase{R"(\\?\C:\Tools\com10.exe)", R"(C:\Tools\com10.exe)"},
        PrefixCase{R"(\\?\C:\Tools\com0.exe)", R"(C:\Tools\com0.exe)"},
        PrefixCase{R"(\\?\C:\Tools\lpt.exe)", R"(C:\Tools\lpt.exe)"},
        PrefixCase{R"(\\?\C:\Tools\run.con)", R"(C:\Tools\run.con)"},
        // Neither a drive nor a network path: a volume, a device, a bare drive, a cut prefix.
        PrefixCase{R"(\\?\Volume{0b1c}\Tools\run.exe)", R"(\\?\Volume{0b1c}\Tools\run.exe)"},
        PrefixCase{R"(\\?\GLOBALROOT\Device\run.exe)", R"(\\?\GLOBALROOT\Device\run.exe)"},
        PrefixCase{R"(\\?\C:)", R"(\\?\C:)"}, PrefixCase{R"(\\?\C:\)", R"(\\?\C:\)"},
        PrefixCase{R"(\\?\1:\run.exe)", R"(\\?\1:\run.exe)"},
        PrefixCase{R"(\\?\UNC)", R"(\\?\UNC)"}, PrefixCase{R"(\\?\)", R"(\\?\)"},
        PrefixCase{R"(\\.\C:\run.exe)", R"(\\.\C:\run.exe)"}));

}  // namespace
}  // namespace marklaunch
