/*
 * Checks how Decide turns a StatusEvidence into a Verdict's state and launcher, and how ExitCodeOf
 * and DescribeVerdict present that verdict. Most cases start from the same present, complete
 * marker written at kWritten and change one thing through With. The Processes suite weighs
 * launcher processes of the path by their start times, the ByApplication suite weighs them by the
 * application each one started, and the Locks suite lets the marker's lock holders decide. Across
 * the tables, Unknown is expected where the evidence can neither prove a writer nor rule one out.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "status/status_decision.h"

namespace marklaunch {
namespace {

using Marker = StatusEvidence::Marker;
using Authority = StatusEvidence::Authority;

// WallMicroseconds counts microseconds, so kSecond is 1,000,000 and kSecond / 20 is a 50 ms slack.
constexpr WallMicroseconds kSecond = 1'000'000;
// A fixed wall time in whole seconds, scaled to microseconds; the cases place launchers a second
// before or after it.
constexpr WallMicroseconds kWritten = 1'710'407'107 * kSecond;

// The second field is 1 here, while kApplication puts its launcher's id there; the lock cases pass
// 0 as the start time and still expect Running.
ProcessInfo Launcher(ProcessId id, WallMicroseconds started) {
    return {id, 1, started, "startapp1"};
}

// The shared starting point: ReadMarkerFromEnd yields a complete text with command "sleep 60", and
// the marker was written at kWritten with a 50 ms slack. The authority keeps its default; only
// ByLocks sets Locks.
StatusEvidence PresentMarker() {
    StatusEvidence evidence;
    evidence.marker = Marker::Present;
    evidence.text = ReadMarkerFromEnd("sleep 60\r\n03-14-2024 = 09:05:07\r\n");
    evidence.written = kWritten;
    evidence.slack = kSecond / 20;
    return evidence;
}

// The edge is inclusive: with a 50,000 µs slack, a start at kWritten + 50,000 still passes and
// kWritten + 50,001 fails.
TEST(StartTimeRule, OnlyAProcessStartedBeforeTheMarkerWasWrittenMayHaveWrittenIt) {
    const WallMicroseconds slack = kSecond / 20;
    EXPECT_TRUE(MayHaveWrittenMarker(kWritten - 3 * kSecond, kWritten, slack));
    EXPECT_TRUE(MayHaveWrittenMarker(kWritten + slack, kWritten, slack));
    EXPECT_FALSE(MayHaveWrittenMarker(kWritten + slack + 1, kWritten, slack));
}

// The what text only names the case in output; launcher is the id the verdict should name, or
// nullopt where it names none.
struct DecisionCase {
    const char* what;
    StatusEvidence evidence;
    MarkerState state;
    std::optional<ProcessId> launcher;
};

void PrintTo(const DecisionCase& decision, std::ostream* out) {
    *out << decision.what;
}

class Decisions : public testing::TestWithParam<DecisionCase> {};

TEST_P(Decisions, FollowTheEvidence) {
    const Verdict verdict = Decide(GetParam().evidence);
    EXPECT_EQ(verdict.state, GetParam().state);
    // Only the launcher's id is compared, and a missing launcher maps to nullopt so both sides are
    // optional<ProcessId>.
    EXPECT_EQ(verdict.launcher ? std::optional(verdict.launcher->id) : std::nullopt,
              GetParam().launcher);
}

// The lambdas passed here capture nothing, which is what lets them convert to this plain function
// pointer.
DecisionCase With(const char* what, MarkerState state, std::optional<ProcessId> launcher,
                  void (*change)(StatusEvidence&)) {
    StatusEvidence evidence = PresentMarker();
    change(evidence);
    return {what, evidence, state, launcher};
}

// Takes and returns the evidence by value, so the lambdas write e = ByLocks(e) to keep the change.
StatusEvidence ByLocks(StatusEvidence evidence) {
    evidence.authority = Authority::Locks;
    return evidence;
}

// Windows: the processes of the launcher's path, by their start times.
INSTANTIATE_TEST_SUITE_P(
    Processes, Decisions,
    testing::Values(
        With("a launcher started before the write", MarkerState::Running, 812,
             [](StatusEvidence& e) { e.launchers = {Launcher(812, kWritten - kSecond)}; }),
        // The dead launcher's id now names a later process of that path, or a launcher that
        // found the marker taken waits for its key: neither wrote it.
        With("only a later launcher", MarkerState::Stale, std::nullopt,
             [](StatusEvidence& e) { e.launchers = {Launcher(812, kWritten + kSecond)}; }),
        With("the earlier of two", MarkerState::Running, 700,
             [](StatusEvidence& e) {
                 // List order does not decide: 700, started one microsecond before the write, is
                 // chosen over 812, which started a second after it.
                 e.launchers = {Launcher(812, kWritten + kSecond), Launcher(700, kWritten - 1)};
             }),
        With("no launcher at all", MarkerState::Stale, std::nullopt, [](StatusEvidence&) {}),
        With("no launcher seen, some processes hidden", MarkerState::Unknown, std::nullopt,
             [](StatusEvidence& e) { e.launchersComplete = false; }),
        With("hidden processes but a launcher seen", MarkerState::Running, 812,
             [](StatusEvidence& e) {
                 // Hidden processes stop mattering once a launcher that started before the write
                 // is seen.
                 e.launchersComplete = false;
                 e.launchers = {Launcher(812, kWritten - kSecond)};
             }),
        With("the application outlives its launcher", MarkerState::Running, std::nullopt,
             [](StatusEvidence& e) {
                 // A survivor alone gives Running with no launcher named; its start time of 0 is
                 // not weighed against the write.
                 e.survivor = ProcessInfo{815, 1, 0, "app"};
             }),
        With("no marker, a launcher without one", MarkerState::NotRunning, std::nullopt,
             [](StatusEvidence& e) {
                 e.marker = Marker::Missing;
                 // With the marker missing, a running launcher gives NotRunning rather than
                 // Running.
                 e.launchers = {Launcher(812, kWritten - kSecond)};
             }),
        With("no marker and no launcher file", MarkerState::Unknown, std::nullopt,
             [](StatusEvidence& e) {
                 e.marker = Marker::Missing;
                 // Missing marker plus noLauncherFile gives Unknown, not NotRunning.
                 e.noLauncherFile = true;
             }),
        With("a link in the marker's place", MarkerState::Unknown, std::nullopt,
             [](StatusEvidence& e) {
                 e.marker = Marker::Link;
                 // A link in the marker's place gives Unknown even beside a launcher that started
                 // before the write.
                 e.launchers = {Launcher(812, kWritten - kSecond)};
             }),
        With("a marker that cannot be looked at", MarkerState::Unknown, std::nullopt,
             [](StatusEvidence& e) { e.marker = Marker::Inaccessible; })));

// Linux: the marker's locks. Running only with a proved launcher or the application's claim;
// stale only when nothing could be either; unknown for whatever cannot be checked.
INSTANTIATE_TEST_SUITE_P(
    Locks, Decisions,
    testing::Values(With("no lock", MarkerState::Stale, std::nullopt,
                         [](StatusEvidence& e) { e = ByLocks(e); }),
                    With("a holder that runs the launcher's file", MarkerState::Running, 812,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             // Under Locks a lockHolder that is a launcher gives Running with its
                             // id, whatever its start time.
                             e.lockHolder = Launcher(812, 0);
                         }),
                    With("the launcher beside an unchecked holder", MarkerState::Running, 812,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             e.lockHolder = Launcher(812, 0);
                             // An unchecked holder does not spoil a proved launcher.
                             e.uncheckedHolders = {900};
                         }),
                    With("a holder that cannot be checked", MarkerState::Unknown, std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             e.uncheckedHolders = {900};
                         }),
                    With("a holder whose id is not shown", MarkerState::Unknown, std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             // Id 0 stands for a holder whose id is not shown, and it still counts
                             // as unchecked.
                             e.uncheckedHolders = {0};
                         }),
                    With("a lock seen without /proc", MarkerState::Unknown, std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             // locksUnknown carries a reason text; setting it gives Unknown.
                             e.locksUnknown = "no /proc";
                         }),
                    With("the application's claim, its holder seen", MarkerState::Running,
                         std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             e.survivor = ProcessInfo{815, 1, 0, "app"};
                         }),
                    With("the application's claim, its holder hidden", MarkerState::Unknown,
                         std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             // survivorUnseen, unlike survivor, only says the claim's holder is
                             // hidden, so the verdict cannot be Running.
                             e.survivorUnseen = true;
                         }),
                    With("being written by someone", MarkerState::Unknown, std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             e.beingWritten = true;
                         }),
                    With("processes of the path say nothing here", MarkerState::Stale, std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             e.launchers = {Launcher(812, kWritten - kSecond)};
                             // Under Locks the launcher list and launchersComplete are not
                             // weighed: Stale despite a launcher started before the write.
                             e.launchersComplete = false;
                         }),
                    With("an unreadable marker without locks", MarkerState::Stale, std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             // An unreadable marker with no locks is Stale, while an inaccessible
                             // marker in the Processes suite is Unknown.
                             e.marker = Marker::Unreadable;
                         }),
                    With("a link, whatever holds it", MarkerState::Unknown, std::nullopt,
                         [](StatusEvidence& e) {
                             e = ByLocks(e);
                             e.marker = Marker::Link;
                             // A link stays Unknown even with a launcher holding its lock.
                             e.lockHolder = Launcher(812, 0);
                         })));

// undecidedBy names the unchecked holder so a wait has a process to wait for, and the Unknown line
// joins the reason and the marker path with ", ".
TEST(UndecidedAnswers, NameTheHolderThatAWaitWaitsFor) {
    StatusEvidence evidence = ByLocks(PresentMarker());
    evidence.uncheckedHolders = {900};
    Verdict verdict = Decide(evidence);
    EXPECT_EQ(verdict.undecidedBy, std::optional<ProcessId>(900));
    EXPECT_EQ(DescribeVerdict(verdict, evidence, std::nullopt, "/srv/a.startingapp"),
              "unknown: process 900 holds a lock on the marker and cannot be checked by this "
              "user, /srv/a.startingapp");
    evidence.uncheckedHolders.clear();
    evidence.locksUnknown = "no /proc";
    // locksUnknown with no holder leaves undecidedBy empty.
    EXPECT_EQ(Decide(evidence).undecidedBy, std::nullopt) << "nothing to wait on";
}

TEST(ExitCodes, AreThoseOfStatusActions) {
    EXPECT_EQ(ExitCodeOf(MarkerState::Running), 0);
    EXPECT_EQ(ExitCodeOf(MarkerState::Stale), 1);
    EXPECT_EQ(ExitCodeOf(MarkerState::NotRunning), 3);
    EXPECT_EQ(ExitCodeOf(MarkerState::Unknown), 4);
}

// DescribeVerdict takes the application apart from the evidence, and prints the command with its
// line breaks escaped, so "sleep\r\n60" shows as sleep\r\n60 with literal backslashes.
TEST(StatusLines, SayTheStateAndWhatTheMarkerHolds) {
    StatusEvidence evidence = ByLocks(PresentMarker());
    evidence.text = ReadMarkerFromEnd("sleep\r\n60\r\n03-14-2024 = 09:05:07\r\n");
    evidence.lockHolder = Launcher(812, 0);
    const ProcessInfo application{815, 812, 0, "sleep"};
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, application, "/srv/a.startingapp"),
              "running: launcher 812 (startapp1), application 815 (sleep), started 03-14-2024 = "
              "09:05:07, command sleep\\r\\n60");

    evidence.lockHolder.reset();
    // With no holder, the application's claim alone gives Running and the line says the launcher
    // is gone.
    evidence.survivor = application;
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, std::nullopt, "/srv/a.startingapp"),
              "running: launcher gone, application 815 (sleep), started 03-14-2024 = 09:05:07, "
              "command sleep\\r\\n60");

    evidence.survivor.reset();
    // Switched to Processes with only a later launcher, the Stale line explains why launcher 900
    // is not the writer.
    evidence.authority = Authority::Processes;
    evidence.launchers = {Launcher(900, kWritten + kSecond)};
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, std::nullopt, "/srv/a.startingapp"),
              "stale: started 03-14-2024 = 09:05:07, command sleep\\r\\n60; the launcher that "
              "wrote /srv/a.startingapp no longer runs; launcher 900 of that path started after "
              "the marker was written");

    // A missing marker gives NotRunning and names the launcher that runs without one.
    evidence.marker = Marker::Missing;
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, std::nullopt, "/srv/a.startingapp"),
              "not running: no marker /srv/a.startingapp; launcher 900 of that path runs without "
              "one");
    // noLauncherFile turns that into Unknown with the reason "no such launcher".
    evidence.noLauncherFile = true;
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, std::nullopt, "/srv/a.startingapp"),
              "unknown: no such launcher, /srv/a.startingapp");

    evidence.noLauncherFile = false;
    evidence.launchers.clear();
    evidence.marker = Marker::Present;
    // No launcher seen while processes are hidden gives Unknown with the hidden-processes reason.
    evidence.launchersComplete = false;
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, std::nullopt, "/srv/a.startingapp"),
              "unknown: the processes of other users are hidden from this user, "
              "/srv/a.startingapp");
}

// Windows: the launcher that keeps the marker is told by the application it started, never by
// clocks; without one, the application of a launcher that is gone keeps the marker running.
StatusEvidence ByApplication() {
    StatusEvidence evidence = PresentMarker();
    evidence.writerByApplication = true;
    return evidence;
}

DecisionCase WithApplications(const char* what, MarkerState state,
                              std::optional<ProcessId> launcher, void (*change)(StatusEvidence&)) {
    StatusEvidence evidence = ByApplication();
    change(evidence);
    return {what, evidence, state, launcher};
}

// Application 815 of launcher 812, started a second after the write.
const ProcessInfo kApplication{815, 812, kWritten + kSecond, "app.exe"};

INSTANTIATE_TEST_SUITE_P(
    ByApplication, Decisions,
    testing::Values(
        WithApplications("a launcher with its application", MarkerState::Running, 812,
                         [](StatusEvidence& e) {
                             // Here 812 started after the write and is still Running, because it
                             // has an application; start times are not weighed in this mode.
                             e.launchers = {Launcher(812, kWritten + kSecond)};
                             e.applications = {kApplication};
                         }),
        // At its key wait after a failed create, though it started before the marker was
        // written.
        WithApplications("a launcher without an application", MarkerState::Stale, std::nullopt,
                         [](StatusEvidence& e) {
                             e.launchers = {Launcher(812, kWritten - kSecond)};
                             // applications runs parallel to launchers, entry by entry; nullopt
                             // marks a launcher that started no application.
                             e.applications = {std::nullopt};
                         }),
        WithApplications("the one of two with an application", MarkerState::Running, 700,
                         [](StatusEvidence& e) {
                             e.launchers = {Launcher(812, kWritten - kSecond),
                                            Launcher(700, kWritten + kSecond)};
                             // The second launcher is chosen because only its entry holds an
                             // application.
                             e.applications = {std::nullopt, kApplication};
                         }),
        WithApplications("the launcher gone, its application running", MarkerState::Running,
                         std::nullopt, [](StatusEvidence& e) { e.survivor = kApplication; }),
        WithApplications("no launcher, no application", MarkerState::Stale, std::nullopt,
                         [](StatusEvidence&) {}),
        WithApplications("no launcher seen, some processes hidden", MarkerState::Unknown,
                         std::nullopt, [](StatusEvidence& e) { e.launchersComplete = false; }),
        // A FAT volume's time cannot tell an older process of that program from the application.
        WithApplications("a possible application in doubt", MarkerState::Unknown, std::nullopt,
                         [](StatusEvidence& e) {
                             // survivorInDoubt carries a reason text and gives Unknown instead of
                             // a Running survivor.
                             e.survivorInDoubt = "its volume (FAT32) keeps local file times";
                         })),
    [](const testing::TestParamInfo<DecisionCase>& info) {
        // Only this suite names its tests by what; gtest parameter names allow only letters,
        // digits and '_', so every other character becomes '_'. The cast to unsigned char avoids
        // passing a negative char to isalnum.
        std::string name;
        for (const char c : std::string(info.param.what)) {
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(StatusLines, SayThatTheLauncherIsGoneAndNameTheApplication) {
    StatusEvidence evidence = ByApplication();
    evidence.survivor = kApplication;
    const Verdict verdict = Decide(evidence);
    // ASSERT stops the test before dereferencing an empty survivor.
    ASSERT_TRUE(verdict.survivor);
    EXPECT_EQ(verdict.survivor->id, 815u);
    EXPECT_EQ(DescribeVerdict(verdict, evidence, std::nullopt, "C:\\a.exe.startingapp"),
              "running: launcher gone, application 815 (app.exe), started 03-14-2024 = 09:05:07, "
              "command sleep 60");

    evidence.survivor.reset();
    evidence.launchers = {Launcher(900, kWritten - kSecond)};
    // A launcher started before the write but without an application is Stale, and the line says
    // so.
    evidence.applications = {std::nullopt};
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, std::nullopt, "C:\\a.exe.startingapp"),
              "stale: started 03-14-2024 = 09:05:07, command sleep 60; the launcher that wrote "
              "C:\\a.exe.startingapp no longer runs; launcher 900 of that path runs without "
              "having started an application");

    evidence.launchers.clear();
    evidence.applications.clear();
    // The survivorInDoubt text becomes the Unknown reason.
    evidence.survivorInDoubt = "the marker's volume keeps local file times";
    EXPECT_EQ(DescribeVerdict(Decide(evidence), evidence, std::nullopt, "C:\\a.exe.startingapp"),
              "unknown: the marker's volume keeps local file times, C:\\a.exe.startingapp");
}

}  // namespace
}  // namespace marklaunch
