// The colour schemes the program shares with the organizer, and the look applyLook gives a
// window: the skin's palette, the panel and rule colours, the ribbon strip and the client
// height.

#include <QFrame>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QVBoxLayout>
#include <QtTest>

#include "app/Look.h"
#include "app/RibbonStrip.h"

namespace {

// A window built as the dialogs are: a ribbon strip on top, a panel holding a label and two
// rules, at a fixed or a free size.
struct TestWindow {
    // The children are parented to `window`, which deletes them when it is destroyed; the pointers
    // kept here own nothing. Object names are set as in the dialogs, since the tests expect
    // Panel1, Shape1 and Shape2 to be coloured by role.
    explicit TestWindow(bool fixedSize) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        ribbon = new app::RibbonStrip(&window);
        layout->addWidget(ribbon);
        panel = new QFrame(&window);
        panel->setObjectName("Panel1");
        layout->addWidget(panel, 1);
        auto* inner = new QVBoxLayout(panel);
        text = new QLabel("text", panel);
        inner->addWidget(text);
        for (const char* name : {"Shape1", "Shape2"}) {
            auto* rule = new QFrame(panel);
            rule->setObjectName(name);
            // One pixel high, so row 0 of a grabbed rule is the drawn line itself.
            rule->setFixedHeight(1);
            inner->addWidget(rule);
            rules.push_back(rule);
        }
        // A frame that is not a rule keeps the window's colours.
        notRule = new QFrame(panel);
        // Unlike the rules it has another name and no fixed height, and so must not receive the
        // rule colour.
        notRule->setObjectName("Bevel1");
        inner->addWidget(notRule);
        if (fixedSize) {
            // A fixed size sets the minimum and maximum as well, so a height change has to move
            // both limits; resize leaves them free.
            window.setFixedSize(300, 200);
        } else {
            window.resize(300, 200);
        }
    }

    QWidget window;
    app::RibbonStrip* ribbon = nullptr;
    QFrame* panel = nullptr;
    QLabel* text = nullptr;
    QList<QFrame*> rules;
    QFrame* notRule = nullptr;
};

// Reads the palette, not the screen. A child widget does not necessarily paint that colour, which
// is why the tests also check autoFillBackground and grab one rule.
QColor backgroundOf(const QWidget& widget) {
    return widget.palette().color(QPalette::Window);
}

// The lightness of the palette's window text against its window: the skins must keep text
// readable on the panels.
int contrast(const QPalette& palette, QPalette::ColorRole text, QPalette::ColorRole back) {
    return std::abs(palette.color(text).lightness() - palette.color(back).lightness());
}

}  // namespace

// Most tests apply a look to a TestWindow and read palettes, visibility and height back from it;
// pixels are examined only where painting itself is the question. Expected colours come from the
// scheme, whose values schemeTable pins down first.
class LookTest : public QObject {
    Q_OBJECT

private slots:
    void schemeTable_data() {
        QTest::addColumn<int>("scheme");
        // Separate from `scheme` because an unknown number is answered with another scheme, and
        // the result carries that scheme's number.
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("skin");
        // As an example of the byte order, the rule of scheme 1, #8C7464, is 0x0064748C in the
        // organizer's form.
        QTest::addColumn<QColor>("rule");
        QTest::addColumn<QColor>("panel");
        // The organizer's colours are 0x00BBGGRR: the hex below is those bytes reversed.
        QTest::newRow("1 Caramel") << 1 << 1 << "Caramel" << QColor("#8C7464") << QColor("#F7F5F1");
        QTest::newRow("2 iMaginary")
            << 2 << 2 << "iMaginary" << QColor("#A7A7A7") << QColor("#FAFAFA");
        QTest::newRow("3 Lilian") << 3 << 3 << "Lilian" << QColor("#929BC4") << QColor("#F9F9FB");
        QTest::newRow("4 MoneyTwins")
            << 4 << 4 << "MoneyTwins" << QColor("#88B0E4") << QColor("#E3F1FE");
        QTest::newRow("5 Blue") << 5 << 5 << "Blue" << QColor("#81A1CC") << QColor("#E3EFFF");
        QTest::newRow("6 Silver colours")
            << 6 << 6 << "MySkin_Silver" << QColor("#BEC7D0") << QColor("#F9FAFC");
        QTest::newRow("7 Black") << 7 << 7 << "Black" << QColor("#B6B6B6") << QColor("#E6E6E6");
        QTest::newRow("8 Office2007Blue")
            << 8 << 8 << "Office2007Blue" << QColor("#6593CF") << QColor("#E3EFFF");
        QTest::newRow("9 Office2007Silver")
            << 9 << 9 << "Office2007Silver" << QColor("#6F7074") << QColor("#F0F1F2");
        QTest::newRow("10 Office2007Black")
            << 10 << 10 << "Office2007Black" << QColor("#4C535C") << QColor("#F0F1F2");
        // Numbers outside 0 to 10 get scheme 2 in full: 11 is the first past the end and -1 the
        // first below. Zero has a meaning of its own and is tested apart.
        QTest::newRow("42 is 2") << 42 << 2 << "iMaginary" << QColor("#A7A7A7")
                                 << QColor("#FAFAFA");
        QTest::newRow("11 is 2") << 11 << 2 << "iMaginary" << QColor("#A7A7A7")
                                 << QColor("#FAFAFA");
        QTest::newRow("-1 is 2") << -1 << 2 << "iMaginary" << QColor("#A7A7A7")
                                 << QColor("#FAFAFA");
    }

    void schemeTable() {
        QFETCH(int, scheme);
        QFETCH(int, number);
        QFETCH(QString, skin);
        QFETCH(QColor, rule);
        QFETCH(QColor, panel);
        const app::ColourScheme got = app::colourSchemeFor(scheme);
        QCOMPARE(got.number, number);
        QCOMPARE(got.skinName, skin);
        QCOMPARE(got.rule, rule);
        QCOMPARE(got.panel, panel);
        // Holds for the fallback rows too: an unknown number must not turn into the desktop's
        // colours.
        QVERIFY(!got.followsSystem);
        QVERIFY(got.title.isValid());

        // Each skin keeps text readable on its own window, buttons and fields.
        const QPalette palette = app::skinPalette(got);
        // These compare the skin's colours with each other, before any panel colour is put over
        // them. Selected text is held to a lower limit, 60 instead of 100.
        QVERIFY(contrast(palette, QPalette::WindowText, QPalette::Window) > 100);
        QVERIFY(contrast(palette, QPalette::ButtonText, QPalette::Button) > 100);
        QVERIFY(contrast(palette, QPalette::Text, QPalette::Base) > 100);
        QVERIFY(contrast(palette, QPalette::HighlightedText, QPalette::Highlight) > 60);
        // ... and so does the text of the panels that applyLook colours.
        QVERIFY(std::abs(palette.color(QPalette::WindowText).lightness() - panel.lightness()) >
                100);
    }

    void schemeZeroFollowsTheDesktop() {
        // The application palette is shared by all tests in this program, so it is kept here and
        // put back at the end.
        const QPalette saved = QGuiApplication::palette();
        QPalette desktop = saved;
        // Two unlike colours, so that a swap of the sources would show: the panel comes from
        // Button and the rule from Mid.
        desktop.setColor(QPalette::Button, QColor("#123456"));
        desktop.setColor(QPalette::Mid, QColor("#654321"));
        QGuiApplication::setPalette(desktop);

        const app::ColourScheme zero = app::colourSchemeFor(0);
        QCOMPARE(zero.number, 0);
        QVERIFY(zero.skinName.isEmpty());
        QVERIFY(zero.followsSystem);
        QCOMPARE(zero.panel, QColor("#123456"));
        QCOMPARE(zero.rule, QColor("#654321"));
        QCOMPARE(app::skinPalette(zero).color(QPalette::Button), QColor("#123456"));

        // Asked again after the desktop's theme changed, it has the new colours.
        desktop.setColor(QPalette::Button, QColor("#ABCDEF"));
        // colourSchemeFor(0) must read the palette at each call; a scheme remembered from the
        // first call would still give #123456 here.
        QGuiApplication::setPalette(desktop);
        QCOMPARE(app::colourSchemeFor(0).panel, QColor("#ABCDEF"));
        QGuiApplication::setPalette(saved);
    }

    // Only 1 and 2 show the strip; 3 and -1 are the neighbours on either side of the known styles.
    void ribbonStyles_data() {
        QTest::addColumn<int>("style");
        QTest::addColumn<bool>("shown");
        QTest::newRow("0") << 0 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("2") << 2 << true;
        QTest::newRow("3") << 3 << false;
        QTest::newRow("-1") << -1 << false;
    }

    void ribbonStyles() {
        QFETCH(int, style);
        QFETCH(bool, shown);
        QCOMPARE(app::showsRibbon(style), shown);
    }

    void applyLookColoursTheWindow() {
        TestWindow test(false);
        // Scheme 4 has a panel of #E3F1FE and a rule of #88B0E4, different enough that mixing them
        // up fails below.
        const app::Look look{app::colourSchemeFor(4), false};
        app::applyLook(test.window, look);

        QCOMPARE(backgroundOf(test.window), look.scheme.panel);
        QCOMPARE(backgroundOf(*test.panel), look.scheme.panel);
        // Setting a palette colour does not by itself make a child widget fill its background, so
        // the flag is checked beside the colour.
        QVERIFY(test.window.autoFillBackground());
        QVERIFY(test.panel->autoFillBackground());
        for (QFrame* rule : test.rules) {
            QCOMPARE(backgroundOf(*rule), look.scheme.rule);
            // Both roles carry the rule colour, so a rule looks the same whether its background is
            // filled or its frame is drawn in the text colour.
            QCOMPARE(rule->palette().color(QPalette::WindowText), look.scheme.rule);
            QVERIFY(rule->autoFillBackground());
        }
        QCOMPARE(backgroundOf(*test.notRule), look.scheme.panel);
        // The skin's text colour reaches the controls.
        QCOMPARE(test.text->palette().color(QPalette::WindowText),
                 app::skinPalette(look.scheme).color(QPalette::WindowText));
        // A role other than the text colour, to show that the skin's palette reaches the label as
        // a whole.
        QCOMPARE(test.text->palette().color(QPalette::Button),
                 app::skinPalette(look.scheme).color(QPalette::Button));

        // A rule really is drawn in its colour.
        test.window.show();
        // The grab below is taken only once the window is on the screen and its layout has given
        // the rules their width.
        QVERIFY(QTest::qWaitForWindowExposed(&test.window));
        const QImage line = test.rules.front()->grab().toImage();
        QCOMPARE(QColor(line.pixel(line.width() / 2, 0)), look.scheme.rule);
    }

    void applyLookSwitchesSchemes() {
        // A second look replaces the first on every part, also on a window on the screen.
        TestWindow test(false);
        // The first look differs from the second in both scheme and strip, so anything left over
        // from it is noticed: panel #F7F5F1 must become #E6E6E6.
        app::applyLook(test.window, {app::colourSchemeFor(1), true});
        test.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&test.window));
        const app::Look black{app::colourSchemeFor(7), false};
        app::applyLook(test.window, black);
        QCOMPARE(backgroundOf(*test.panel), black.scheme.panel);
        // The last rule this time, so colouring only the first one found would not pass.
        QCOMPARE(backgroundOf(*test.rules.back()), black.scheme.rule);
        QVERIFY(test.ribbon->isHidden());
    }

    void applyLookRibbonAndHeight_data() {
        QTest::addColumn<bool>("fixedSize");
        QTest::addColumn<bool>("ribbonShown");
        QTest::newRow("free, shown") << false << true;
        QTest::newRow("free, hidden") << false << false;
        QTest::newRow("fixed, shown") << true << true;
        QTest::newRow("fixed, hidden") << true << false;
    }

    void applyLookRibbonAndHeight() {
        QFETCH(bool, fixedSize);
        QFETCH(bool, ribbonShown);
        TestWindow test(fixedSize);
        const app::Look look{app::colourSchemeFor(5), ribbonShown};
        app::applyLook(test.window, look);

        // The window has not been shown yet, so isVisible would be false in either case; isHidden
        // tells whether the strip itself is switched off.
        QCOMPARE(test.ribbon->isHidden(), !ribbonShown);
        QCOMPARE(test.ribbon->colour(), look.scheme.title);
        // The strip's full height always comes off the starting 200, and a shown strip gives back
        // only the allowance. Each part is scaled on its own, so a combined scaling could round
        // differently.
        const int expected =
            200 - app::scaledPixels(test.window, app::kRibbonHeight) +
            (ribbonShown ? app::scaledPixels(test.window, app::kRibbonAllowance) : 0);
        QCOMPARE(test.window.height(), expected);
        QCOMPARE(test.window.width(), 300);
        if (fixedSize) {
            // With a fixed size both limits must follow the new height, or the window would be
            // held at its old one.
            QCOMPARE(test.window.minimumHeight(), expected);
            QCOMPARE(test.window.maximumHeight(), expected);
        }

        // On the screen the window keeps its height, whatever the look.
        test.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&test.window));
        // Measured after showing, as the window system may have a say in the size. The look is
        // then applied with the strip reversed, which before showing would have changed the height
        // by the allowance.
        const int onScreen = test.window.height();
        app::applyLook(test.window, {look.scheme, !ribbonShown});
        QCOMPARE(test.window.height(), onScreen);
        // Now that the window is on the screen, isVisible gives the real state, and the strip must
        // still switch although the height stays.
        QCOMPARE(test.ribbon->isVisible(), !ribbonShown);
    }

    void applyLookOnAWindowWithoutParts() {
        // A window with no strip, panel or rules takes the colours and the height change.
        QWidget bare;
        bare.resize(120, 100);
        app::applyLook(bare, {app::colourSchemeFor(2), true});
        QCOMPARE(backgroundOf(bare), app::colourSchemeFor(2).panel);
        // The same sum as for a full window, from 100: the height change does not depend on a
        // strip being found.
        QCOMPARE(bare.height(), 100 - app::scaledPixels(bare, app::kRibbonHeight) +
                                    app::scaledPixels(bare, app::kRibbonAllowance));
    }

    void ribbonStripShowsTheTitle() {
        // The strip paints its colour and the window's title in a colour that stands out.
        for (const QColor& colour : {QColor("#3A3A3A"), QColor("#DCE2EA")}) {
            QWidget window;
            // Broad letters with upright strokes, so the middle row sampled below is sure to cross
            // some of them.
            window.setWindowTitle("MMMMMMMM");
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* strip = new app::RibbonStrip(&window);
            layout->addWidget(strip);
            // The stretch takes the spare height; the strip keeps its own, which is compared
            // below.
            layout->addStretch();
            window.resize(300, 100);
            strip->setColour(colour);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QCOMPARE(strip->height(), app::scaledPixels(*strip, app::kRibbonHeight));

            const QImage image = strip->grab().toImage();
            // Just inside the left edge, where the title should not reach. The margin of 30 allows
            // for some shading in the strip's colour. Positions come from the image's own size,
            // which can exceed the widget's on a scaled screen.
            QColor corner = image.pixelColor(1, image.height() / 2);
            QVERIFY(std::abs(corner.lightness() - colour.lightness()) < 30);
            int strongest = 0;
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, image.height() / 2);
                // Keeps the largest distance from the strip's colour along the row, whichever way
                // the title differs.
                strongest = std::max(strongest, std::abs(pixel.lightness() - colour.lightness()));
            }
            // #3A3A3A has a lightness of 58, so some pixel must be lighter than 178; #DCE2EA has
            // 227, so some pixel must be darker than 107.
            QVERIFY2(strongest > 120, "the title does not stand out from the strip");
        }
    }
};

QTEST_MAIN(LookTest)
#include "LookTest.moc"
