#include "ui/qt/form_quendra.h"

#include <chrono>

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
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

#include "ui/logic/window_layout.h"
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

using quendra::ui::kOnlyMember;

QString fromLocal(const std::string& text) {
    return QFile::decodeName(QByteArray::fromStdString(text));
}
std::string toLocal(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

QString fromLatin1(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The faces and the size of a font of the layout; where none of the faces
// is installed, the nearest sans-serif face.
QFont fontOf(const ui::LayoutFont& layout) {
    QStringList families;
    for (const std::string_view face : layout.faces) {
        families << fromLatin1(face);
    }
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(layout.hundredthsOfAPoint / 100.0);
    return font;
}

// The window's font leaves weight and underline to the desktop's font; the
// credit link's sets both.
QFont creditFont() {
    QFont font = fontOf(ui::kCreditFont);
    font.setWeight(QFont::Normal);
    font.setUnderline(ui::kCreditFont.underline);
    return font;
}

QLabel* makeLabel(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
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
    if (!services.progressClock) {
        services.progressClock = &std::chrono::steady_clock::now;
    }
    return services;
}

}  // namespace

formQuendra::formQuendra(ui::WindowServices services, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      services_(withDefaults(std::move(services))),
      logic_(*this, services_.progressClock) {
    registerResources();
    setObjectName(QStringLiteral("formQuendra"));
    setWindowTitle(QString::fromLatin1(ui::kWindowCaption));
    setWindowIcon(ui::programIcon());
    setFixedSize(ui::kClientWidth, ui::kClientHeight);
    setFont(fontOf(ui::kDialogFont));
    createControls();
}

formQuendra::~formQuendra() = default;

// In the layout's order, which is also the order of painting where boxes
// overlap: a later control lies on an earlier one.
void formQuendra::createControls() {
    for (const ui::ControlLayout& layout : ui::windowControls()) {
        QWidget* created = createControl(layout);
        created->setObjectName(fromLatin1(layout.name));
        created->setGeometry(layout.box.left, layout.box.top, layout.box.width, layout.box.height);
    }
    btnBrowse_[kOnlyMember] = control<QPushButton>("btnBrowse1");
    txtSource_[kOnlyMember] = control<QLineEdit>("txtSource1");
    Command1_ = control<QPushButton>("Command1");
    Label1_ = control<QLabel>("Label1");
    Label2_ = control<QLabel>("Label2");
    Label3_ = control<QLabel>("Label3");
    Label4_ = control<QLabel>("Label4");
    Image1_ = control<QLabel>("Image1");
    connect(btnBrowse_[kOnlyMember], &QPushButton::clicked, this, [this] { btnBrowse_Click(kOnlyMember); });
    connect(Command1_, &QPushButton::clicked, this, &formQuendra::Command1_Click);
    Label4_->installEventFilter(this);

    const auto order = ui::tabOrder();
    for (std::size_t next = 1; next < order.size(); ++next) {
        setTabOrder(control<QWidget>(order[next - 1]), control<QWidget>(order[next]));
    }
    control<QWidget>(order.front())->setFocus();
}

QWidget* formQuendra::createControl(const ui::ControlLayout& layout) {
    const QString text = fromLatin1(layout.text);
    switch (layout.kind) {
        case ui::ControlKind::PathBox: {
            auto* path = new QLineEdit(text, this);
            path->setMaxLength(32767);  // QLineEdit's own limit; the path box sets none of its own
            return path;
        }
        case ui::ControlKind::Button:
            return new QPushButton(text, this);
        case ui::ControlKind::DefaultButton: {
            auto* button = new QPushButton(text, this);
            button->setDefault(true);
            return button;
        }
        case ui::ControlKind::Label:
            return makeLabel(this, text);
        case ui::ControlKind::Description: {
            QLabel* description = makeLabel(this, text);
            description->setWordWrap(true);
            return description;
        }
        case ui::ControlKind::CreditLink: {
            QLabel* credit = makeLabel(this, text);
            credit->setFont(creditFont());
            QPalette creditColours = credit->palette();
            creditColours.setColor(QPalette::WindowText,
                                   QColor(ui::kCreditColour.red, ui::kCreditColour.green, ui::kCreditColour.blue));
            credit->setPalette(creditColours);
            credit->setToolTip(QString::fromLatin1(ui::kCreditToolTip));
            credit->setCursor(Qt::PointingHandCursor);
            return credit;
        }
        case ui::ControlKind::Picture: {
            auto* picture = new QLabel(this);
            picture->setFocusPolicy(Qt::NoFocus);
            // Stretched pixel for pixel, without smoothing, to keep the marks crisp.
            picture->setPixmap(
                QPixmap(QStringLiteral(":/quendra/quendra.gif"))
                    .scaled(layout.box.width, layout.box.height, Qt::IgnoreAspectRatio, Qt::FastTransformation));
            return picture;
        }
    }
    return nullptr;
}

// ---- public operations ------------------------------------------------------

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

// During a run the window stays until the run has stopped between two
// records; the shared logic then closes it again.
void formQuendra::closeEvent(QCloseEvent* event) {
    if (!logic_.mayClose()) {
        event->ignore();
        return;
    }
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
    // Enter presses the button that has the focus, and the default button
    // from anywhere else.
    const QWidget* focused = focusWidget();
    const std::string focusedName = focused != nullptr ? focused->objectName().toStdString() : std::string();
    control<QPushButton>(ui::buttonForEnter(focusedName))->click();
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

// Disabled controls take no keys or clicks, and Enter finds the default
// button disabled too.
void formQuendra::setFormBusy(bool busy) {
    if (busy) focusBeforeRun_ = focusWidget();
    for (QWidget* control : {static_cast<QWidget*>(Command1_), static_cast<QWidget*>(txtSource_.at(kOnlyMember)),
                             static_cast<QWidget*>(btnBrowse_.at(kOnlyMember))}) {
        control->setEnabled(!busy);
    }
    if (!busy && focusBeforeRun_ != nullptr) focusBeforeRun_->setFocus();
}

// A queued call: Qt runs it from the window's event loop, and drops it with
// the window.
void formQuendra::postToWindowThread(std::function<void()> task) {
    QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void formQuendra::closeWindow() {
    close();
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
