// The real dialog behind the chooser interface, driven offscreen.
#include <gtest/gtest.h>

#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "ui/qt/file_chooser.h"

namespace {

using namespace quendra::ui;
using quendra::ui::QtFileChooser;

// Casts whatever widget Qt reports as the active modal one to T, giving null when none is open or
// it has another type; both helpers below find their dialog through it.
template <typename T>
T* activeModal() {
    return qobject_cast<T*>(QApplication::activeModalWidget());
}

// Runs action on the dialog as soon as it is open.
void whenDialogOpens(std::function<void(QFileDialog*)> action) {
    // A zero-delay single-shot timer fires only once control is back in an event loop, which
    // happens while the dialog runs modally inside choose(), so the action finds the dialog
    // already shown.
    QTimer::singleShot(0, [action] {
        auto* dialog = activeModal<QFileDialog>();
        // ASSERT_NE inside the lambda only returns from the lambda: the test is marked failed and
        // the action is skipped.
        ASSERT_NE(dialog, nullptr);
        action(dialog);
    });
}

// Answers the question box that the dialog raises, and notes its text.
void answerQuestion(QMessageBox::StandardButton answer, QString* asked) {
    // Scheduled from within a dialog action just before accept(), so it fires in the loop of the
    // question box that accept() raises; the text is stored before the button is clicked.
    QTimer::singleShot(0, [answer, asked] {
        auto* box = activeModal<QMessageBox>();
        ASSERT_NE(box, nullptr);
        *asked = box->text();
        box->button(answer)->click();
    });
}

class FileChooserTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    DialogRequest request(DialogKind kind) const {
        // The filter comes as pipe-separated pairs of label and pattern; the first test expects
        // "All files (*.*)" to come out as "All files (*)". "c:\\" fails the existence callback,
        // so the dialog opens in the fixture's folder, passed as the sixth argument.
        return buildDialogRequest(kind, "[vell] Database (*.inf)|*.inf|All files (*.*)|*.*",
                                  "Select the [vell] Database", "c:\\", "codelist.inf", dir.path().toStdString(),
                                  [](const std::string& d) { return QDir(QString::fromStdString(d)).exists(); });
    }

    QString existingFile() const {
        // Creates a file with the request's default name, so Open has an existing file to select
        // and Save meets one it must ask about overwriting.
        const QString path = dir.filePath(QStringLiteral("codelist.inf"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#x\r\n");
        return path;
    }

    QTemporaryDir dir;
    QtFileChooser chooser;
};

TEST_F(FileChooserTest, OpenDialogStartsWithTheRequestedTitleFolderNameAndFilter) {
    QString title, folder, fileName, selectedFilter;
    QStringList filters;
    QFileDialog::FileMode mode{};
    whenDialogOpens([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        folder = dialog->directory().absolutePath();
        filters = dialog->nameFilters();
        selectedFilter = dialog->selectedNameFilter();
        mode = dialog->fileMode();
        fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        // Rejecting ends the dialog without a choice, which is why choose() returns nullopt below.
        dialog->reject();
    });
    EXPECT_EQ(chooser.choose(nullptr, request(DialogKind::Open)), std::nullopt);
    EXPECT_EQ(title, QStringLiteral("Select the [vell] Database"));
    EXPECT_EQ(folder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(filters, (QStringList{"[vell] Database (*.inf)", "All files (*)"}));
    EXPECT_EQ(selectedFilter, QStringLiteral("[vell] Database (*.inf)"));
    EXPECT_EQ(mode, QFileDialog::ExistingFile);
    EXPECT_EQ(fileName, QStringLiteral("codelist.inf"));
}

// Whether every column after the name is at least as wide as its texts and
// lies whole inside the view.
bool columnsShowWhole(QFileDialog* dialog) {
    auto* details = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    // Fewer than two rows means the file model may not have listed the folder yet; returning false
    // lets qWaitFor keep polling.
    if (details == nullptr || details->model()->rowCount(details->rootIndex()) < 2) {
        return false;
    }
    const QHeaderView* header = details->header();
    for (int column = 1; column < header->count(); ++column) {
        // sizeHintForColumn is public on QAbstractItemView, so the call goes through that type; it
        // still dispatches to the tree view's own width for the widest cell.
        const int needed = static_cast<const QAbstractItemView*>(details)->sizeHintForColumn(column);
        // A column fails when it is narrower than its contents or when its right edge lies past
        // the viewport's width.
        if (header->sectionSize(column) < needed ||
            header->sectionViewportPosition(column) + header->sectionSize(column) > details->viewport()->width()) {
            return false;
        }
    }
    return true;
}

TEST_F(FileChooserTest, DetailColumnsShowSizeTypeAndDateWhole) {
    QFile cheats(dir.filePath(QStringLiteral("cheats")));
    ASSERT_TRUE(cheats.open(QIODevice::WriteOnly));
    // The 550-byte file has no .inf ending, so it is listed only under the All files filter
    // selected below.
    cheats.write(QByteArray(550, '#'));
    cheats.close();
    existingFile();
    bool whole = false;
    whenDialogOpens([&](QFileDialog* dialog) {
        dialog->setViewMode(QFileDialog::Detail);
        dialog->selectNameFilter(QStringLiteral("All files (*)"));
        // Polls for up to 5000 ms, because the model fills and the columns settle only as events
        // run.
        whole = QTest::qWaitFor([dialog] { return columnsShowWhole(dialog); }, 5000);
        dialog->reject();
    });
    chooser.choose(nullptr, request(DialogKind::Open));
    EXPECT_TRUE(whole);
}

TEST_F(FileChooserTest, OpenDialogGivesTheChosenExistingFile) {
    const QString path = existingFile();
    whenDialogOpens([&](QFileDialog* dialog) {
        dialog->selectFile(path);
        // The cast reaches QDialog's public accept(); the call dispatches to QFileDialog's own,
        // which checks the selection.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(chooser.choose(nullptr, request(DialogKind::Open)), path.toStdString());
}

TEST_F(FileChooserTest, SaveDialogAsksBeforeOverwritingAndStaysOpenOnNo) {
    const QString path = existingFile();
    QString asked;
    bool stillOpen = false;
    whenDialogOpens([&](QFileDialog* dialog) {
        dialog->selectFile(path);
        answerQuestion(QMessageBox::No, &asked);
        // accept() returns only after the question box was answered No; the dialog must still be
        // visible then, and reject() ends it with nullopt.
        static_cast<QDialog*>(dialog)->accept();
        stillOpen = dialog->isVisible();
        dialog->reject();
    });
    EXPECT_EQ(chooser.choose(nullptr, request(DialogKind::Save)), std::nullopt);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(asked.contains(QStringLiteral("already exists"))) << asked.toStdString();
}

TEST_F(FileChooserTest, SaveDialogAsksBeforeCreatingAndAcceptsOnYes) {
    const QString path = dir.filePath(QStringLiteral("new.inf"));
    QString asked;
    whenDialogOpens([&](QFileDialog* dialog) {
        dialog->selectFile(path);
        answerQuestion(QMessageBox::Yes, &asked);
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_EQ(chooser.choose(nullptr, request(DialogKind::Save)), path.toStdString());
    EXPECT_TRUE(asked.contains(QStringLiteral("Create the file?"))) << asked.toStdString();
    // Confirming creation only returns the path, without making the file.
    EXPECT_FALSE(QFile::exists(path)) << "the save dialog itself creates nothing";
}

}  // namespace
