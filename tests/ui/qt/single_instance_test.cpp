// Starts real copies of quendra (offscreen) and checks the single-instance
// rule between them.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QLockFile>
#include <QTest>

#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

// Limit for process start and exit and also for each qWaitFor on the lock file.
constexpr int kStartTimeoutMs = 20000;

class SingleInstanceTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(runtimeDir.isValid());
        // The runtime directory must belong to the user alone.
        QFile::setPermissions(runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // quitAfterMs of -1 removes QUENDRA_QUIT_AFTER_MS even when the test's own environment carries
    // it, so only the single-instance rule or a kill can end the child.
    void start(QProcess& process, int quitAfterMs = -1, const QStringList& arguments = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Each copy gets the fixture's runtime directory, where lockPath looks, so the copies of
        // one test share a lock and different tests never meet each other's.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
        env.remove(QStringLiteral("QUENDRA_QUIT_AFTER_MS"));
        if (quitAfterMs >= 0) {
            env.insert(QStringLiteral("QUENDRA_QUIT_AFTER_MS"), QString::number(quitAfterMs));
        }
        process.setProcessEnvironment(env);
        // QUENDRA_EXE is a macro given at build time that names the program to start.
        process.start(QStringLiteral(QUENDRA_EXE), arguments);
        ASSERT_TRUE(process.waitForStarted(kStartTimeoutMs));
    }

    QString lockPath() const { return QDir(runtimeDir.path()).filePath(QStringLiteral("quendra.lock")); }

    // The process id written in the lock file, 0 when there is none.
    qint64 lockOwner() const {
        QFile lock(lockPath());
        if (!lock.open(QIODevice::ReadOnly)) {
            return 0;
        }
        // The first line holds the process id; text that does not parse gives 0, the same as a
        // missing file.
        return lock.readLine().trimmed().toLongLong();
    }

    bool waitForLockOwner(qint64 pid) const {
        // A copy that has only started may not have written its lock yet, so the file is polled
        // until it names pid.
        return QTest::qWaitFor([&] { return lockOwner() == pid; }, kStartTimeoutMs);
    }

    // Kills only a process still running; after a normal end it does nothing.
    static void stop(QProcess& process) {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kStartTimeoutMs);
        }
    }

    QTemporaryDir runtimeDir;
};

TEST_F(SingleInstanceTest, ASecondCopyEndsAtOnceAndLeavesTheFirstAlone) {
    QProcess first;
    // The 8000 ms timer keeps the first copy up while the second starts and ends, then lets it
    // exit on its own with code 0.
    start(first, 8000);
    ASSERT_TRUE(waitForLockOwner(first.processId()));

    QProcess second;
    start(second);  // without a quit timer: only the rule can end it
    const bool secondEnded = second.waitForFinished(kStartTimeoutMs);
    EXPECT_TRUE(secondEnded);
    if (secondEnded) {
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second.exitCode(), 0);
    }
    EXPECT_EQ(first.state(), QProcess::Running) << "the first copy must be unaffected";
    // The lock still names the first copy: the second neither took it over nor removed it.
    EXPECT_EQ(lockOwner(), first.processId());

    EXPECT_TRUE(first.waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    // Reached only if the second copy outlived its wait.
    stop(second);
}

// A file handed to a second copy (a file manager's "Open with") reaches no
// window: the copy ends, says so, and its status tells it.
TEST_F(SingleInstanceTest, AFileGivenToASecondCopyIsNamedAsNotOpened) {
    QProcess first;
    start(first, 8000);
    ASSERT_TRUE(waitForLockOwner(first.processId()));

    QProcess second;
    start(second, -1, {QStringLiteral("/data/codelist.inf")});
    ASSERT_TRUE(second.waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    // Code 3 and the one-line message set a refused file apart from a plain second start, which
    // ends with 0.
    EXPECT_EQ(second.exitCode(), 3);
    EXPECT_EQ(second.readAllStandardError().toStdString(),
              "quendra: /data/codelist.inf not opened: Quendra is already running (one copy at a time)\n");
    EXPECT_EQ(first.state(), QProcess::Running);
    stop(first);
}

TEST_F(SingleInstanceTest, ALockLeftByACrashedCopyDoesNotBlockTheNextStart) {
    QProcess crashed;
    start(crashed, 60000);
    ASSERT_TRUE(waitForLockOwner(crashed.processId()));
    ::kill(static_cast<pid_t>(crashed.processId()), SIGKILL);
    ASSERT_TRUE(crashed.waitForFinished(kStartTimeoutMs));
    ASSERT_TRUE(QFile::exists(lockPath())) << "a killed copy leaves its lock file behind";

    QProcess next;
    QElapsedTimer clock;
    clock.start();
    // With a 1500 ms quit timer, an elapsed time of at least that shows the copy ran its window
    // rather than ending at once.
    start(next, 1500);
    EXPECT_TRUE(waitForLockOwner(next.processId()));
    EXPECT_TRUE(next.waitForFinished(kStartTimeoutMs));
    EXPECT_GE(clock.elapsed(), 1500) << "the next copy must run, not end at once";
    EXPECT_EQ(next.exitCode(), 0);
    stop(next);
}

TEST_F(SingleInstanceTest, ALockFileThatNobodyHoldsDoesNotBlockWhateverItNamesAsOwner) {
    // A live process id (this test's) and another host: only the missing
    // system lock shows that no copy runs.
    QFile lock(lockPath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Written with plain QFile, so the file looks owned by a live process but no system lock is
    // held on it while the next copy starts.
    lock.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nquendra\nelsewhere\n");
    lock.close();

    QProcess next;
    start(next, 1000);
    EXPECT_TRUE(waitForLockOwner(next.processId()));
    EXPECT_TRUE(next.waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(next.exitCode(), 0);
    stop(next);
}

// Another account creates /tmp/quendra-<uid> open to all and holds a lock
// in it: the user's own start must not end there, silently, every time.
TEST(SingleInstanceLockFolder, AFolderSquattedByAnotherUserCannotStopTheWindow) {
    // The uid the program is started under; the test itself stays root.
    constexpr uid_t kUser = 65534;
    if (::geteuid() != 0) GTEST_SKIP() << "acting as two users needs root";
    namespace fs = std::filesystem;
    auto scratch = quendra::testing::TempDir::reachableByEveryone();
    const fs::path tmp = scratch.path() / "tmp", home = scratch.path() / "home", bin = scratch.path() / "bin";
    fs::create_directory(tmp);
    fs::permissions(tmp, fs::perms::all | fs::perms::sticky_bit);
    fs::create_directory(home);
    ASSERT_EQ(::chown(home.c_str(), kUser, kUser), 0);
    fs::create_directory(bin);
    // The program is copied into the scratch tree, which was made reachable by everyone, and
    // started from there.
    fs::copy_file(QUENDRA_EXE, bin / "quendra");
    const fs::path squatted = tmp / ("quendra-" + std::to_string(kUser));
    fs::create_directory(squatted);
    // Root's folder at the user's per-user name, mode 0777, with root holding a lock inside it.
    fs::permissions(squatted, fs::perms::all);
    QLockFile squattersLock(QString::fromStdString((squatted / "quendra.lock").string()));
    // A timeout of 0 takes the lock at once or fails.
    ASSERT_TRUE(squattersLock.tryLock(0));

    QProcess window;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // TMPDIR and HOME point into the scratch tree and the XDG variables are removed below, so the
    // program can only pick between tmp/quendra-<uid> and home/.cache/quendra.
    env.insert(QStringLiteral("TMPDIR"), QString::fromStdString(tmp.string()));
    env.insert(QStringLiteral("HOME"), QString::fromStdString(home.string()));
    env.insert(QStringLiteral("QUENDRA_QUIT_AFTER_MS"), QStringLiteral("1500"));
    for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_DATA_HOME"}) {
        env.remove(QString::fromLatin1(name));
    }
    window.setProcessEnvironment(env);
    // Runs in the child between fork and exec, so the program itself runs as kUser; exit code 126
    // marks a switch that failed.
    window.setChildProcessModifier([] {
        if (!quendra::testing::becomeUser(kUser)) ::_exit(126);
    });
    QElapsedTimer clock;
    clock.start();
    window.start(QString::fromStdString((bin / "quendra").string()), {});
    ASSERT_TRUE(window.waitForStarted(kStartTimeoutMs));
    // Where the lock must appear once the squatted folder is refused.
    const QString ownLock = QString::fromStdString((home / ".cache" / "quendra" / "quendra.lock").string());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(ownLock); }, kStartTimeoutMs))
        << "the lock goes to a folder of the user's own";
    ASSERT_TRUE(window.waitForFinished(kStartTimeoutMs));
    // An early end here would mean the squatter's lock stopped the window.
    EXPECT_GE(clock.elapsed(), 1500) << "the window must run, not end at once";
    EXPECT_EQ(window.exitCode(), 0);
}

// The arguments are judged before a display is needed: help, version and
// bad usage answer without one, in one line of our own, with the status the
// manual gives. Qt's own options (-platform offscreen) are Qt's, and a
// start without XDG_RUNTIME_DIR (under su or ssh) leaves Qt nothing to warn
// about.
TEST(ProgramArguments, JudgedBeforeTheDisplayAndAnsweredInOneLine) {
    struct Case {
        QStringList arguments;
        int exitCode;
        QByteArray out;  // the start of standard output
        QByteArray err;  // standard error, whole
    };
    // Help and version answer 0 and bad usage 2; "-platform offscreen" and "--platform offscreen"
    // are passed to Qt and start normally, while "--platform=offscreen" is refused as an unknown
    // option of the program.
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: quendra [FILE]\n", ""},
        {{QStringLiteral("-h")}, 0, "Usage: quendra [FILE]\n", ""},
        {{QStringLiteral("--version")}, 0, "quendra ", ""},
        {{QStringLiteral("--bogus")}, 2, "", "quendra: unknown option --bogus (see quendra --help)\n"},
        {{QStringLiteral("a.inf"), QStringLiteral("b.inf")},
         2,
         "",
         "quendra: more than one file given (see quendra --help)\n"},
        {{QStringLiteral("--platform=offscreen")},
         2,
         "",
         "quendra: unknown option --platform=offscreen (see quendra --help)\n"},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("codelist.inf")}, 0, "", ""},
        {{QStringLiteral("--platform"), QStringLiteral("offscreen")}, 0, "", ""},
    };
    for (const Case& c : cases) {
        const std::string name = c.arguments.join(QLatin1Char(' ')).toStdString();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // No display and no runtime folder: the answers must need neither.
        for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"}) {
            env.remove(QString::fromLatin1(variable));
        }
        // The 200 ms quit timer ends those cases that do open a window, so each process finishes.
        env.insert(QStringLiteral("QUENDRA_QUIT_AFTER_MS"), QStringLiteral("200"));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUENDRA_EXE), c.arguments);
        ASSERT_TRUE(process.waitForFinished(kStartTimeoutMs)) << name;
        EXPECT_EQ(process.exitCode(), c.exitCode) << name;
        const QByteArray out = process.readAllStandardOutput();
        QByteArray err = process.readAllStandardError();
        // The offscreen platform's own note when a window is shown.
        err.replace("This plugin does not support raise()\n", "");
        // Only the start of standard output is compared, since the version text and help continue
        // past it.
        EXPECT_TRUE(out.startsWith(c.out)) << name << ": " << out.toStdString();
        EXPECT_EQ(err.toStdString(), c.err.toStdString()) << name;
    }
}

// A display number that no X server here serves.
QString unusedDisplay() {
    // Starts at a fixed number and steps up past any number that has an X socket or lock file in
    // /tmp.
    int number = 4711;
    while (QFile::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)) ||
           QFile::exists(QStringLiteral("/tmp/.X%1-lock").arg(number))) {
        ++number;
    }
    return QStringLiteral(":%1").arg(number);
}

TEST_F(SingleInstanceTest, WithoutAReachableDisplayItSaysSoInOneLine) {
    struct Case {
        const char* name;
        QString display;  // empty: DISPLAY unset
        QByteArray said;
    };
    // unusedDisplay is called twice; both calls scan the same files, so they give the same number
    // unless a server appears in between.
    const Case cases[] = {
        {"no display set", {}, "no display"},
        {"a display that does not exist", unusedDisplay(), "cannot open display " + unusedDisplay().toLatin1()},
    };
    for (const Case& c : cases) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
            env.remove(QString::fromLatin1(name));
        }
        if (!c.display.isEmpty()) {
            env.insert(QStringLiteral("DISPLAY"), c.display);
        }
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUENDRA_EXE), {});
        ASSERT_TRUE(process.waitForFinished(kStartTimeoutMs)) << c.name;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << c.name;
        // Code 1 for a display that cannot be reached, apart from the 2 used for bad usage.
        EXPECT_EQ(process.exitCode(), 1) << c.name;
        const QByteArray said = process.readAllStandardError();
        EXPECT_TRUE(said.contains(c.said)) << c.name << ": " << said.toStdString();
        // Exactly one newline: the message is a single line, with no further output from Qt.
        EXPECT_EQ(said.count('\n'), 1) << c.name << ": " << said.toStdString();
    }
}

}  // namespace
