#include "app/AboutForm.h"

#include <QEvent>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/BuildSettings.h"
#include "app/DialogParts.h"

namespace app {
namespace {

// Colours of the box, written as the organizer's designer gave them (0x00BBGGRR) in the
// comments and as RGB here.
const QColor kTitleBlue(0x05, 0x51, 0xD8);      // 0xD85105
const QColor kVersionOrange(0xFD, 0x66, 0x01);  // 0x0166FD
const QColor kLinkBlue(0x2B, 0x5E, 0xC4);       // 0xC45E2B
const QColor kLinkHover(0xFF, 0x6F, 0x4B);      // 0x4B6FFF

// The size of the box's client area at 96 pixels per inch, before the look takes the
// ribbon's room away.
constexpr int kClientWidth = 364;
constexpr int kClientHeight = 240;
constexpr int kLogoSize = 48;

// The product picture: a desktop page and a handheld with the two arrows of a
// synchronization between them, drawn at `side` logical pixels for a screen of `ratio`
// device pixels per logical pixel.
QPixmap logoPicture(int side, qreal ratio) {
    QPixmap picture(QSize(side, side) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);

    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 48.0, side / 48.0);  // drawn on a 48 by 48 grid

    // The desktop's page, with lines of text.
    painter.setPen(QPen(QColor(0x8A9BB0), 1.2));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(3, 9, 22, 30), 2, 2);
    painter.setPen(QPen(QColor(0xB8C4D2), 1.6));
    for (int line = 0; line < 5; ++line) {
        painter.drawLine(QPointF(7, 15 + line * 5), QPointF(line % 2 ? 17 : 21, 15 + line * 5));
    }

    // The handheld: a dark body, a blue screen, one button.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x34495E));
    painter.drawRoundedRect(QRectF(25, 4, 20, 40), 4, 4);
    QLinearGradient screen(QPointF(0, 8), QPointF(0, 32));
    screen.setColorAt(0, QColor(0xCFE6FF));
    screen.setColorAt(1, QColor(0x5B9BD8));
    painter.setBrush(screen);
    painter.drawRect(QRectF(28, 8, 14, 24));
    painter.setBrush(QColor(0x95A8BC));
    painter.drawEllipse(QPointF(35, 38), 2.2, 2.2);

    // One arrow each way between the two.
    auto arrow = [&painter](const QColor& colour, qreal y, bool rightwards) {
        const qreal tail = rightwards ? 12 : 36;
        const qreal head = rightwards ? 36 : 12;
        const qreal back = rightwards ? -6 : 6;
        painter.setPen(QPen(colour, 3, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(tail, y), QPointF(head + back / 2, y));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        QPainterPath tip;
        tip.moveTo(head, y);
        tip.lineTo(head + back, y - 5);
        tip.lineTo(head + back, y + 5);
        tip.closeSubpath();
        painter.drawPath(tip);
    };
    arrow(kVersionOrange, 18, true);
    arrow(kTitleBlue, 29, false);
    return picture;
}

QFont arialBold(qreal pointSize) {
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);  // a metric-compatible face where Arial is missing
    font.setBold(true);
    font.setPointSizeF(pointSize);
    return font;
}

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* made = new QLabel(text, parent);
    made->setObjectName(QLatin1String(name));
    made->setTextFormat(Qt::PlainText);
    return made;
}

void setTextColour(QLabel& target, const QColor& colour) {
    QPalette palette = target.palette();
    palette.setColor(QPalette::WindowText, colour);
    target.setPalette(palette);
}

}  // namespace

TAboutFrm::TAboutFrm(const Look& look, UrlOpener open, QWidget* parent)
    : QDialog(parent), open_(std::move(open)) {
    setObjectName(QStringLiteral("AboutFrm"));
    setWindowTitle(QStringLiteral("About QY PPC Sync"));
    setWindowFlags(windowFlags() | Qt::MSWindowsFixedSizeDialogHint);

    QWidget* panel = addRibbonAndPanel(*this);

    // The application's font sizes everything; the title and the version are larger.
    const qreal basePoints = QFontInfo(font()).pointSizeF();
    const int margin = scaledPixels(*this, 12);

    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, scaledPixels(*this, 10), 0, scaledPixels(*this, 10));
    column->setSpacing(scaledPixels(*this, 8));

    auto* heading = new QHBoxLayout;
    heading->setContentsMargins(margin, 0, margin, 0);
    heading->setSpacing(scaledPixels(*this, 12));
    auto* logo = label(panel, "Image1", QString());
    logo->setPixmap(logoPicture(scaledPixels(*this, kLogoSize), devicePixelRatioF()));
    logo->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    heading->addWidget(logo, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    auto* title = label(panel, "Label1", QStringLiteral("QY Pocket PC Sync"));
    title->setFont(arialBold(basePoints + 5));
    setTextColour(*title, kTitleBlue);
    auto* version = label(panel, "Label2", QStringLiteral("version 4.0"));
    version->setFont(arialBold(basePoints + 1));
    setTextColour(*version, kVersionOrange);
    names->addWidget(title);
    names->addWidget(version);
    names->addStretch(1);
    heading->addLayout(names, 1);
    column->addLayout(heading);

    column->addWidget(addRule(*panel));

    auto* addresses = new QGridLayout;
    addresses->setContentsMargins(margin, 0, margin, 0);
    addresses->setHorizontalSpacing(scaledPixels(*this, 8));
    addresses->setVerticalSpacing(scaledPixels(*this, 4));
    const QString support = QString::fromUtf8(kSupportAddress);
    const QString web = QString::fromUtf8(kWebAddress);
    mailLink_ = label(panel, "Label4", support);
    webLink_ = label(panel, "Label6", web);
    for (QLabel* link : {mailLink_, webLink_}) {
        QFont linkFont = link->font();
        linkFont.setBold(true);
        linkFont.setUnderline(true);
        link->setFont(linkFont);
        link->setCursor(Qt::PointingHandCursor);
        setTextColour(*link, kLinkBlue);
        link->installEventFilter(this);
    }
    addresses->addWidget(label(panel, "Label3", QStringLiteral("E-Mail:")), 0, 0);
    addresses->addWidget(mailLink_, 0, 1);
    addresses->addWidget(label(panel, "Label5", QStringLiteral("Web:")), 1, 0);
    addresses->addWidget(webLink_, 1, 1);
    addresses->setColumnStretch(1, 1);
    column->addLayout(addresses);

    column->addStretch(1);
    QFrame* lowerRule = addRule(*panel);
    lowerRule->setObjectName(QStringLiteral("Shape2"));
    column->addWidget(lowerRule);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(margin, 0, margin, 0);
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), panel);
    ok->setObjectName(QStringLiteral("cxButton1"));
    ok->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // The default button takes Enter; QDialog gives Escape to reject(), which closes too.
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(ok);
    column->addLayout(buttons);

    setFixedSize(scaledPixels(*this, kClientWidth), scaledPixels(*this, kClientHeight));
    applyLook(*this, look);
}

bool TAboutFrm::eventFilter(QObject* watched, QEvent* event) {
    QLabel* link = watched == mailLink_ ? mailLink_ : watched == webLink_ ? webLink_ : nullptr;
    if (link == nullptr) {
        return QDialog::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::Enter:
            setTextColour(*link, kLinkHover);
            break;
        case QEvent::Leave:
            setTextColour(*link, kLinkBlue);
            break;
        case QEvent::MouseButtonRelease: {
            // A click is a press and a release of the left button over the label.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton &&
                link->rect().contains(mouse->position().toPoint())) {
                open_(link == mailLink_
                          ? QUrl(QStringLiteral("mailto:") + QString::fromUtf8(kSupportAddress))
                          : QUrl(QString::fromUtf8(kWebAddress)));
                return true;
            }
            break;
        }
        default:
            break;
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace app
