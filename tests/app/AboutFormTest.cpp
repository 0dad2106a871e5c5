// The About box: its texts, its size, its two links and the keys that close it.

#include <QFontInfo>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest>

#include <vector>

#include "ModalDialog.h"
#include "app/AboutForm.h"
#include "app/BuildSettings.h"
#include "app/RibbonStrip.h"

namespace {

QLabel* labelOf(QWidget& box, const char* name) {
    // The search covers nested children, so a label is found whichever panel holds it. An unknown
    // name gives null.
    return box.findChild<QLabel*>(QLatin1String(name));
}

QColor textColour(const QLabel& label) {
    // Reads the label's palette, so colours are compared without rendering anything.
    return label.palette().color(QPalette::WindowText);
}

}  // namespace

// Each test builds its own box with recorder() as the URL opener, so a clicked link ends up in
// opened_ instead of starting another program. Qt Test calls init() before every test function and
// data row, which keeps addresses from carrying over, and it feeds each _data slot's rows to the
// slot of the same name.
class AboutFormTest : public QObject {
    Q_OBJECT

private:
    std::vector<QUrl> opened_;
    // The opener captures this test object, so it must not be called after the object is gone.
    app::UrlOpener recorder() {
        return [this](const QUrl& url) {
            opened_.push_back(url);
            return true;
        };
    }

private slots:
    void init() { opened_.clear(); }

    void contents() {
        app::TAboutFrm box({app::colourSchemeFor(2), false}, recorder());
        QCOMPARE(box.windowTitle(), QString("About QY PPC Sync"));

        const struct {
            const char* name;
            QString text;
        } texts[] = {
            {"Label1", "QY Pocket PC Sync"},
            {"Label2", "version 4.0"},
            {"Label3", "E-Mail:"},
            {"Label4", app::kSupportAddress},
            {"Label5", "Web:"},
            {"Label6", app::kWebAddress},
        };
        for (const auto& expected : texts) {
            QLabel* label = labelOf(box, expected.name);
            // QVERIFY2 leaves the test function when it fails, so the next line never dereferences
            // null, and the message names the absent label.
            QVERIFY2(label != nullptr, expected.name);
            QCOMPARE(label->text(), expected.text);
        }
        QVERIFY(!labelOf(box, "Image1")->pixmap().isNull());

        QLabel* title = labelOf(box, "Label1");
        QLabel* version = labelOf(box, "Label2");
        QCOMPARE(textColour(*title), QColor("#0551D8"));
        QCOMPARE(textColour(*version), QColor("#FD6601"));
        QVERIFY(title->font().bold() && version->font().bold());
        QVERIFY(title->font().family().startsWith("Arial"));
        // Everything else is in the application's font, at its size.
        QCOMPARE(QFontInfo(labelOf(box, "Label3")->font()).pointSizeF(),
                 QFontInfo(QApplication::font()).pointSizeF());

        for (const char* name : {"Label4", "Label6"}) {
            QLabel* link = labelOf(box, name);
            QVERIFY(link->font().bold() && link->font().underline());
            QCOMPARE(textColour(*link), QColor("#2B5EC4"));
            QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
        }
        auto* ok = box.findChild<QPushButton*>("cxButton1");
        QVERIFY(ok != nullptr);
        QCOMPARE(ok->text(), QString("OK"));
        // QDialog presses its default button on Enter, the behaviour that keysClose() exercises.
        QVERIFY(ok->isDefault());
        QVERIFY(box.findChild<QFrame*>("Shape1") && box.findChild<QFrame*>("Shape2"));
    }

    void sizeAndLook_data() {
        QTest::addColumn<bool>("ribbonShown");
        QTest::newRow("ribbon hidden") << false;
        QTest::newRow("ribbon shown") << true;
    }

    void sizeAndLook() {
        QFETCH(bool, ribbonShown);
        const app::Look look{app::colourSchemeFor(6), ribbonShown};
        app::TAboutFrm box(look, recorder());
        // 364 by 240 as designed, the strip's room taken away by the look; not resizable.
        const int height = app::scaledPixels(box, 240) -
                           app::scaledPixels(box, app::kRibbonHeight) +
                           (ribbonShown ? app::scaledPixels(box, app::kRibbonAllowance) : 0);
        QCOMPARE(box.size(), QSize(app::scaledPixels(box, 364), height));
        QCOMPARE(box.minimumSize(), box.maximumSize());

        auto* ribbon = box.findChild<app::RibbonStrip*>("dxRibbon1");
        QVERIFY(ribbon != nullptr);
        // isHidden() reads the widget's own flag and so works before the box is shown; isVisible()
        // would be false for both rows here.
        QCOMPARE(ribbon->isHidden(), !ribbonShown);
        QCOMPARE(box.findChild<QWidget*>("Panel1")->palette().color(QPalette::Window),
                 look.scheme.panel);
        QCOMPARE(box.findChild<QFrame*>("Shape1")->palette().color(QPalette::Window),
                 look.scheme.rule);

        // Every control fits in the fixed box: nothing is cut off.
        QVERIFY(box.layout()->minimumSize().height() <= box.height());
        QVERIFY(box.layout()->minimumSize().width() <= box.width());
        // The layout gives the labels their final sizes when the box is shown, so the comparisons
        // with sizeHint() have to come after this.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        for (const char* name : {"Label1", "Label2", "Label4", "Label6"}) {
            QLabel* label = labelOf(box, name);
            QVERIFY2(label->width() >= label->sizeHint().width(), name);
            QVERIFY2(label->height() >= label->sizeHint().height(), name);
        }
        auto* ok = box.findChild<QPushButton*>("cxButton1");
        // The button's own position is relative to its direct parent, so it is mapped to the box
        // before the two rectangles are compared.
        const QRect okArea(ok->mapTo(&box, QPoint(0, 0)), ok->size());
        QVERIFY(box.rect().contains(okArea));
    }

    void linksOpenTheirAddresses() {
        app::TAboutFrm box({app::colourSchemeFor(2), false}, recorder());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        QTest::mouseClick(labelOf(box, "Label4"), Qt::LeftButton);
        QTest::mouseClick(labelOf(box, "Label6"), Qt::LeftButton);
        // Another button, or a release away from the label, opens nothing.
        QTest::mouseClick(labelOf(box, "Label6"), Qt::RightButton);
        QLabel* web = labelOf(box, "Label6");
        QTest::mousePress(web, Qt::LeftButton);
        // The point is in the label's coordinates, so (-5, -5) lies beyond its top left corner.
        QTest::mouseRelease(web, Qt::LeftButton, {}, QPoint(-5, -5));

        // Four gestures were made and only the first two may count; a right click or a stray
        // release that opened something would appear as a third entry.
        QCOMPARE(opened_.size(), std::size_t{2});
        QCOMPARE(opened_[0], QUrl(QString("mailto:") + app::kSupportAddress));
        QCOMPARE(opened_[0].scheme(), QString("mailto"));
        QCOMPARE(opened_[1], QUrl(app::kWebAddress));
        // Following a link must leave the box open.
        QVERIFY(box.isVisible());
    }

    void linksLightUpUnderTheMouse() {
        app::TAboutFrm box({app::colourSchemeFor(2), false}, recorder());
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QLabel* mail = labelOf(box, "Label4");
        QLabel* web = labelOf(box, "Label6");

        // Sending the events directly keeps the test from having to move the real pointer, and
        // sendEvent() returns only after delivery, so the colour can be read on the next line.
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QApplication::sendEvent(mail, &enter);
        QCOMPARE(textColour(*mail), QColor("#FF6F4B"));
        // The other link stays blue: hovering affects one label at a time.
        QCOMPARE(textColour(*web), QColor("#2B5EC4"));

        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(mail, &leave);
        QCOMPARE(textColour(*mail), QColor("#2B5EC4"));

        // The hover colour survives a new look, and the link goes back to blue after it.
        QApplication::sendEvent(web, &enter);
        // The look changes while web is still hovered, between its enter and leave events.
        app::applyLook(box, {app::colourSchemeFor(7), false});
        QCOMPARE(textColour(*web), QColor("#FF6F4B"));
        QApplication::sendEvent(web, &leave);
        QCOMPARE(textColour(*web), QColor("#2B5EC4"));
    }

    void keysClose_data() {
        // Both enums travel as int, which needs no metatype registration; keysClose() casts the
        // key back.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("result");
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(QDialog::Accepted);
        // Qt gives the main Enter key and the keypad's different codes, so each needs its own row.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(QDialog::Accepted);
        QTest::newRow("Escape") << int(Qt::Key_Escape) << int(QDialog::Rejected);
    }

    void keysClose() {
        QFETCH(int, key);
        QFETCH(int, result);
        app::TAboutFrm box({app::colourSchemeFor(2), true}, recorder());
        QWidget* shown = nullptr;
        bool closedByKey = false;
        // Registered before exec(), which blocks until the box closes. The captured locals outlive
        // the callback because exec() returns within this function.
        whenModal([&](QWidget& modal) {
            shown = &modal;
            QTest::keyClick(&modal, Qt::Key(key));
            // Read straight after the key, since once exec() has returned the box is hidden
            // whatever closed it.
            closedByKey = !modal.isVisible();
        });
        QCOMPARE(box.exec(), result);
        // Confirms that the key went to this box and not to some other modal window; only the
        // address is compared.
        QCOMPARE(shown, &box);
        QVERIFY(closedByKey);
        // Closing by key must not follow a link as a side effect.
        QVERIFY(opened_.empty());
    }

    void okButtonCloses() {
        app::TAboutFrm box({app::colourSchemeFor(2), false}, recorder());
        bool closedByClick = false;
        whenModal([&](QWidget& modal) {
            QTest::mouseClick(modal.findChild<QPushButton*>("cxButton1"), Qt::LeftButton);
            // Taken inside the callback for the same reason as in keysClose(): it ties the closing
            // to the click itself.
            closedByClick = !modal.isVisible();
        });
        QCOMPARE(box.exec(), int(QDialog::Accepted));
        QVERIFY(closedByClick);
    }
};

// Supplies main() with the QApplication that widgets need. The moc include after it is required
// because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AboutFormTest)
#include "AboutFormTest.moc"
