/*
 * Drives the conversion window built by the fixture: its layout and fonts, keyboard and focus, the
 * credit link, browsing and the public dialog and key operations, then whole conversion runs into
 * scratch folders. The chooser answers from a script, and runs are awaited by polling running(),
 * since a run works on its own thread while Convert returns at once. The fixture's RunGate holds a
 * run at a chosen clock reading, so a test can paint, close or press keys mid-run and then release
 * it. A FolderLock taken by the test plays another run that holds the output folder. The region
 * files pale.dat, jap.dat and us.dat are read back and compared byte for byte.
 */
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <thread>
#include <utility>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

#include "texts/run_texts.h"
#include "platform/folder_lock.h"
#include "support/round_robin_source.h"
#include "window_fixture.h"

namespace {

using quendra::conversion::RunStatus;
using quendra::ui::testing::readFile;
using quendra::ui::testing::WindowTest;
using quendra::ui::testing::writeFile;

// Label1's resting caption, which every finished run must put back.
const QString kDescription = QString::fromLatin1(quendra::ui::kDescription);
const std::string kBrowseTitle = "Select the [vell] Database";

// ---- what the window looks like ---------------------------------------------

struct ControlCase {
    const char* name;
    QRect geometry;
    QString text;
    bool takesFocus;
};

// Geometry is x, y, width and height in window pixels; only the edit box and the two buttons take
// focus.
const ControlCase kControls[] = {
    {"btnBrowse1", {304, 31, 20, 23}, "...", true},
    {"txtSource1", {59, 30, 244, 24}, "", true},
    {"Command1", {216, 78, 111, 43}, "Convert >>", true},
    {"Label3", {15, 34, 10, 13}, "to", false},
    {"Label4", {5, 104, 148, 15}, "Created By Wendral", false},
    {"Image1", {8, 4, 50, 53}, "", false},
    {"Label2", {60, 15, 243, 21}, "[vell] Database", false},
    {"Label1", {5, 68, 208, 33}, kDescription, false},
};

TEST_F(WindowTest, EachControlHasItsPlaceTextAndFocusRule) {
    for (const auto& expected : kControls) {
        SCOPED_TRACE(expected.name);
        auto* widget = control<QWidget>(expected.name);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), expected.geometry);
        // QLabel, QLineEdit and QPushButton all expose a text property, so one lookup reads every
        // control; Image1 reads as empty.
        EXPECT_EQ(widget->property("text").toString(), expected.text);
        EXPECT_EQ(widget->focusPolicy() != Qt::NoFocus, expected.takesFocus);
    }
}

TEST_F(WindowTest, IsAFixedToolWindowWithACloseBoxOnly) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Convert [vell] to Tisko! (BETA)"));
    EXPECT_EQ(window->size(), QSize(330, 124));
    EXPECT_EQ(window->minimumSize(), QSize(330, 124));
    EXPECT_EQ(window->maximumSize(), QSize(330, 124));
    const Qt::WindowFlags flags = window->windowFlags();
    // The mask keeps only the window-type bits, so the hint flags checked next do not disturb the
    // comparison.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
}

TEST_F(WindowTest, WindowIconIsTheDiamondIn32And16Pixels) {
    const QList<QSize> sizes = window->windowIcon().availableSizes();
    EXPECT_TRUE(sizes.contains(QSize(32, 32)));
    EXPECT_TRUE(sizes.contains(QSize(16, 16)));
    const QImage small = window->windowIcon().pixmap(QSize(16, 16)).toImage();
    // Samples one pixel of the 16-pixel image and expects pure yellow there.
    EXPECT_EQ(small.pixelColor(8, 3), QColor(255, 255, 0));
}

TEST_F(WindowTest, CreditLabelIsSmallUnderlinedBlueArialWithTheAddressAsToolTip) {
    auto* credit = control<QLabel>("Label4");
    const QFont font = credit->font();
    EXPECT_DOUBLE_EQ(font.pointSizeF(), 6.75);
    EXPECT_TRUE(font.underline());
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_FALSE(font.italic());
    EXPECT_EQ(credit->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_EQ(credit->toolTip(), QStringLiteral("https://wendral.example.org/"));

    const QStringList arialLike = {"Arial", "Liberation Sans", "Arimo", "Nimbus Sans"};
    const QStringList installed = QFontDatabase::families();
    const bool anyInstalled =
        std::any_of(arialLike.begin(), arialLike.end(), [&](const QString& f) { return installed.contains(f); });
    // Checked only when one of these families is installed; otherwise Qt may substitute any
    // family.
    if (anyInstalled) {
        EXPECT_TRUE(arialLike.contains(QFontInfo(font).family())) << QFontInfo(font).family().toStdString();
    }
}

TEST_F(WindowTest, DescriptionWrapsOntoTwoLinesThatFitItsLabel) {
    auto* description = label1();
    EXPECT_TRUE(description->wordWrap());
    const QFontMetrics metrics(description->font());
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, description->width(), 1000), Qt::TextWordWrap | Qt::AlignLeft, kDescription);
    EXPECT_GT(needed.height(), metrics.height());       // more than one line
    EXPECT_LE(needed.height(), description->height());  // and no more than fit
}

TEST_F(WindowTest, OneLineTextsFitTheirControls) {
    for (const char* name : {"Label2", "Label3", "Label4", "Command1", "btnBrowse1"}) {
        SCOPED_TRACE(name);
        auto* widget = control<QWidget>(name);
        const QString text = widget->property("text").toString();
        const QFontMetrics metrics(widget->font());
        EXPECT_LE(metrics.horizontalAdvance(text), widget->width());
        // The ink, drawn from the top, ends inside the control.
        EXPECT_LE(metrics.ascent() + metrics.tightBoundingRect(text).bottom(), widget->height());
    }
}

TEST_F(WindowTest, PictureIsStretchedIntoItsBoxUnderTheToLabel) {
    auto* picture = control<QLabel>("Image1");
    EXPECT_EQ(picture->pixmap().size(), QSize(50, 53));
    const auto children = window->children();
    // Later siblings are drawn over earlier ones, so Label3 coming after Image1 in the child list
    // puts it over the picture.
    EXPECT_GT(children.indexOf(control<QLabel>("Label3")), children.indexOf(picture))
        << "Label3 must lie on the picture";
}

TEST_F(WindowTest, ConvertIsTheDefaultButton) {
    EXPECT_TRUE(control<QPushButton>("Command1")->isDefault());
}

// ---- keyboard -------------------------------------------------------------------

class ShownWindowTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        window->show();
        // The keyboard tests need an active window, since the clicks go to the widget that holds
        // focus.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
};

TEST_F(ShownWindowTest, FocusStartsInThePathBoxAndTabsThroughTheThreeControls) {
    EXPECT_EQ(QApplication::focusWidget(), pathBox());
    const char* order[] = {"btnBrowse1", "Command1", "txtSource1", "btnBrowse1"};
    for (const char* next : order) {
        // Four tabs from the path box end back on btnBrowse1, so the order wraps after the three
        // controls.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), control<QWidget>(next)) << next;
    }
}

TEST_F(ShownWindowTest, EnterInThePathBoxConverts) {
    pathBox()->setFocus();
    QTest::keyClick(pathBox(), Qt::Key_Return);
    // The path box is empty, so the convert button browses.
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].title, kBrowseTitle);
}

TEST_F(ShownWindowTest, EnterOnTheBrowseButtonBrowses) {
    pathBox()->setText(QStringLiteral("/no/such/file"));
    // The box holds a path that does not exist, and the scripted answer replaces it once the
    // button browses.
    chooser->answers = {std::string("/chosen.inf")};
    control<QPushButton>("btnBrowse1")->setFocus();
    QTest::keyClick(control<QPushButton>("btnBrowse1"), Qt::Key_Enter);
    EXPECT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(pathBox()->text(), QStringLiteral("/chosen.inf"));
}

TEST_F(ShownWindowTest, EscapeDoesNothing) {
    pathBox()->setText(QStringLiteral("typed"));
    QTest::keyClick(pathBox(), Qt::Key_Escape);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(chooser->requests.empty());
    EXPECT_EQ(pathBox()->text(), QStringLiteral("typed"));
}

TEST_F(ShownWindowTest, ClosingTheWindowEndsTheProgram) {
    // Closed from a zero timer, so the close happens inside exec(); exec() returning 0 shows that
    // closing the window ended the event loop.
    QTimer::singleShot(0, window.get(), &QWidget::close);
    // Should the event loop outlive the window, it is stopped with another code.
    QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(window->isVisible());
}

// ---- the credit link ------------------------------------------------------------

TEST_F(ShownWindowTest, ClickOnTheCreditOpensTheOtherAddress) {
    QTest::mouseClick(control<QLabel>("Label4"), Qt::LeftButton);
    ASSERT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(openedUrls[0], QUrl(QStringLiteral("https://wendral.example.org/quendra/")));
    // The link opens a different URL from the one the tool tip shows.
    EXPECT_NE(openedUrls[0].toString(), control<QLabel>("Label4")->toolTip());
}

TEST_F(ShownWindowTest, ACreditLinkThatFailsChangesNothing) {
    browserWorks = false;
    window->Label4_Click();
    // openUrl was still called once; its false result leaves Label1 and the window as they were.
    EXPECT_EQ(openedUrls.size(), 1u);
    EXPECT_EQ(label1()->text(), kDescription);
    EXPECT_TRUE(window->isVisible());
}

// ---- the browse action ----------------------------------------------------------

TEST_F(WindowTest, BrowsePutsTheChosenPathIntoThePathBox) {
    // The spaces around the answer are trimmed before it reaches the box.
    chooser->answers = {std::string("  /data/codelist.inf  ")};
    // 1 is the only browse index that exists; other indexes are ignored, as a later test shows.
    window->btnBrowse_Click(1);
    EXPECT_EQ(pathBox()->text(), QStringLiteral("/data/codelist.inf"));
}

TEST_F(WindowTest, BrowseAsksForAnExistingVellDatabase) {
    window->btnBrowse_Click(1);
    ASSERT_EQ(chooser->requests.size(), 1u);
    const auto& request = chooser->requests[0];
    EXPECT_EQ(chooser->owners[0], window.get());
    EXPECT_EQ(request.kind, quendra::ui::DialogKind::Open);
    EXPECT_TRUE(request.behaviour.existingFilesOnly);
    EXPECT_EQ(request.title, kBrowseTitle);
    EXPECT_EQ(request.initialFileName, "codelist.inf");
    // "c:\" exists nowhere here: the dialog starts at home.
    EXPECT_EQ(request.initialDirectory, QDir::homePath().toStdString());
    EXPECT_EQ(request.nameFilters, (std::vector<std::string>{"[vell] Database (*.inf)", "All files (*)"}));
    EXPECT_EQ(request.selectedNameFilter, "[vell] Database (*.inf)");
}

TEST_F(WindowTest, CancelEmptiesThePathBoxEvenWhenItHeldAPath) {
    pathBox()->setText(QStringLiteral("/old/path.inf"));
    // No answer is scripted, so the chooser cancels and the box is cleared.
    window->btnBrowse_Click(1);
    EXPECT_EQ(pathBox()->text(), QString());
}

TEST_F(WindowTest, ALongChosenPathComesBackWholeIntoThePathBox) {
    pathBox()->setText(QStringLiteral("/old/path.inf"));
    // Each path is a slash followed by x characters; each one must come back unchanged, whatever
    // its length.
    for (const std::size_t length : {std::size_t{255}, std::size_t{269}, std::size_t{4095}}) {
        std::string path(length, 'x');
        path.front() = '/';
        chooser->answers = {path};
        window->btnBrowse_Click(1);
        EXPECT_EQ(pathBox()->text().toStdString(), path) << length;
    }
}

TEST_F(WindowTest, BrowseForAMemberThatDoesNotExistDoesNothing) {
    pathBox()->setText(QStringLiteral("/kept.inf"));
    // 0, 2, -1 and the largest int16 are all out of range, so none reaches the chooser or the box.
    for (const std::int16_t index : {std::int16_t{0}, std::int16_t{2}, std::int16_t{-1}, std::int16_t{32767}}) {
        window->btnBrowse_Click(index);
    }
    EXPECT_TRUE(chooser->requests.empty());
    EXPECT_EQ(pathBox()->text(), QStringLiteral("/kept.inf"));
}

// ---- the public dialog operations -------------------------------------------------

TEST_F(WindowTest, SaveDialogAsksBeforeCreatingOrOverwritingAndReturnsTheTrimmedPath) {
    chooser->answers = {std::string(" /out/settings.ini ")};
    // "Settings|*.ini" becomes the single name filter "Settings (*.ini)", and the null owner is
    // passed on unchanged.
    const std::string chosen = window->SaveDialog(nullptr, "Settings|*.ini", "Save as", "/", "settings.ini");
    EXPECT_EQ(chosen, "/out/settings.ini");
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->owners[0], nullptr);
    const auto& request = chooser->requests[0];
    EXPECT_EQ(request.kind, quendra::ui::DialogKind::Save);
    EXPECT_TRUE(request.behaviour.confirmsCreate);
    EXPECT_TRUE(request.behaviour.confirmsOverwrite);
    EXPECT_FALSE(request.behaviour.offersReadOnly);
    EXPECT_EQ(request.initialDirectory, "/");
    EXPECT_EQ(request.nameFilters, (std::vector<std::string>{"Settings (*.ini)"}));
}

TEST_F(WindowTest, DialogsReturnEmptyTextOnCancel) {
    // No answers are scripted, so both dialogs cancel and give the empty string.
    EXPECT_EQ(window->OpenDialog(window.get(), "", "t", "/", "default.inf"), "");
    EXPECT_EQ(window->SaveDialog(window.get(), "", "t", "/", "default.inf"), "");
}

TEST_F(WindowTest, KeyStoreOperationsReachTheSettingsFile) {
    const std::string settings = sourceDir.filePath(QStringLiteral("settings.ini")).toStdString();
    // The settings file lives in sourceDir; a key never written gives back the default passed in.
    window->SaveKey(settings, "Paths", "Last", "/data/codelist.inf");
    EXPECT_EQ(window->GetKey(settings, "Paths", "Last", "none"), "/data/codelist.inf");
    EXPECT_EQ(window->GetKey(settings, "Paths", "Missing", "none"), "none");
}

// ---- converting ---------------------------------------------------------------------

constexpr const char* kSampleSource = "#Sample Game#ABES-01234#\r\n\"Infinite Lives\r\n8001A2B4 0063\r\n.end\r\n";
// The sample's game code ABES-01234 becomes the section ABES_012.34, with region PAL, the name, a
// cheat count of 1 and the cheat's description and code, ending in a blank line.
constexpr const char* kSampleRecord =
    "[ABES_012.34]\r\nt=PAL\r\nn=Sample Game\r\nc=1\r\nd1=Infinite Lives\r\nc1=8001A2B4 0063\r\n\r\n";

TEST_F(WindowTest, ConvertWithAnEmptyPathBoxBrowsesAndConvertsNothing) {
    // With no path and no answer, the press browses, the dialog cancels, and the run ends as
    // NoSource without creating any file in programDir.
    convertToEnd();
    ASSERT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(chooser->requests[0].title, kBrowseTitle);
    EXPECT_EQ(window->lastOutcome().status, RunStatus::NoSource);
    EXPECT_EQ(label1()->text(), kDescription);
    EXPECT_TRUE(QDir(programDir.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(WindowTest, APathHandedOverAtStartStandsInThePathBoxUntilConvertIsPressed) {
    const QString source = writeSource(kSampleSource);
    // encodeName gives the path in the file system's 8-bit encoding; setSourcePath only fills the
    // box and converts nothing yet.
    window->setSourcePath(QFile::encodeName(source).toStdString());
    EXPECT_EQ(pathBox()->text(), source);
    EXPECT_EQ(label1()->text(), kDescription);
    EXPECT_FALSE(QFile::exists(regionFile("pale.dat")));

    convertToEnd();
    EXPECT_TRUE(chooser->requests.empty());
    EXPECT_EQ(readFile(regionFile("pale.dat")), kSampleRecord);
}

TEST_F(WindowTest, TheChosenPathStandsInThePathBoxAndASecondPressConvertsIt) {
    const QString source = writeSource(kSampleSource);
    chooser->answers = {source.toStdString()};
    // The first press only browses and fills the box; the second converts, and the chooser is
    // asked only once.
    convertToEnd();
    EXPECT_EQ(pathBox()->text(), source);
    EXPECT_FALSE(QFile::exists(regionFile("pale.dat")));

    convertToEnd();
    EXPECT_EQ(chooser->requests.size(), 1u);
    EXPECT_EQ(readFile(regionFile("pale.dat")), kSampleRecord);
}

TEST_F(WindowTest, AWholeRunWritesTheRegionFilesAndRestoresTheCaption) {
    // The prefix of each game code picks the file: ABES goes to pale.dat, SLPS to jap.dat and SLUS
    // to us.dat; only the last game is followed by .end.
    pathBox()->setText(writeSource(std::string(kSampleSource) +
                                   "#Other#SLPS-00001#\r\n\"A\r\n80000000 0001\r\n"
                                   "#Third#SLUS-00002#\r\n\"B\r\n80000000 0002\r\n.end\r\n"));
    convertToEnd();
    EXPECT_EQ(window->lastOutcome().status, RunStatus::Converted);
    EXPECT_EQ(readFile(regionFile("pale.dat")), kSampleRecord);
    EXPECT_NE(readFile(regionFile("jap.dat")).find("[SLPS_000.01]\r\nt=JAP\r\nn=Other\r\n"), std::string::npos);
    EXPECT_NE(readFile(regionFile("us.dat")).find("[SLUS_000.02]\r\nt=US\r\nn=Third\r\n"), std::string::npos);
    EXPECT_EQ(label1()->text(), kDescription);
    // The tool tip gives the total, the folder and each file's count, and Label1 itself returns to
    // the description.
    EXPECT_EQ(label1()->toolTip(),
              QStringLiteral("3 records appended in %1: pale.dat 1, jap.dat 1, us.dat 1").arg(programDir.path()));
    EXPECT_TRUE(chooser->requests.empty());
}

// What the run left out reaches Label1's tool tip, one line a kind.
TEST_F(WindowTest, TheToolTipNamesWhatTheRunLeftOut) {
    // The first cheat's name holds "?", so it is dropped; the source has no .end, so the game is
    // not written and every count stays 0.
    pathBox()->setText(writeSource("#G#SLUS-00001#\r\n\"Caf\xE9 ?\r\n1\r\n\"B\r\n2\r\n"));
    convertToEnd();
    ASSERT_EQ(window->lastOutcome().status, RunStatus::Converted);
    EXPECT_EQ(label1()->text(), kDescription);
    EXPECT_EQ(label1()->toolTip(),
              QStringLiteral("0 records appended in %1: pale.dat 0, jap.dat 0, us.dat 0\n"
                             "1 cheat dropped (it holds \"?\"), at line 2\n"
                             "the last game (line 1) was not written: the source ends without .end")
                  .arg(programDir.path()));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    // Notes whether name was set and its old value before changing it, so the destructor can tell
    // an unset variable from an empty one.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : name_(name), had_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        if (had_) {
            qputenv(name_, old_);
        } else {
            qunsetenv(name_);
        }
    }

private:
    // Stored as a pointer, so the name given must outlive the object, as the string literals used
    // here do.
    const char* name_;
    bool had_;
    QByteArray old_;
};

// An installed copy (share/quendra/installed-copy beside its bin folder)
// appends in the user's data folder, never beside itself.
TEST_F(WindowTest, AnInstalledWindowAppendsInTheUsersDataFolder) {
    QTemporaryDir prefix, dataHome;
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
    ASSERT_TRUE(QDir(prefix.path()).mkpath(QStringLiteral("share/quendra")));
    // The marker file beside bin makes the window treat itself as an installed copy.
    writeFile(prefix.filePath(QStringLiteral("share/quendra/installed-copy")), "installed\n");
    // Points the user's data folder at a temporary directory the test can read; the old value is
    // put back when xdg goes out of scope.
    const ScopedEnvironment xdg("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    quendra::ui::WindowServices services;
    services.chooser = chooser;
    services.programDirectory = prefix.filePath(QStringLiteral("bin"));
    services.lockDirectory = lockDir.path();
    // Built directly rather than through the fixture, so programDirectory can be the bin folder
    // under the prefix; no openUrl or clock is set.
    formQuendra installed(services);
    installed.findChild<QLineEdit*>(QStringLiteral("txtSource1"))->setText(writeSource(kSampleSource));

    installed.Command1_Click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !installed.running(); }, quendra::ui::testing::kRunGiveUpMs));
    ASSERT_EQ(installed.lastOutcome().status, RunStatus::Converted);
    const QString folder = QDir(dataHome.path()).filePath(QStringLiteral("quendra"));
    EXPECT_EQ(readFile(QDir(folder).filePath(QStringLiteral("pale.dat"))), kSampleRecord);
    // bin stays empty: nothing was written beside the program.
    EXPECT_TRUE(QDir(prefix.filePath(QStringLiteral("bin"))).isEmpty());
    auto* label = installed.findChild<QLabel*>(QStringLiteral("Label1"));
    EXPECT_EQ(label->text(), kDescription);
    EXPECT_EQ(label->toolTip(), QStringLiteral("1 record appended in %1: pale.dat 1, jap.dat 0, us.dat 0").arg(folder));
}

// Records the text of Label1 at every paint.
class PaintRecorder : public QObject {
public:
    // Records the label's text at each paint event; returning false lets every paint go on.
    explicit PaintRecorder(QLabel* label) : label_(label) { label->installEventFilter(this); }
    std::vector<QString> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label_ && event->type() == QEvent::Paint) {
            painted.push_back(label_->text());
        }
        return false;
    }

private:
    QLabel* label_;
};

// The run is held at its second clock reading, after it handed over its
// first progress: meanwhile the window runs its timers and paints
// "Processing line 2", and Convert has returned. Let go, the run's progress
// is painted in order, at a limited rate. Texts set between two paints are
// painted as the newest only, so the last count need not be painted; the
// shared logic's tests see every count the run hands over.
TEST_F(ShownWindowTest, ProgressIsPaintedWhileTheRunWorksButAtALimitedRate) {
    constexpr int kCheats = 40000;
    std::string source = "#Many Cheats#SLUS-00003#\r\n";
    for (int i = 0; i < kCheats; ++i) {
        source += "\"Cheat\r\n80000000 0001\r\n";
    }
    source += ".end\r\n";
    pathBox()->setText(writeSource(source));
    const int lastTitleLine = 2 * kCheats;

    PaintRecorder recorder(label1());
    const auto paintedFirstProgress = [&] {
        return std::find(recorder.painted.begin(), recorder.painted.end(), QStringLiteral("Processing line 2")) !=
               recorder.painted.end();
    };
    gate.holdAtRead(2);
    window->Command1_Click();
    // Convert has returned while the run is still held, so the run works on its own thread.
    EXPECT_TRUE(window->running()) << "Convert returned only after the run";
    bool timerFired = false;
    // A zero timer that fires shows the window's event loop keeps running while the run is held.
    QTimer::singleShot(0, window.get(), [&] { timerFired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.held() && timerFired && paintedFirstProgress(); },
                                quendra::ui::testing::kRunGiveUpMs));
    EXPECT_TRUE(window->running());

    const std::size_t paintedWhileHeld = recorder.painted.size();
    const auto released = std::chrono::steady_clock::now();
    gate.release();
    waitForRunEnd();
    const auto elapsed = std::chrono::steady_clock::now() - released;
    ASSERT_EQ(window->lastOutcome().status, RunStatus::Converted);

    int lastPainted = 0;
    int progressAfterRelease = 0;
    for (std::size_t i = 0; i < recorder.painted.size(); ++i) {
        const QString& text = recorder.painted[i];
        if (!text.startsWith(QStringLiteral("Processing line "))) continue;
        // The 16 characters of "Processing line " are skipped; the rest is the line number.
        const int line = text.mid(16).toInt();
        EXPECT_GE(line, lastPainted) << "painted out of order";
        EXPECT_LE(line, lastTitleLine);
        lastPainted = line;
        // Counts only progress painted after the release.
        if (i >= paintedWhileHeld) ++progressAfterRelease;
    }
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    // At most one progress paint per 30 ms, plus 3: a run that takes 300 ms after release may
    // paint at most 13 progress texts.
    EXPECT_LE(static_cast<long long>(progressAfterRelease), milliseconds / 30 + 3);
    EXPECT_EQ(label1()->text(), kDescription);
}

// Calls `react` once, the first time the label is painted with a text
// that starts with `prefix`.
class FirstPaint : public QObject {
public:
    FirstPaint(QLabel* label, QString prefix, std::function<void()> react)
        : label_(label), prefix_(std::move(prefix)), react_(std::move(react)) {
        label_->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // std::exchange empties react_ before calling it, so react runs once and later paints find
        // it null.
        if (watched == label_ && event->type() == QEvent::Paint && react_ && label_->text().startsWith(prefix_)) {
            std::exchange(react_, nullptr)();
        }
        return false;
    }

private:
    QLabel* label_;
    QString prefix_;
    std::function<void()> react_;
};

// Another Quendra run writing in folder, until the test lets it go.
std::optional<quendra::platform::FolderLock> holdFolder(const QString& folder) {
    // tryTake reports an error or an optional lock; either an error or no lock gives nullopt, and
    // the returned lock keeps the folder until it is reset.
    auto taken =
        quendra::platform::FolderLock::tryTake(folder.toStdString(), quendra::platform::FolderLock::Kind::Exclusive);
    if (!taken || !taken.value()) return std::nullopt;
    return std::move(*taken.value());
}

// While a run works (here it waits for another run's folder, for as long as
// the test holds it) the user presses Enter, clicks Convert and browse and
// types into the path box, given both at once and through the event queue,
// and the window's handlers are called as well. The form is off meanwhile:
// nothing of it starts a second run, opens a dialog or changes the path.
// After the run the form takes input again, with the focus where it was.
TEST_F(ShownWindowTest, InputGivenDuringARunDoesNothing) {
    std::optional<quendra::platform::FolderLock> otherRun = holdFolder(programDir.path());
    ASSERT_TRUE(otherRun.has_value());
    std::string source;
    // Codes SLUS-10000 to SLUS-11999 send all 2000 games to us.dat.
    for (int game = 0; game < 2000; ++game) {
        source += "#Game#SLUS-" + std::to_string(10000 + game) + "#\r\n\"Cheat\r\n80000000 0001\r\n";
    }
    const QString path = writeSource(source + ".end\r\n");
    pathBox()->setText(path);
    pathBox()->setFocus();
    auto* convert = control<QPushButton>("Command1");
    auto* browse = control<QPushButton>("btnBrowse1");

    QTest::keyClick(pathBox(), Qt::Key_Return);
    // The run blocks on the held folder; the waiting text in Label1 shows that it has started and
    // is waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return label1()->text().toStdString() == quendra::texts::waitingText(); },
                                quendra::ui::testing::kRunGiveUpMs));
    for (QWidget* control :
         {static_cast<QWidget*>(convert), static_cast<QWidget*>(pathBox()), static_cast<QWidget*>(browse)}) {
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    }

    // Keys and clicks sent directly now meet disabled controls.
    QTest::keyClick(pathBox(), Qt::Key_Return);
    QTest::keyClick(window.get(), Qt::Key_Return);
    QTest::mouseClick(convert, Qt::LeftButton);
    QTest::mouseClick(browse, Qt::LeftButton);
    QTest::keyClicks(pathBox(), QStringLiteral("xyz"));
    for (QWidget* target : {static_cast<QWidget*>(pathBox()), static_cast<QWidget*>(window.get())}) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            // Posted events stay queued until processEvents below delivers them, so they reach the
            // controls while the run still waits.
            QCoreApplication::postEvent(target, new QKeyEvent(type, Qt::Key_Return, Qt::NoModifier));
        }
    }
    const QPointF centre = QRectF(convert->rect()).center();
    QCoreApplication::postEvent(convert, new QMouseEvent(QEvent::MouseButtonPress, centre, convert->mapToGlobal(centre),
                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(
        convert, new QMouseEvent(QEvent::MouseButtonRelease, centre, convert->mapToGlobal(centre), Qt::LeftButton,
                                 Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(pathBox(), new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
    // Calling the handlers directly skips the disabled controls; the window must ignore these
    // itself while it runs.
    window->Command1_Click();
    window->btnBrowse_Click(1);
    QCoreApplication::processEvents();

    EXPECT_TRUE(window->running());
    EXPECT_TRUE(chooser->requests.empty()) << "a dialog opened during the run";
    EXPECT_EQ(pathBox()->text().toStdString(), path.toStdString()) << "typing during the run changed the path";

    // Releasing the lock lets the waiting run take the folder and convert.
    otherRun.reset();
    waitForRunEnd();
    for (QWidget* control :
         {static_cast<QWidget*>(convert), static_cast<QWidget*>(pathBox()), static_cast<QWidget*>(browse)}) {
        EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
    }
    EXPECT_EQ(QApplication::focusWidget(), pathBox());
    EXPECT_EQ(pathBox()->text().toStdString(), path.toStdString());
    EXPECT_TRUE(chooser->requests.empty());
    ASSERT_EQ(window->lastOutcome().status, RunStatus::Converted);
    EXPECT_EQ(window->lastOutcome().counts.totalRecords(), 2000);
    const std::string usDat = readFile(regionFile("us.dat"));
    // Every code has five digits, so each record has the same size, and us.dat must hold exactly
    // 2000 of them.
    EXPECT_EQ(usDat.size(), 2000 * std::string("[SLUS_100.00]\r\nt=US\r\nn=Game\r\nc=1\r\nd1=Cheat\r\n"
                                               "c1=80000000 0001\r\n\r\n")
                                       .size())
        << "one run's records, not two or three";
}

// Records in the region files of the window's folder, counted by their ends.
int recordsIn(const QString& folder) {
    int records = 0;
    for (const char* file : quendra::testing::kRoundRobinFiles) {
        const std::string bytes = readFile(QDir(folder).filePath(QString::fromLatin1(file)));
        // Each record ends in a blank line, "\r\n\r\n"; searching again from end + 4 counts each
        // end once.
        for (auto end = bytes.find("\r\n\r\n"); end != std::string::npos; end = bytes.find("\r\n\r\n", end + 4)) {
            ++records;
        }
    }
    return records;
}

// The close box during a run: the window stays, says that it stops, and
// closes once the run has stopped between two records. The run is held at
// its second clock reading, when 256 games are done, until some of their
// records are in the files and the close box was pressed. The region files
// then hold the run's first records, each whole, and none past the 256th.
TEST_F(ShownWindowTest, ClosingDuringARunStopsItBetweenRecordsAndThenCloses) {
    constexpr int kGames = 20000;
    constexpr int kDone = 256;
    // Spreads the games over the three region files in turn, as the per-region checks at the end
    // expect.
    pathBox()->setText(writeSource(quendra::testing::roundRobinSource(kGames)));
    gate.holdAtRead(2);
    window->Command1_Click();
    // Waits until the run is held and at least one record is on disk, so closing meets a run that
    // has written something.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.held() && recordsIn(programDir.path()) > 0; },
                                quendra::ui::testing::kRunGiveUpMs));
    const int seenBeforeClosing = recordsIn(programDir.path());

    // close() returns false because the close event is ignored while the run works.
    EXPECT_FALSE(window->close()) << "the window closed while its run worked";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(label1()->text().toStdString(), quendra::texts::stoppingText());
    gate.release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, quendra::ui::testing::kRunGiveUpMs))
        << "the window did not close once the run stopped";

    EXPECT_FALSE(window->running());
    const auto& outcome = window->lastOutcome();
    EXPECT_EQ(outcome.status, RunStatus::Interrupted);
    const auto written = static_cast<int>(outcome.counts.totalRecords());
    // The run wrote at least what was on disk before the close and no more than kDone, having
    // stopped at a record boundary once released.
    EXPECT_GE(written, seenBeforeClosing);
    EXPECT_LE(written, kDone) << "the run went on after the close box";
    for (int region = 0; region < 3; ++region) {
        const char* file = quendra::testing::kRoundRobinFiles[region];
        // roundRobinRecords gives the bytes of that region's share of the first written records;
        // equality shows every record whole and nothing partial after them.
        EXPECT_EQ(readFile(regionFile(file)), quendra::testing::roundRobinRecords(written, region)) << file;
    }
}

// Another Quendra run holds the folder: the run says in Label1 that it
// waits, painted while it waits, and converts once that run lets the folder
// go.
// The other run gives up the folder after 20 s in any case, so a window
// that never paints the text fails the test instead of hanging it.
TEST_F(ShownWindowTest, ARunThatWaitsForAnotherSaysSoInLabel1) {
    std::atomic<bool> release{false};
    std::promise<bool> taken;
    std::future<bool> heldNow = taken.get_future();
    // Takes the folder on another thread, as another run would, and reports through the promise
    // whether it got the lock before the window starts.
    std::thread otherRun([&] {
        auto lock = quendra::platform::FolderLock::tryTake(programDir.path().toStdString(),
                                                           quendra::platform::FolderLock::Kind::Exclusive);
        taken.set_value(lock.ok() && lock.value().has_value());
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!release && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(heldNow.get());
    QString paintedWhileWaiting;
    // On the first paint of the waiting text, the text is saved and the other run is released, so
    // the run cannot go on unless that text was painted.
    FirstPaint waiting(label1(), QStringLiteral("Waiting for another run to finish"), [&] {
        paintedWhileWaiting = label1()->text();
        release = true;
    });
    pathBox()->setText(writeSource(kSampleSource));
    window->Command1_Click();
    waitForRunEnd();
    otherRun.join();
    EXPECT_EQ(paintedWhileWaiting, QStringLiteral("Waiting for another run to finish..."));
    EXPECT_EQ(window->lastOutcome().status, RunStatus::Converted);
    EXPECT_EQ(label1()->text(), kDescription);
    EXPECT_TRUE(QFile::exists(regionFile("pale.dat")));
}

TEST_F(WindowTest, AFailedRunShowsAShortTextWithTheWholeStoryAsToolTip) {
    // A directory where the region file should be: it cannot be opened.
    ASSERT_TRUE(QDir(programDir.path()).mkdir(QStringLiteral("pale.dat")));
    pathBox()->setText(writeSource(kSampleSource));
    convertToEnd();

    const auto& outcome = window->lastOutcome();
    ASSERT_EQ(outcome.status, RunStatus::Failed);
    // Label1 gets the short text and the tool tip the full story from describeFailure, plus a line
    // about the records appended.
    EXPECT_EQ(label1()->text(), QStringLiteral("Failed: cannot open pale.dat"));
    EXPECT_EQ(label1()->toolTip().toStdString(),
              quendra::texts::describeFailure(outcome) + "\nno record appended before the failure");
    // The tool tip names the full path of the file that could not be opened.
    EXPECT_NE(label1()->toolTip().indexOf(regionFile("pale.dat")), -1);
}

TEST_F(WindowTest, TheRunAfterAFailureStartsFromTheOriginalCaption) {
    ASSERT_TRUE(QDir(programDir.path()).mkdir(QStringLiteral("pale.dat")));
    pathBox()->setText(writeSource(kSampleSource));
    convertToEnd();
    ASSERT_EQ(window->lastOutcome().status, RunStatus::Failed);

    // With the directory gone, pale.dat can be created, and the tool tip keeps no trace of the
    // earlier failure.
    ASSERT_TRUE(QDir(programDir.path()).rmdir(QStringLiteral("pale.dat")));
    convertToEnd();
    EXPECT_EQ(window->lastOutcome().status, RunStatus::Converted);
    EXPECT_EQ(label1()->text(), kDescription);
    EXPECT_EQ(label1()->toolTip(),
              QStringLiteral("1 record appended in %1: pale.dat 1, jap.dat 0, us.dat 0").arg(programDir.path()));
}

TEST_F(WindowTest, AFailureTextGivesWayWhenTheNextPressOnlyBrowses) {
    ASSERT_TRUE(QDir(programDir.path()).mkdir(QStringLiteral("pale.dat")));
    pathBox()->setText(writeSource(kSampleSource));
    convertToEnd();
    ASSERT_EQ(window->lastOutcome().status, RunStatus::Failed);

    pathBox()->clear();
    // Clearing the box makes the press browse; ending as NoSource puts back the caption and
    // empties the tool tip.
    convertToEnd();
    EXPECT_EQ(window->lastOutcome().status, RunStatus::NoSource);
    EXPECT_EQ(label1()->text(), kDescription);
    EXPECT_TRUE(label1()->toolTip().isEmpty());
}

}  // namespace
