// The marker and the program, seen from outside: what the running program finds in the marker and
// in its argument vector, which file is the marker, what is left afterwards.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "emulation.h"
#include "launcher_fixture.h"

namespace marklaunch::native_tests {
namespace {

std::vector<std::string> SplitAtNul(const std::string& bytes) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = bytes.find('\0', start);
        parts.push_back(bytes.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::vector<std::string> Markers(const std::string& folder) {
    std::vector<std::string> markers = ListTree(folder);
    std::erase_if(markers, [](const std::string& name) { return !name.ends_with(".startingapp"); });
    return markers;
}

// A marker read as its readers are told to: the last line ended by CR LF is the start's date and
// time, everything before its CR LF is the command, line breaks and all.
struct MarkerReading {
    std::string command;
    std::string start;
};

MarkerReading ReadAsDocumented(const std::string& marker) {
    if (!marker.ends_with("\r\n")) {
        return {};
    }
    const std::string lines = marker.substr(0, marker.size() - 2);
    const std::size_t lastBreak = lines.rfind("\r\n");
    if (lastBreak == std::string::npos) {
        return {};
    }
    return {lines.substr(0, lastBreak), lines.substr(lastBreak + 2)};
}

// The marker holds the command as one would type it on Windows, then the start's local date and
// time, each line ended by CR LF.
void ExpectMarkerContent(const std::string& seen, const std::vector<std::string>& command,
                         std::time_t before, std::time_t after) {
    const std::string tail = WindowsCommandLine(command);
    ASSERT_EQ(seen.size(), tail.size() + 25) << seen;
    EXPECT_EQ(seen.substr(0, tail.size() + 2), tail + "\r\n");
    const std::vector<std::string> possible = PossibleStartTexts(before, after);
    EXPECT_NE(std::find(possible.begin(), possible.end(), seen.substr(tail.size() + 2, 21)),
              possible.end())
        << seen.substr(tail.size() + 2, 21) << " is not between " << possible.front() << " and "
        << possible.back();
    EXPECT_EQ(seen.substr(seen.size() - 2), "\r\n");

    const MarkerReading read = ReadAsDocumented(seen);
    EXPECT_EQ(read.command, tail);
    EXPECT_EQ(read.start, seen.substr(tail.size() + 2, 21));
}

// A time zone for the length of a test, for this process and the programs it starts.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        old_ = old ? old : "";
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        had_ ? ::setenv("TZ", old_.c_str(), 1) : ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// "name=value" lines.
std::map<std::string, std::string> Fields(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = text.substr(start, end - start);
        const std::size_t equals = line.find('=');
        fields[line.substr(0, equals)] = equals == std::string::npos ? "" : line.substr(equals + 1);
    }
    return fields;
}

class MarkerFile : public LauncherTest {};

TEST_F(MarkerFile, HoldsTheCommandAndTheLocalStartWhileTheProgramRuns) {
    // Half an hour off any whole-hour zone: a launcher reading the clock as UTC shows here.
    ScopedTimeZone zone("XST-5:30");
    const std::string seen = folder_ / "seen";
    const std::vector<std::string> command = Probe({"copy", Marker(), seen, "print", "ran"});

    const std::time_t before = std::time(nullptr);
    Process launcher = Launch(command);
    ExpectCleanEnd(launcher);
    const std::time_t after = std::time(nullptr);

    ExpectMarkerContent(ReadFileBytes(seen), command, before, after);
    EXPECT_FALSE(Exists(Marker()));
    EXPECT_EQ(terminal_->Row(0), Marker());
    EXPECT_EQ(terminal_->Row(1), "ran") << "the program's output starts on the next row";
    EXPECT_EQ(terminal_->FindRow("Fout"), -1);
    EXPECT_EQ(terminal_->bells(), 1);
}

TEST_F(MarkerFile, OneLeftBehindIsRewrittenInPlaceAndRemoved) {
    WriteFileBytes(Marker(), std::string(400, 'o') + "\r\n01-01-2020 = 00:00:00\r\n", 0640);
    const uid_t owner = ::geteuid() == 0 ? 65534 : ::geteuid();
    ASSERT_EQ(::chown(Marker().c_str(), owner, static_cast<gid_t>(-1)), 0);
    const std::string seen = folder_ / "seen";
    const std::string info = folder_ / "info";
    const std::vector<std::string> command =
        Probe({"copy", Marker(), seen, "stat", Marker(), info});

    const std::time_t before = std::time(nullptr);
    Process launcher = Launch(command);
    ExpectCleanEnd(launcher);

    ExpectMarkerContent(ReadFileBytes(seen), command, before, std::time(nullptr));
    EXPECT_EQ(ReadFileBytes(info), std::to_string(0640) + " " + std::to_string(owner))
        << "the marker keeps its mode and owner";
    EXPECT_FALSE(Exists(Marker()));
}

struct ArgumentsCase {
    const char* name;
    std::vector<std::string> arguments;
};

void PrintTo(const ArgumentsCase& c, std::ostream* out) {
    *out << c.name;
}

class ArgumentVector : public LauncherTest, public testing::WithParamInterface<ArgumentsCase> {};

TEST_P(ArgumentVector, ArrivesWholeAndTheMarkerShowsItAsTypedOnWindows) {
    const std::string seen = folder_ / "seen";
    const std::string received = folder_ / "received";
    std::vector<std::string> command = Probe({"copy", Marker(), seen, "argv", received});
    command.insert(command.end(), GetParam().arguments.begin(), GetParam().arguments.end());

    const std::time_t before = std::time(nullptr);
    Process launcher = Launch(command);
    ExpectCleanEnd(launcher);

    EXPECT_EQ(SplitAtNul(ReadFileBytes(received)), command);
    ExpectMarkerContent(ReadFileBytes(seen), command, before, std::time(nullptr));
    // No shell came between: nothing was redirected, expanded or run.
    EXPECT_EQ(ListTree(folder_.path()),
              (std::vector<std::string>{"marklaunch", "received", "seen"}));
}

INSTANTIATE_TEST_SUITE_P(
    , ArgumentVector,
    testing::Values(
        ArgumentsCase{"Blanks", {"two words", "  leading", "trailing  ", " "}},
        ArgumentsCase{"Tabs", {"\t", "tab\tinside", "a \t b"}},
        ArgumentsCase{"Quotes", {"\"", "say \"hi\"", "\"\"", "a\"b"}},
        ArgumentsCase{"BackslashesBeforeQuotes",
                      {"a\\\"b", "a\\\\\"b c", "\\\"", "C:\\Program Files\\", "end\\\\", "x\\y",
                       "\\\\server\\share"}},
        ArgumentsCase{"EmptyArguments", {"", "middle", "", ""}},
        // A file name may hold line breaks: the marker then has more than two lines.
        ArgumentsCase{
            "LineBreaks",
            {"two\nlines", "\n", "windows\r\nline", "\r\n01-01-2020 = 00:00:00\r\n", "last\r\n"}},
        ArgumentsCase{"BytesOf80hAndAbove", {"\x80\xff", "caf\xc3\xa9 au lait", "\xe9t\xe9"}},
        ArgumentsCase{"ShellCharacters",
                      {"$HOME", "*", "a;b", ">made-by-a-shell", "`touch x`", "'single'", "|", "~"}},
        ArgumentsCase{"LongerThan256Bytes", {std::string(300, 'L'), std::string(5000, 'x') + " y"}},
        ArgumentsCase{"ManyArguments", std::vector<std::string>(500, "arg")}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// How the launcher is found and named: the marker is the name it was started under, beside that
// name, whatever the file behind it.
struct Invocation {
    std::string name;    // argv[0]
    std::string file;    // what is run
    std::string folder;  // the current folder
    std::string path;    // $PATH
    std::string marker;  // the marker expected
};

struct NameCase {
    const char* name;
    std::function<Invocation(const TempFolder&)> prepare;
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class MarkerName : public LauncherTest, public testing::WithParamInterface<NameCase> {};

TEST_P(MarkerName, IsTheNameTheLauncherWasStartedUnder) {
    UseTerminal(24, 400);  // the longest path on one row
    const Invocation how = GetParam().prepare(folder_);
    const std::string seen = folder_ / "seen";
    StartSpec spec = Spec(Probe({"copy", how.marker, seen}));
    spec.arguments[0] = how.name;
    spec.file = how.file;
    spec.folder = how.folder.empty() ? folder_.path() : how.folder;
    if (!how.path.empty()) {
        spec.environment.push_back("PATH=" + how.path);
    }

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);

    EXPECT_EQ(terminal_->Row(0), how.marker);
    EXPECT_GT(ReadFileBytes(seen).size(), 25u) << "no marker at " << how.marker;
    EXPECT_EQ(Markers(folder_.path()), std::vector<std::string>{}) << "all markers are removed";
    EXPECT_EQ(terminal_->FindRow("Fout"), -1);
}

void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
}

// A path of exactly `length` bytes in the folder that ends in `name`, through as many folders of
// up to 200 bytes as it takes; the folders are made.
std::string PathOfLength(const TempFolder& f, std::size_t length, const std::string& name) {
    std::string path = f.path();
    while (path.size() + 1 + name.size() < length) {
        // What the folders still have to take, each with its slash; the last one at least 1 byte.
        const std::size_t room = length - path.size() - 1 - name.size();
        const std::size_t folder = room <= 201 ? room - 1 : room - 201 >= 2 ? 200 : 199;
        path += "/" + std::string(folder, 'p');
        MakeFolder(path);
    }
    path += "/" + name;
    EXPECT_EQ(path.size(), length);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    , MarkerName,
    testing::Values(
        NameCase{"SymbolicLinkBesideIt",
                 [](const TempFolder& f) {
                     Link("marklaunch", f / "startapp1");
                     return Invocation{f / "startapp1", "", "", "", f / "startapp1.startingapp"};
                 }},
        NameCase{"SymbolicLinkInAnotherFolderStartedRelatively",
                 [](const TempFolder& f) {
                     MakeFolder(f / "bin");
                     Link("../marklaunch", f / "bin/startapp2");
                     return Invocation{"./startapp2", f / "bin/startapp2", f / "bin", "",
                                       f / "bin/startapp2.startingapp"};
                 }},
        NameCase{"SymbolicLinkFoundOnThePath",
                 [](const TempFolder& f) {
                     MakeFolder(f / "links");
                     Link(f / "marklaunch", f / "links/startapp3");
                     return Invocation{"startapp3", f / "links/startapp3", "",
                                       "/no-such-folder:" + f / "links" + ":/usr/bin:/bin",
                                       f / "links/startapp3.startingapp"};
                 }},
        // A shell passes over a folder of the name on the path; so does the launcher.
        NameCase{"SymbolicLinkOnThePathAfterAFolderOfItsName",
                 [](const TempFolder& f) {
                     MakeFolder(f / "early");
                     MakeFolder(f / "early/startapp7");
                     MakeFolder(f / "links");
                     Link(f / "marklaunch", f / "links/startapp7");
                     return Invocation{"startapp7", f / "links/startapp7", "",
                                       f / "early" + ":" + f / "links" + ":/usr/bin:/bin",
                                       f / "links/startapp7.startingapp"};
                 }},
        // Longer than a Windows file name may be: the whole path is used.
        NameCase{"SymbolicLinkAtAPathOf300Bytes",
                 [](const TempFolder& f) {
                     const std::string link = PathOfLength(f, 300, "startapp8");
                     Link(f / "marklaunch", link);
                     return Invocation{link, "", "", "", link + ".startingapp"};
                 }},
        NameCase{"HardLink",
                 [](const TempFolder& f) {
                     EXPECT_EQ(::link((f / "marklaunch").c_str(), (f / "hard").c_str()), 0);
                     return Invocation{f / "hard", "", "", "", f / "hard.startingapp"};
                 }},
        NameCase{"CopyUnderAnotherName",
                 [](const TempFolder& f) {
                     CopyFile(f / "marklaunch", f / "startapp4");
                     return Invocation{f / "startapp4", "", "", "", f / "startapp4.startingapp"};
                 }},
        NameCase{"DotSegmentsAndDoubledSlashesAreDropped",
                 [](const TempFolder& f) {
                     Link("marklaunch", f / "startapp5");
                     return Invocation{f.path() + "/.//./startapp5", "", "", "",
                                       f / "startapp5.startingapp"};
                 }},
        NameCase{"ParentSegmentsStay",
                 [](const TempFolder& f) {
                     MakeFolder(f / "sub");
                     return Invocation{f / "sub/../marklaunch", "", "", "",
                                       f / "sub/../marklaunch.startingapp"};
                 }},
        NameCase{"RelativeToTheCurrentFolder",
                 [](const TempFolder& f) {
                     MakeFolder(f / "sub");
                     return Invocation{"../marklaunch", f / "marklaunch", f / "sub", "",
                                       f / "sub/../marklaunch.startingapp"};
                 }},
        // A name that is another file, or no file on the path, cannot aim the marker elsewhere:
        // the launcher's own file names it then.
        NameCase{"ForgedNameOfAnotherFile",
                 [](const TempFolder& f) {
                     CopyFile("/bin/true", f / "decoy");
                     return Invocation{f / "decoy", f / "marklaunch", "", "",
                                       f / "marklaunch.startingapp"};
                 }},
        NameCase{"BareNameNotOnThePath",
                 [](const TempFolder& f) {
                     return Invocation{"startapp6", f / "marklaunch", "", "/usr/bin:/bin",
                                       f / "marklaunch.startingapp"};
                 }}),
    [](const testing::TestParamInfo<NameCase>& info) { return info.param.name; });

// On Linux '*', '?' and '[' are ordinary bytes of a file name: the launcher removes its own marker
// and never a file that a pattern of that name would match.
struct PatternCase {
    const char* name;
    const char* launcher;
    std::vector<std::string> bystanders;
};

void PrintTo(const PatternCase& c, std::ostream* out) {
    *out << c.name;
}

class PatternName : public LauncherTest, public testing::WithParamInterface<PatternCase> {};

TEST_P(PatternName, RemovesOnlyItsOwnMarker) {
    launcher_ = Install(GetParam().launcher);
    for (const std::string& bystander : GetParam().bystanders) {
        WriteFileBytes(folder_ / bystander, "bystander");
    }
    const std::string seen = folder_ / "seen";
    Process good = Launch(Probe({"copy", Marker(), seen}));
    ExpectCleanEnd(good);
    EXPECT_GT(ReadFileBytes(seen).size(), 25u);
    EXPECT_FALSE(Exists(Marker()));
    EXPECT_EQ(terminal_->FindRow("Fout"), -1);

    // With its own marker gone, nothing else may pass for it.
    Process removed = Launch(Probe({"delete", Marker()}));
    ExpectMessageAndKeyWait(removed, kDeleteFailed, 1);
    terminal_->Type("x");
    ExpectCleanEnd(removed);

    for (const std::string& bystander : GetParam().bystanders) {
        EXPECT_EQ(ReadFileBytes(folder_ / bystander), "bystander") << bystander;
    }
}

INSTANTIATE_TEST_SUITE_P(
    , PatternName,
    testing::Values(
        PatternCase{"Star", "a*b", {"axb.startingapp", "ab.startingapp", "a-long-b.startingapp"}},
        PatternCase{"QuestionMark", "a?b", {"axb.startingapp", "a.b.startingapp"}},
        PatternCase{"Brackets", "[ab]c", {"ac.startingapp", "bc.startingapp"}},
        PatternCase{"TrailingStar", "ml*", {"ml.startingapp", "mlx.startingapp"}}),
    [](const testing::TestParamInfo<PatternCase>& info) { return info.param.name; });

// A marker that cannot be created: the message, a key, and the program is not started.
class CreateFailure;

struct CreateCase {
    const char* name;
    std::function<void(CreateFailure&, StartSpec&)> prepare;
    std::function<void(CreateFailure&)> afterwards;
    const char* reason;  // the system's, in the line below the message
};

void PrintTo(const CreateCase& c, std::ostream* out) {
    *out << c.name;
}

class CreateFailure : public LauncherTest, public testing::WithParamInterface<CreateCase> {
public:
    Fd held_;

    // Someone's file that a link in the marker's place points to, in a folder of its own.
    std::string Victim() const { return folder_ / "private/secret"; }
    void PlantVictim() {
        MakeFolder(folder_ / "private");
        WriteOldFile(Victim(), "someone's own\r\nbytes");
        victimBefore_ = FileState(Victim());
    }
    void ExpectVictimUntouched() const { EXPECT_EQ(FileState(Victim()), victimBefore_); }

private:
    std::string victimBefore_;
};

TEST_P(CreateFailure, ShowsTheMessageWaitsForAKeyAndStartsNothing) {
    UseTerminal(24, 200);  // the line of the reason whole on one row
    StartSpec spec = Spec(Probe({"print", "STARTED"}));
    GetParam().prepare(*this, spec);

    Process launcher = Process::Start(spec);
    ExpectMessageAndKeyWait(launcher, kCreateFailed);
    terminal_->Type("x");
    ExpectCreateFailedEnd(launcher);

    EXPECT_EQ(terminal_->FindRow("STARTED"), -1) << "the program was not started";
    // Below the message, in English: which marker, and why; the path is shown nowhere else.
    const int message = terminal_->FindRow(kCreateFailed);
    EXPECT_EQ(terminal_->Row(message + 1), CreateReasonLine(Marker(), GetParam().reason));
    EXPECT_EQ(terminal_->FindRow(Marker()), message + 1);
    EXPECT_EQ(terminal_->Row(message + 2), "") << "standard error is the terminal: said once";
    GetParam().afterwards(*this);
}

INSTANTIATE_TEST_SUITE_P(
    , CreateFailure,
    testing::Values(
        CreateCase{
            "FolderOfTheMarkersName", [](CreateFailure& t, StartSpec&) { MakeFolder(t.Marker()); },
            [](CreateFailure& t) { EXPECT_EQ(FileMode(t.Marker()), 0755u); }, "Is a directory"},
        // Root may write any file; the launcher still treats a file without the owner's write
        // permission as read-only, as Windows treats its read-only attribute.
        CreateCase{"MarkerWithoutWritePermission",
                   [](CreateFailure& t, StartSpec&) { WriteFileBytes(t.Marker(), "kept", 0444); },
                   [](CreateFailure& t) { EXPECT_EQ(ReadFileBytes(t.Marker()), "kept"); },
                   "Permission denied"},
        CreateCase{
            "MarkerLockedByAnotherLauncher",
            [](CreateFailure& t, StartSpec&) {
                WriteFileBytes(t.Marker(), "held");
                t.held_.Reset(::open(t.Marker().c_str(), O_RDONLY | O_CLOEXEC));
                ASSERT_EQ(::flock(t.held_.get(), LOCK_EX | LOCK_NB), 0);
            },
            [](CreateFailure& t) { EXPECT_EQ(ReadFileBytes(t.Marker()), "held") << "not emptied"; },
            "Resource temporarily unavailable"},
        // The marker's folder may be shared: a link put in its place must not make the launcher
        // empty and write another file, which may be someone else's.
        CreateCase{"SymbolicLinkInItsPlace",
                   [](CreateFailure& t, StartSpec&) {
                       t.PlantVictim();
                       ASSERT_EQ(::symlink(t.Victim().c_str(), t.Marker().c_str()), 0);
                   },
                   [](CreateFailure& t) {
                       t.ExpectVictimUntouched();
                       EXPECT_TRUE(IsSymbolicLink(t.Marker())) << "the link stays";
                   },
                   "Permission denied"},
        CreateCase{"HardLinkInItsPlace",
                   [](CreateFailure& t, StartSpec&) {
                       t.PlantVictim();
                       ASSERT_EQ(::link(t.Victim().c_str(), t.Marker().c_str()), 0);
                   },
                   [](CreateFailure& t) {
                       t.ExpectVictimUntouched();
                       EXPECT_EQ(LinkCount(t.Marker()), 2u) << "the link stays";
                   },
                   "Permission denied"},
        CreateCase{
            "PipeWithoutReader",
            [](CreateFailure& t, StartSpec&) { ASSERT_EQ(::mkfifo(t.Marker().c_str(), 0644), 0); },
            [](CreateFailure& t) { EXPECT_TRUE(Exists(t.Marker())); }, "No such device or address"},
        // The kernel lets root create files anywhere, so as root this runs the launcher as an
        // ordinary user.
        CreateCase{
            "FolderWithoutWritePermission",
            [](CreateFailure& t, StartSpec& spec) {
                ASSERT_EQ(::chmod(t.Marker().substr(0, t.Marker().rfind('/')).c_str(), 0555), 0);
                if (::geteuid() == 0) {
                    spec.user = 65534;
                }
            },
            [](CreateFailure& t) { EXPECT_FALSE(Exists(t.Marker())); }, "Permission denied"}),
    [](const testing::TestParamInfo<CreateCase>& info) { return info.param.name; });

// A marker that cannot be removed after the program: the path, the message below it, a key.
struct DeleteCase {
    const char* name;
    std::vector<std::string> steps;  // what the program does to the marker
    bool stays;
    const char* reason;  // the system's, in the line below the message
};

void PrintTo(const DeleteCase& c, std::ostream* out) {
    *out << c.name;
}

class DeleteFailure : public LauncherTest, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteFailure, ShowsTheMessageBelowThePathAndWaitsForAKey) {
    std::vector<std::string> steps;
    for (const std::string& step : GetParam().steps) {
        steps.push_back(step == "MARKER" ? Marker() : step);
    }
    UseTerminal(24, 200);  // the line of the reason whole on one row
    Process launcher = Launch(Probe(steps));
    ExpectMessageAndKeyWait(launcher, kDeleteFailed);
    EXPECT_EQ(terminal_->FindRow(kDeleteFailed), terminal_->FindRow(Marker()) + 1);
    EXPECT_EQ(terminal_->FindRow(Marker()), 0);
    EXPECT_EQ(terminal_->Row(2), DeleteReasonLine(Marker(), GetParam().reason));
    terminal_->Type("x");
    ExpectCleanEnd(launcher);
    EXPECT_EQ(Exists(Marker()), GetParam().stays);
}

INSTANTIATE_TEST_SUITE_P(
    , DeleteFailure,
    testing::Values(
        DeleteCase{"RemovedByTheProgram", {"delete", "MARKER"}, false, "No such file or directory"},
        DeleteCase{
            "MadeReadOnlyByTheProgram", {"chmod", "444", "MARKER"}, true, "Permission denied"}),
    [](const testing::TestParamInfo<DeleteCase>& info) { return info.param.name; });

// What the program leaves in the marker's place is deleted as the marker would be, without a
// message: a symbolic link itself, never what it leads to; a folder is passed over and stays.
struct ReplacementCase {
    const char* name;
    std::vector<std::string> steps;  // what the program does; MARKER stands for the marker
    bool stays;
};

void PrintTo(const ReplacementCase& c, std::ostream* out) {
    *out << c.name;
}

class PutInItsPlace : public LauncherTest, public testing::WithParamInterface<ReplacementCase> {};

TEST_P(PutInItsPlace, IsDeletedWithoutAMessageUnlessAFolder) {
    MakeFolder(folder_ / "folder");
    WriteFileBytes(folder_ / "file", "kept", 0644);
    std::vector<std::string> steps = {"delete", Marker()};
    for (const std::string& step : GetParam().steps) {
        steps.push_back(step == "MARKER" ? Marker() : step);
    }
    Process launcher = Launch(Probe(steps));
    ExpectCleanEnd(launcher);

    EXPECT_EQ(terminal_->FindRow("Fout"), -1) << terminal_->Screen();
    EXPECT_EQ(terminal_->bells(), 1);
    EXPECT_EQ(Exists(Marker()), GetParam().stays);
    if (GetParam().stays) {
        EXPECT_EQ(FileMode(Marker()), 0755u) << "the folder stays as it was";
    }
    EXPECT_EQ(FileMode(folder_ / "folder"), 0755u);
    EXPECT_EQ(ReadFileBytes(folder_ / "file"), "kept");
}

INSTANTIATE_TEST_SUITE_P(
    , PutInItsPlace,
    testing::Values(ReplacementCase{"Folder", {"mkdir", "MARKER"}, true},
                    ReplacementCase{"LinkToAFolder", {"symlink", "folder", "MARKER"}, false},
                    ReplacementCase{"LinkToAFile", {"symlink", "file", "MARKER"}, false},
                    ReplacementCase{"DanglingLink", {"symlink", "nowhere", "MARKER"}, false}),
    [](const testing::TestParamInfo<ReplacementCase>& info) { return info.param.name; });

// Beyond the three streams, the program holds one descriptor: the application's claim on the
// marker, read-only (what it is, StatusTest.TheApplicationInheritsOneReadOnlyDescriptorOfTheMarker
// shows). Checked, then left as the three streams for the comparison of the rest.
void ExpectStreamsAndTheMarkersClaim(std::map<std::string, std::string>& seen) {
    const std::string descriptors = seen.count("descriptors") ? seen.at("descriptors") : "";
    EXPECT_TRUE(descriptors.starts_with("0,1,2,") &&
                descriptors.find_first_not_of("0123456789", 6) == std::string::npos &&
                descriptors.size() > 6)
        << descriptors;
    seen["descriptors"] = descriptors.substr(0, 5);
}

class Program : public LauncherTest {};

TEST_F(Program, RunsInTheLaunchersFolderEnvironmentTerminalAndProcessGroup) {
    MakeFolder(folder_ / "work");
    const std::string state = folder_ / "state";
    StartSpec spec = Spec(Probe({"state", state}));
    spec.folder = folder_ / "work";
    spec.environment.push_back("MARKLAUNCH_PROBE=a value\twith blanks");

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);

    std::map<std::string, std::string> seen = Fields(ReadFileBytes(state));
    ExpectStreamsAndTheMarkersClaim(seen);
    const std::string launcherId = std::to_string(launcher.pid());
    const std::map<std::string, std::string> expected = {
        {"folder", folder_ / "work"},
        {"variable", "a value\twith blanks"},
        {"pid", seen.count("pid") ? seen.at("pid") : "?"},
        {"parent", launcherId},
        {"group", launcherId},
        {"session", launcherId},
        {"sigint", "default"},
        {"sigquit", "default"},
        {"sigpipe", "default"},
        {"blocked", "none"},
        {"descriptors", "0,1,2"},
        {"terminal", terminal_->DeviceName()},
        {"foreground", launcherId}};
    EXPECT_EQ(seen, expected);
}

// SIGINT, SIGQUIT and SIGPIPE come to the program at their default, unless the launcher found
// them ignored: a program started in the background with interrupts ignored keeps them ignored, as
// a shell passes them on. (The launcher itself ignores SIGPIPE: the program gets it back.)
struct DispositionCase {
    const char* name;
    std::vector<int> ignored;  // at the launcher's start
    std::string sigint;
    std::string sigquit;
    std::string sigpipe = "default";
};

void PrintTo(const DispositionCase& c, std::ostream* out) {
    *out << c.name;
}

class ProgramSignals : public LauncherTest, public testing::WithParamInterface<DispositionCase> {};

TEST_P(ProgramSignals, AreTheLaunchersAsFoundAtItsStart) {
    const std::string state = folder_ / "state";
    StartSpec spec = Spec(Probe({"state", state}));
    spec.ignored = GetParam().ignored;

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);

    std::map<std::string, std::string> seen = Fields(ReadFileBytes(state));
    ExpectStreamsAndTheMarkersClaim(seen);
    EXPECT_EQ(seen.count("sigint") ? seen.at("sigint") : "?", GetParam().sigint);
    EXPECT_EQ(seen.count("sigquit") ? seen.at("sigquit") : "?", GetParam().sigquit);
    EXPECT_EQ(seen.count("sigpipe") ? seen.at("sigpipe") : "?", GetParam().sigpipe);
}

INSTANTIATE_TEST_SUITE_P(
    , ProgramSignals,
    testing::Values(DispositionCase{"NoneIgnored", {}, "default", "default"},
                    DispositionCase{"InterruptIgnored", {SIGINT}, "ignored", "default"},
                    DispositionCase{"QuitIgnored", {SIGQUIT}, "default", "ignored"},
                    DispositionCase{"BothIgnored", {SIGINT, SIGQUIT}, "ignored", "ignored"},
                    DispositionCase{"OthersIgnored", {SIGHUP, SIGTERM}, "default", "default"},
                    DispositionCase{"PipeIgnored", {SIGPIPE}, "default", "default", "ignored"}),
    [](const testing::TestParamInfo<DispositionCase>& info) { return info.param.name; });

// A program named without a slash is looked for on PATH, as a shell looks for it.
TEST_F(Program, NamedWithoutASlashIsFoundOnThePath) {
    MakeFolder(folder_ / "bin");
    CopyFile(ProbeBinary(), folder_ / "bin/probe-on-path");
    const std::string received = folder_ / "received";
    StartSpec spec = Spec({"probe-on-path", "argv", received, "x y"});
    spec.environment.push_back("PATH=/no-such-folder:" + folder_ / "bin" + ":/usr/bin:/bin");

    Process launcher = Process::Start(spec);
    ExpectCleanEnd(launcher);
    EXPECT_EQ(SplitAtNul(ReadFileBytes(received)),
              (std::vector<std::string>{"probe-on-path", "argv", received, "x y"}));
    EXPECT_EQ(terminal_->FindRow("marklaunch:"), -1) << terminal_->Screen();
}

// A program that cannot be started: the marker comes and goes as after a program that ended at
// once, and the launcher says why on standard error and ends as a shell does for such a command.
struct UnstartableCase {
    const char* name;
    std::function<std::vector<std::string>(const TempFolder&)> command;
    int exitCode;
    std::string reason;     // the system's text for the errno
    std::string shownName;  // how the program's name appears on the terminal; empty: as given
};

void PrintTo(const UnstartableCase& c, std::ostream* out) {
    *out << c.name;
}

class Unstartable : public LauncherTest, public testing::WithParamInterface<UnstartableCase> {};

TEST_P(Unstartable, SaysWhyOnStandardErrorAndEndsWithTheShellsCode) {
    if (EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << kEmulatorHidesFailedStarts;
    }
    const std::vector<std::string> command = GetParam().command(folder_);
    Process launcher = Launch(command);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit " + std::to_string(GetParam().exitCode));

    const std::string name = GetParam().shownName.empty() ? command[0] : GetParam().shownName;
    EXPECT_EQ(terminal_->Row(0), Marker());
    EXPECT_EQ(terminal_->Row(1), "marklaunch: " + name + ": " + GetParam().reason)
        << terminal_->Screen();
    EXPECT_EQ(terminal_->Cursor().row, 2);
    EXPECT_EQ(terminal_->Cursor().col, 0);
    EXPECT_EQ(terminal_->FindRow("Fout"), -1);
    EXPECT_EQ(terminal_->bells(), 1) << "only the launcher's own beep";
    EXPECT_EQ(terminal_->title(), "");
    EXPECT_FALSE(Exists(Marker()));
}

INSTANTIATE_TEST_SUITE_P(
    , Unstartable,
    testing::Values(
        UnstartableCase{"Missing",
                        [](const TempFolder& f) { return std::vector<std::string>{f / "missing"}; },
                        127, "No such file or directory", ""},
        UnstartableCase{"NotOnThePath",
                        [](const TempFolder&) {
                            return std::vector<std::string>{"no-such-program-anywhere", "-x"};
                        },
                        127, "No such file or directory", ""},
        UnstartableCase{"EmptyName",
                        [](const TempFolder&) {
                            return std::vector<std::string>{"", "x"};
                        },
                        127, "No such file or directory", ""},
        UnstartableCase{"NotExecutable",
                        [](const TempFolder& f) {
                            WriteFileBytes(f / "data", "data", 0644);
                            return std::vector<std::string>{f / "data", "x"};
                        },
                        126, "Permission denied", ""},
        UnstartableCase{"AFolder",
                        [](const TempFolder& f) { return std::vector<std::string>{f.path()}; }, 126,
                        "Permission denied", ""},
        UnstartableCase{"ExecutableButNoProgram",
                        [](const TempFolder& f) {
                            WriteFileBytes(f / "garbage",
                                           "\x7f"
                                           "ELF but not quite",
                                           0755);
                            return std::vector<std::string>{f / "garbage"};
                        },
                        126, "Exec format error", ""},
        UnstartableCase{"UnderAFile",
                        [](const TempFolder& f) {
                            WriteFileBytes(f / "data", "data", 0755);
                            return std::vector<std::string>{f / "data/program"};
                        },
                        126, "Not a directory", ""},
        // The name is the user's, but it must not act on the terminal any more than the marker's
        // path may.
        UnstartableCase{
            "ControlBytesInTheName",
            [](const TempFolder&) { return std::vector<std::string>{"no\x1b]2;T\x07\x1b[2Jsuch"}; },
            127, "No such file or directory", "no\u241b]2;T\u2407\u241b[2Jsuch"}),
    [](const testing::TestParamInfo<UnstartableCase>& info) { return info.param.name; });

TEST_F(Program, ThatCannotBeStartedIsReportedUnchangedIntoAFile) {
    if (EmulatorHidesFailedStarts()) {
        GTEST_SKIP() << kEmulatorHidesFailedStarts;
    }
    const std::string err = folder_ / "err";
    Fd error = OutputFile(err);
    const std::string name = "no\x1b[2Jsuch\x07";
    StartSpec spec = Spec({name, "x"});
    spec.error = error.get();

    Process launcher = Process::Start(spec);
    EXPECT_EQ(DescribeStatus(launcher.Wait()), "exit 127");
    EXPECT_EQ(ReadFileBytes(err), "marklaunch: " + name + ": No such file or directory\n");
    EXPECT_EQ(terminal_->Row(0), Marker());
    EXPECT_EQ(terminal_->Row(1), "") << "nothing of it on the terminal";
    EXPECT_EQ(terminal_->bells(), 1);
    EXPECT_FALSE(Exists(Marker()));
}

class TwoLaunchers : public LauncherTest {
protected:
    StartSpec OnOtherTerminal(const std::vector<std::string>& command) {
        StartSpec spec = Spec(command);
        spec.terminal = &other_;
        return spec;
    }
    Terminal other_{24, 80};
};

TEST_F(TwoLaunchers, TheSecondFindsTheMarkerLockedWhileTheFirstWritesIt) {
    // A marker that is a pipe, and a command longer than the pipe holds: the first launcher stays
    // in its write, with the marker locked, until the test reads.
    ASSERT_EQ(::mkfifo(Marker().c_str(), 0644), 0);
    Fd reader(::open(Marker().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    std::vector<std::string> command = Probe({"exit", "0"});
    for (char fill = 'a'; fill < 'e'; ++fill) {
        command.push_back(std::string(60000, fill));
    }
    const int capacity = ::fcntl(reader.get(), F_GETPIPE_SZ);
    ASSERT_GT(WindowsCommandLine(command).size(), static_cast<std::size_t>(capacity));
    Process first = Launch(command);
    ASSERT_TRUE(WaitUntil([&] {
        int queued = 0;
        return ::ioctl(reader.get(), FIONREAD, &queued) == 0 && queued >= capacity;
    })) << "the first launcher does not fill the pipe";

    Process second = Process::Start(OnOtherTerminal(Probe({"print", "STARTED"})));
    ASSERT_TRUE(other_.WaitForText(kCreateFailed)) << other_.Screen();
    other_.Type("x");
    ExpectCreateFailedEnd(second);
    EXPECT_EQ(other_.FindRow("STARTED"), -1);

    std::string written;
    bool ended = false;
    EXPECT_TRUE(WaitUntil([&] { return ended; },
                          [&] {
                              char chunk[65536];
                              const ssize_t got = ::read(reader.get(), chunk, sizeof chunk);
                              ended = got == 0;
                              written.append(chunk,
                                             static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
                          }));
    ExpectCleanEnd(first);
    const std::string tail = WindowsCommandLine(command);
    EXPECT_EQ(written.size(), tail.size() + 25);
    EXPECT_TRUE(written.starts_with(tail + "\r\n"));
    EXPECT_FALSE(Exists(Marker()));
}

TEST_F(TwoLaunchers, TheFirstToFinishRemovesTheSharedMarker) {
    const std::string firstReady = folder_ / "first-ready";
    const std::string firstGo = folder_ / "first-go";
    const std::string secondReady = folder_ / "second-ready";
    const std::string secondGo = folder_ / "second-go";
    const std::string seen = folder_ / "seen";
    Process first = Launch(Probe({"ready", firstReady, "await", firstGo}));
    ASSERT_TRUE(WaitUntil([&] { return Exists(firstReady); }));
    const std::vector<std::string> command =
        Probe({"copy", Marker(), seen, "ready", secondReady, "await", secondGo});
    const std::time_t before = std::time(nullptr);
    Process second = Process::Start(OnOtherTerminal(command));
    ASSERT_TRUE(WaitUntil([&] { return Exists(secondReady); }));
    ExpectMarkerContent(ReadFileBytes(seen), command, before, std::time(nullptr));

    WriteFileBytes(firstGo, "");
    ExpectCleanEnd(first);
    EXPECT_EQ(terminal_->FindRow("Fout"), -1);
    EXPECT_FALSE(Exists(Marker()));

    WriteFileBytes(secondGo, "");
    ASSERT_TRUE(other_.WaitForText(kDeleteFailed)) << other_.Screen();
    other_.Type("x");
    EXPECT_EQ(DescribeStatus(second.Wait()), "exit 0");
}

}  // namespace
}  // namespace marklaunch::native_tests
