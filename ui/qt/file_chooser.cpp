#include "ui/qt/file_chooser.h"

#include <algorithm>

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTreeView>

namespace quendra::ui {

namespace {

QString fromLocal(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}

// A QFileDialog that asks before it accepts a name, as the request's
// behaviour wants: before creating a new file and before overwriting one.
class ConfirmingFileDialog : public QFileDialog {
public:
    ConfirmingFileDialog(QWidget* owner, const DialogRequest& request)
        : QFileDialog(owner), behaviour_(request.behaviour) {
        // The widget-based dialog everywhere, so that accept() below decides.
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);
        setOption(QFileDialog::ReadOnly, false);
        setAcceptMode(request.kind == DialogKind::Open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
        setFileMode(behaviour_.existingFilesOnly ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
        setWindowTitle(QString::fromStdString(request.title));
        setDirectory(fromLocal(request.initialDirectory));
        QStringList filters;
        for (const auto& filter : request.nameFilters) {
            filters << QString::fromStdString(filter);
        }
        if (!filters.isEmpty()) {
            setNameFilters(filters);
            selectNameFilter(QString::fromStdString(request.selectedNameFilter));
        }
        selectFile(fromLocal(request.initialFileName));
        // The folder's rows arrive after the dialog opens: only then can the
        // columns be fitted to them.
        if (auto* model = findChild<QFileSystemModel*>()) {
            connect(model, &QFileSystemModel::directoryLoaded, this, [this] { showWholeColumns(); });
        }
    }

    void accept() override {
        const QString path = selectedFiles().value(0);
        if (!path.isEmpty() && !QFileInfo(path).isDir() && !userConfirms(path)) {
            return;
        }
        QFileDialog::accept();
    }

private:
    // The detail view's Size, Type and Date Modified columns widen to their
    // texts ("550 bytes" rather than "550...tes"), and the dialog widens so
    // that all of them show, as far as the screen allows. Nothing narrows:
    // widths the user chose stay.
    void showWholeColumns() {
        auto* details = findChild<QTreeView*>(QStringLiteral("treeView"));
        if (details == nullptr) {
            return;
        }
        QHeaderView* header = details->header();
        for (int column = 1; column < header->count(); ++column) {
            const int chosen = header->sectionSize(column);
            details->resizeColumnToContents(column);
            header->resizeSection(column, std::max(chosen, header->sectionSize(column)));
        }
        const int missing = header->length() - details->viewport()->width();
        if (missing > 0) {
            const int room = screen() != nullptr ? screen()->availableGeometry().width() : width() + missing;
            resize(std::min(width() + missing, std::max(room, width())), height());
        }
    }

    bool userConfirms(const QString& path) {
        const QFileInfo info(path);
        switch (confirmationBeforeAccepting(behaviour_, info.exists())) {
            case Confirmation::CreateNewFile:
                return ask(tr("%1\nThis file does not exist.\nCreate the file?").arg(info.fileName()));
            case Confirmation::OverwriteFile:
                return ask(tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()));
            case Confirmation::None:
                break;
        }
        return true;
    }

    bool ask(const QString& question) {
        return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::No) == QMessageBox::Yes;
    }

    DialogBehaviour behaviour_;
};

}  // namespace

std::optional<std::string> QtFileChooser::choose(QWidget* owner, const DialogRequest& request) {
    ConfirmingFileDialog dialog(owner, request);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(chosen.first()).toStdString();
}

}  // namespace quendra::ui
