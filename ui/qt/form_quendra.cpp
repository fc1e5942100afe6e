#include "ui/qt/form_quendra.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include "keystore/keystore.h"
#include "ui/qt/lock_directory.h"

// The resources live in a static library, whose registration the linker would
// otherwise drop: Q_INIT_RESOURCE must stand outside any namespace.
static void registerResources() {
    Q_INIT_RESOURCE(quendra);
}

namespace quendra::ui {

QString instanceLockPath(const QString& lockDirectory) {
    return QDir(lockDirectory).filePath(QStringLiteral("quendra.lock"));
}

QIcon programIcon() {
    registerResources();
    QIcon icon;
    icon.addFile(QStringLiteral(":/quendra/quendra-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/quendra/quendra-16.png"), QSize(16, 16));
    return icon;
}

}  // namespace quendra::ui

namespace {

namespace ui = quendra::ui;

constexpr int kClientWidth = 330;
constexpr int kClientHeight = 124;
using quendra::ui::kOnlyMember;

QString fromLocal(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}
std::string toLocal(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// The dialog font of the desktop the window was laid out for, or the nearest
// sans-serif face: the control sizes are fixed in pixels and need it.
QFont dialogFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"), QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(8.25);
    return font;
}

QFont creditFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                      QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(6.75);
    font.setWeight(QFont::Normal);
    font.setUnderline(true);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setAutoFillBackground(true);
    label->setFocusPolicy(Qt::NoFocus);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QString defaultLockDirectory() {
    return QString::fromStdString(ui::lockDirectoryFor(ui::currentLockPlaces()));
}

ui::WindowServices withDefaults(ui::WindowServices services) {
    if (!services.chooser) {
        services.chooser = std::make_shared<ui::QtFileChooser>();
    }
    if (!services.openUrl) {
        services.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    }
    if (services.programDirectory.isEmpty()) {
        services.programDirectory = QCoreApplication::applicationDirPath();
    }
    if (services.lockDirectory.isEmpty()) {
        services.lockDirectory = defaultLockDirectory();
    }
    return services;
}

}  // namespace

formQuendra::formQuendra(ui::WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(withDefaults(std::move(services))) {
    registerResources();
    setObjectName(QStringLiteral("formQuendra"));
    setWindowTitle(QString::fromLatin1(ui::kWindowCaption));
    setWindowIcon(ui::programIcon());
    setFixedSize(kClientWidth, kClientHeight);
    setFont(dialogFont());
    createControls();
}

formQuendra::~formQuendra() = default;

void formQuendra::createControls() {
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("btnBrowse1"));
    browse->setGeometry(304, 31, 20, 23);
    connect(browse, &QPushButton::clicked, this, [this] { btnBrowse_Click(kOnlyMember); });
    btnBrowse_[kOnlyMember] = browse;

    auto* path = new QLineEdit(this);
    path->setObjectName(QStringLiteral("txtSource1"));
    path->setGeometry(59, 30, 244, 24);
    path->setMaxLength(32767);  // QLineEdit's own limit; the path box sets none of its own
    txtSource_[kOnlyMember] = path;

    Command1_ = new QPushButton(QStringLiteral("Convert >>"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command1_->setGeometry(216, 78, 111, 43);
    Command1_->setDefault(true);
    connect(Command1_, &QPushButton::clicked, this, &formQuendra::Command1_Click);

    Label3_ = makeLabel(this, "Label3", QStringLiteral("to"), QRect(15, 34, 10, 13));

    Label4_ = makeLabel(this, "Label4", QStringLiteral("Created By Wendral"), QRect(5, 104, 148, 15));
    Label4_->setFont(creditFont());
    QPalette creditColours = Label4_->palette();
    creditColours.setColor(QPalette::WindowText, QColor(0, 0, 255));
    Label4_->setPalette(creditColours);
    Label4_->setToolTip(QString::fromLatin1(ui::kCreditToolTip));
    Label4_->setCursor(Qt::PointingHandCursor);
    Label4_->installEventFilter(this);

    Image1_ = new QLabel(this);
    Image1_->setObjectName(QStringLiteral("Image1"));
    Image1_->setGeometry(8, 4, 50, 53);
    Image1_->setFocusPolicy(Qt::NoFocus);
    // Stretched pixel for pixel, without smoothing, to keep the marks crisp.
    Image1_->setPixmap(QPixmap(QStringLiteral(":/quendra/quendra.gif"))
                           .scaled(Image1_->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));

    Label2_ = makeLabel(this, "Label2", QStringLiteral("[vell] Database"), QRect(60, 15, 243, 21));

    Label1_ = makeLabel(this, "Label1", QString::fromLatin1(ui::kDescription), QRect(5, 68, 208, 33));
    Label1_->setWordWrap(true);

    // Created after the picture, the label would lie under it.
    Label3_->raise();

    setTabOrder(path, browse);
    setTabOrder(browse, Command1_);
    path->setFocus();
}

// ---- public operations ------------------------------------------------------

void formQuendra::SaveKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                          const std::string& StrValue) {
    quendra::keystore::SaveKey(filename, section, KeyName, StrValue);
}

std::string formQuendra::GetKey(const std::string& filename, const std::string& section, const std::string& KeyName,
                                const std::string& DefaultValue) {
    return quendra::keystore::GetKey(filename, section, KeyName, DefaultValue);
}

std::string formQuendra::SaveDialog(QWidget* Form1, const std::string& Filter, const std::string& Title,
                                    const std::string& InitDir, const std::string& DefaultFilename) {
    return runDialog(ui::DialogKind::Save, Form1, Filter, Title, InitDir, DefaultFilename);
}

std::string formQuendra::OpenDialog(QWidget* Form1, const std::string& Filter, const std::string& Title,
                                    const std::string& InitDir, const std::string& DefaultFilename) {
    return runDialog(ui::DialogKind::Open, Form1, Filter, Title, InitDir, DefaultFilename);
}

std::string formQuendra::runDialog(ui::DialogKind kind, QWidget* Form1, const std::string& Filter,
                                   const std::string& Title, const std::string& InitDir,
                                   const std::string& DefaultFilename) {
    const auto isDirectory = [](const std::string& dir) { return QFileInfo(fromLocal(dir)).isDir(); };
    const auto request =
        ui::buildDialogRequest(kind, Filter, Title, InitDir, DefaultFilename, toLocal(QDir::homePath()), isDirectory);
    return ui::dialogResult(services_.chooser->choose(Form1, request));
}

void formQuendra::btnBrowse_Click(std::int16_t Index) {
    logic_.browse(Index);
}

void formQuendra::Command1_Click() {
    logic_.convert();
}

bool formQuendra::Form_Load() {
    if (services_.lockDirectory.isEmpty()) {
        return true;  // no private place for a lock: the rule is skipped and the window shows
    }
    instanceLock_ = std::make_unique<QLockFile>(ui::instanceLockPath(services_.lockDirectory));
    // Only a live copy keeps the lock: a lock file left by a copy that died
    // is taken over, however young it is.
    instanceLock_->setStaleLockTime(0);
    if (instanceLock_->tryLock(0)) {
        return true;
    }
    if (instanceLock_->error() != QLockFile::LockFailedError) {
        return true;  // any other trouble with the lock file is skipped: the window shows
    }
    // A running copy holds a system lock on the file as long as it lives, so
    // removing succeeds only for a file that nobody holds any more, whatever
    // it says about its owner (a process id in use again, another host name).
    return instanceLock_->removeStaleLockFile() && instanceLock_->tryLock(0);
}

void formQuendra::Label4_Click() {
    services_.openUrl(QUrl(QString::fromLatin1(ui::kCreditLink)));
}

// ---- events -------------------------------------------------------------------

void formQuendra::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Qt does not count a tool window as the last window: end the program here.
    QCoreApplication::quit();
}

void formQuendra::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Enter presses the button that has the focus, and the convert button
    // from anywhere else.
    auto* focusedButton = qobject_cast<QPushButton*>(focusWidget());
    (focusedButton != nullptr ? focusedButton : Command1_)->click();
}

bool formQuendra::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Label4_ && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && Label4_->rect().contains(mouse->position().toPoint())) {
            Label4_Click();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- what the shared logic sees -------------------------------------------------

void formQuendra::setDescriptionText(const std::string& text) {
    Label1_->setText(QString::fromStdString(text));
}

void formQuendra::setDescriptionToolTip(const std::string& text) {
    Label1_->setToolTip(QString::fromStdString(text));
}

void formQuendra::paintDescriptionNow() {
    Label1_->repaint();
}

bool formQuendra::hasPathBox(std::int16_t Index) const {
    return txtSource_.contains(Index);
}

std::string formQuendra::pathBoxText(std::int16_t Index) const {
    return toLocal(txtSource_.at(Index)->text());
}

void formQuendra::setPathBoxText(std::int16_t Index, const std::string& text) {
    txtSource_.at(Index)->setText(fromLocal(text));
}

std::string formQuendra::chooseSourceFile(const std::string& Filter, const std::string& Title,
                                          const std::string& InitDir, const std::string& DefaultFilename) {
    return OpenDialog(this, Filter, Title, InitDir, DefaultFilename);
}

std::string formQuendra::programDirectory() const {
    return toLocal(services_.programDirectory);
}
