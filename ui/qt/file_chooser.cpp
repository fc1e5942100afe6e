#include "ui/qt/file_chooser.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStringList>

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
    }

    void accept() override {
        const QString path = selectedFiles().value(0);
        if (!path.isEmpty() && !QFileInfo(path).isDir() && !userConfirms(path)) {
            return;
        }
        QFileDialog::accept();
    }

private:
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
