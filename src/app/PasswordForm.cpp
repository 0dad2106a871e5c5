#include "app/PasswordForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "app/Centre.h"
#include "app/DialogParts.h"
#include "app/Texts.h"

namespace app {
namespace {

constexpr int kClientWidth = 280;
constexpr int kClientHeight = 143;
constexpr int kPictureSize = 32;

// A key, drawn here rather than taken from an icon theme, which may have none: a ring for the
// bow with a hole in it and a shaft with two bits, brass with a dark outline so that it reads
// on the panel colour of every scheme.
QPixmap keyPicture(qreal pixelRatio) {
    QPixmap picture(QSize(kPictureSize, kPictureSize) * pixelRatio);
    picture.setDevicePixelRatio(pixelRatio);
    picture.fill(Qt::transparent);

    QPainterPath bow;
    bow.addEllipse(QPointF(9.5, 16), 7.5, 7.5);
    QPainterPath shaft;
    shaft.addRect(15, 14, 15, 4);
    shaft.addRect(22, 18, 3, 5);
    shaft.addRect(27, 18, 3, 7);
    QPainterPath hole;
    hole.addEllipse(QPointF(7.5, 16), 2.5, 2.5);
    const QPainterPath key = bow.united(shaft).subtracted(hole);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x6B, 0x4E, 0x10), 1.2));
    painter.setBrush(QColor(0xE3, 0xB4, 0x3A));
    painter.drawPath(key);
    return picture;
}

}  // namespace

TPasswordFrm::TPasswordFrm(const Look& look, bool retry, win::MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), retry_(retry), boxes_(boxes) {
    setObjectName("TPasswordFrm");
    setWindowTitle(qText(kDialogCaption));
    setFont(dialogFont());

    QWidget* panel = addRibbonAndPanel(*this);

    auto* picture = new QLabel(panel);
    picture->setObjectName("Image4");
    picture->setFixedSize(kPictureSize, kPictureSize);
    picture->setPixmap(keyPicture(devicePixelRatioF()));

    auto* protectedLabel = new QLabel("Database is password protected.", panel);
    protectedLabel->setObjectName("Label2");
    auto* enterLabel = new QLabel("Enter password:", panel);
    enterLabel->setObjectName("Label1");

    entry_ = new QLineEdit(panel);
    entry_->setObjectName("cxTextEdit1");
    // Password mode draws a mask for each character, refuses copy and cut, and tells input
    // methods that the text is sensitive, so that nothing keeps or predicts it.
    entry_->setEchoMode(QLineEdit::Password);
    enterLabel->setBuddy(entry_);

    const ClosingButtons closing = addClosingButtons(*this, *panel);
    connect(closing.ok, &QPushButton::clicked, this, &TPasswordFrm::cxButton1Click);

    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(10, 8, 10, 8);
    grid->addWidget(picture, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(protectedLabel, 0, 1, 1, 2);
    grid->addWidget(enterLabel, 1, 1);
    grid->addWidget(entry_, 1, 2);
    grid->setRowStretch(2, 1);
    grid->addWidget(addRule(*panel), 3, 0, 1, 3);
    grid->addLayout(closing.row, 4, 0, 1, 3);
    grid->setColumnStretch(2, 1);

    setFixedSize(scaledPixels(*this, kClientWidth), scaledPixels(*this, kClientHeight));
    applyLook(*this, look);
}

QString TPasswordFrm::password() const {
    return entry_->text();
}

void TPasswordFrm::cxButton1Click() {
    if (entry_->text().isEmpty()) {
        boxes_.showMessage(kDialogCaption, "Password box cannot be empty.", win::MessageIcon::Warning);
        entry_->setFocus();
        return;
    }
    accept();
}

void TPasswordFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show is the window system restoring a minimized dialog: the same showing,
    // which keeps its entry and has told its news already.
    if (event->spontaneous()) {
        return;
    }
    entry_->clear();
    entry_->setFocus();
    // Told here, while the dialog is being shown, so that the person reads it before typing.
    if (retry_) {
        boxes_.showMessage(kDialogCaption, "The password is incorrect. Access denied.",
                           win::MessageIcon::Warning);
    }
}

DialogPasswordPrompt::DialogPasswordPrompt(QWidget* mainWindow, std::function<Look()> look,
                                           win::MessageBoxes& boxes)
    : mainWindow_(mainWindow), look_(std::move(look)), boxes_(boxes) {}

std::string DialogPasswordPrompt::AskPassword(bool retry) {
    // A child of the main window, so that a change of colour scheme while it is open reaches
    // it too. Held by a guarded pointer: should the main window go while the dialog runs, it
    // takes the dialog with it.
    QPointer<TPasswordFrm> dialog = new TPasswordFrm(look_(), retry, boxes_, mainWindow_.data());
    QScreen* screen = mainWindow_ ? mainWindow_->screen() : dialog->screen();
    if (screen != nullptr) {
        dialog->move(centredOver(screen->availableGeometry(), dialog->size()));
    }
    const int result = dialog->exec();
    if (dialog.isNull()) {
        return {};
    }
    std::string password;
    if (result == QDialog::Accepted) {
        password = dialog->password().toUtf8().toStdString();
    }
    // The entry is emptied before the dialog goes, so that the text does not outlive the
    // question in the widget.
    if (auto* entry = dialog->findChild<QLineEdit*>("cxTextEdit1")) {
        entry->clear();
    }
    delete dialog.data();
    return password;
}

}  // namespace app
