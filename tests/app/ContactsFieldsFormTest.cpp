// The contact field dialog against the field map the program ships, with a selection of our
// own: what it shows, its moves, and what "OK" and "Cancel" do to the file.

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

#include "ModalDialog.h"
#include "TempFolder.h"
#include "app/ContactsFieldsForm.h"
#include "app/RibbonStrip.h"
#include "organizerdb/FieldMap.h"
#include "platform/win/ProfileFile.h"
#include "platform/win/Reporting.h"

namespace fs = std::filesystem;

namespace {

// The organizer names of the selection below, in the order the file holds them: "ab_worktel"
// finds its key without regard to case, and "AB_NOSUCHFIELD" is not in the catalogue.
const QStringList kShownSelection{"Business Phone", "First Name", "E-mail"};

fs::path shippedMap() {
    return fs::path(QCoreApplication::applicationDirPath().toStdString()) / kFieldMapFileName;
}

std::string bytesOf(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The organizer names of the shipped catalogue in map order, without `removed`, then
// `appended`. Read from the shipped file, as the tests' own copies hold the same catalogue and
// a table of cases is built before any test's copy is made.
QStringList catalogueWithout(const QStringList& removed, const QStringList& appended = {}) {
    QStringList names;
    for (const auto& value : LoadFieldMap(shippedMap()).values) {
        const QString name = QString::fromStdString(value);
        if (!removed.contains(name)) {
            names << name;
        }
    }
    return names + appended;
}

QStringList textsOf(const QListWidget& list) {
    QStringList texts;
    for (int row = 0; row < list.count(); ++row) {
        texts << list.item(row)->text();
    }
    return texts;
}

QStringList toStrings(const std::vector<std::string>& names) {
    QStringList strings;
    for (const auto& name : names) {
        strings << QString::fromStdString(name);
    }
    return strings;
}

QStringList selectedNames(const FieldMap& map) {
    QStringList names;
    for (const auto& field : map.selected) {
        names << QString::fromStdString(field.name);
    }
    return names;
}

QListWidget* leftList(const QWidget& dialog) {
    return dialog.findChild<QListWidget*>("cxListBox1");
}

QListWidget* rightList(const QWidget& dialog) {
    return dialog.findChild<QListWidget*>("cxListBox2");
}

void click(const QWidget& dialog, const char* button) {
    QTest::mouseClick(dialog.findChild<QPushButton*>(button), Qt::LeftButton);
}

// Plays moves as a person would: ">>" and "<<" press those buttons; ">" or "<" alone press
// the button with nothing selected; ">Name" selects Name in the left list and presses ">",
// "<Name" likewise from the right.
void perform(const QWidget& dialog, const QStringList& steps) {
    for (const QString& step : steps) {
        if (step == ">>" || step == "<<") {
            click(dialog, step == ">>" ? "cxButton3" : "cxButton6");
            continue;
        }
        const bool toRight = step.startsWith('>');
        QListWidget* source = toRight ? leftList(dialog) : rightList(dialog);
        source->clearSelection();
        const QString name = step.mid(1);
        if (!name.isEmpty()) {
            const auto found = source->findItems(name, Qt::MatchExactly);
            QVERIFY2(found.size() == 1, qPrintable("no single " + name + " to move"));
            source->setCurrentItem(found.first());
        }
        click(dialog, toRight ? "cxButton4" : "cxButton5");
    }
}

}  // namespace

class ContactsFieldsFormTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempFolder> folder_;
    fs::path mapFile_;
    FieldMap map_;
    std::unique_ptr<win::RecordingReporting> boxes_;
    int helpCalls_ = 0;
    int saves_ = 0;
    // Where "OK" saves: the map of the file, unless a test points it elsewhere.
    FieldMap* target_ = nullptr;

    std::unique_ptr<app::TContactsFieldsFrm> makeDialog() {
        auto save = [this](const std::vector<std::string>& names) {
            ++saves_;
            SaveFieldSelection(*target_, names);
        };
        return std::make_unique<app::TContactsFieldsFrm>(map_, app::Look{}, save, *boxes_,
                                                         [this] { ++helpCalls_; });
    }

private slots:
    void init() {
        folder_ = std::make_unique<TempFolder>("deskbridge-fields");
        mapFile_ = *folder_ / kFieldMapFileName;
        fs::copy_file(shippedMap(), mapFile_);
        win::ProfileFile(mapFile_).replaceSection(
            "ab_included_fields",
            {{"ab_worktel", ""}, {"AB_NOSUCHFIELD", ""}, {"AB_FIRSTNAME", ""}, {"AB_EMAIL", ""}});
        map_ = LoadFieldMap(mapFile_);
        QVERIFY(!map_.problem);
        boxes_ = std::make_unique<win::RecordingReporting>();
        helpCalls_ = 0;
        saves_ = 0;
        target_ = &map_;
    }

    void cleanup() { folder_.reset(); }

    void showsItsControlsAndTexts() {
        const auto dialog = makeDialog();

        QCOMPARE(dialog->windowTitle(), QString("Contacts Fields Optons"));
        const auto* intro = dialog->findChild<QLabel*>("Label2");
        QCOMPARE(intro->text(), QString("Using this dialog box you can select Contacts fields, "
                                        "which will be synchronized with Pocket PC."));
        QVERIFY(intro->wordWrap());
        for (const auto& [name, text] : {std::pair{"Label14", "Available fields:"},
                                         std::pair{"Label15", "Synchronize fields:"}}) {
            const auto* label = dialog->findChild<QLabel*>(name);
            QCOMPARE(label->text(), QString(text));
            QVERIFY(label->font().bold());
        }
        for (const auto& [name, text] :
             {std::pair{"cxButton3", ">>"}, std::pair{"cxButton4", ">"},
              std::pair{"cxButton5", "<"}, std::pair{"cxButton6", "<<"},
              std::pair{"cxButton1", "OK"}, std::pair{"cxButton2", "Cancel"}}) {
            QCOMPARE(dialog->findChild<QPushButton*>(name)->text(), QString(text));
        }
        QVERIFY(dialog->findChild<QPushButton*>("cxButton1")->isDefault());
        QVERIFY(leftList(*dialog) != nullptr && rightList(*dialog) != nullptr);
        QCOMPARE(dialog->findChild<QFrame*>("Shape1")->height(), 1);
        QVERIFY(dialog->findChild<app::RibbonStrip*>("dxRibbon1") != nullptr);
        QVERIFY(dialog->findChild<QWidget*>("Panel1") != nullptr);
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QCOMPARE(dialog->width(), app::scaledPixels(*dialog, 421));
    }

    // A selected field is on the right only; a name the catalogue lacks is not shown; and each
    // showing starts again from the map, whatever was moved before.
    void showingPutsTheSelectionOnTheRightOnly() {
        const auto dialog = makeDialog();
        dialog->show();

        QCOMPARE(textsOf(*rightList(*dialog)), kShownSelection);
        QCOMPARE(textsOf(*leftList(*dialog)), catalogueWithout(kShownSelection));

        perform(*dialog, {">>"});
        dialog->hide();
        dialog->show();
        QCOMPARE(textsOf(*rightList(*dialog)), kShownSelection);
        QCOMPARE(textsOf(*leftList(*dialog)), catalogueWithout(kShownSelection));
    }

    void movesBetweenTheLists_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("right");
        const QStringList available = catalogueWithout(kShownSelection);

        QTest::newRow("nothing selected") << QStringList{">", "<"} << available << kShownSelection;
        QTest::newRow("one each way")
            << QStringList{">Home City", "<First Name"}
            << catalogueWithout(kShownSelection + QStringList{"Home City"}, {"First Name"})
            << QStringList{"Business Phone", "E-mail", "Home City"};
        QTest::newRow(">>") << QStringList{">>"} << QStringList{} << kShownSelection + available;
        QTest::newRow("<<") << QStringList{"<<"} << available + kShownSelection << QStringList{};
        QTest::newRow(">> then <<")
            << QStringList{">>", "<<"} << kShownSelection + available << QStringList{};
    }

    void movesBetweenTheLists() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, left);
        QFETCH(QStringList, right);
        const auto dialog = makeDialog();
        dialog->show();

        perform(*dialog, steps);

        QCOMPARE(textsOf(*leftList(*dialog)), left);
        QCOMPARE(textsOf(*rightList(*dialog)), right);
        QCOMPARE(saves_, 0);
    }

    void aDoubleClickMovesTheItem() {
        const auto dialog = makeDialog();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));

        for (auto* list : {leftList(*dialog), rightList(*dialog)}) {
            // Over to the right, then back from there to the end of the left.
            QListWidgetItem* item = list->findItems("Pager", Qt::MatchExactly).value(0);
            QVERIFY(item != nullptr);
            list->scrollToItem(item);
            // A double click as the window system delivers it: a click, then the second press
            // as a double click, then its release.
            const QPoint where = list->visualItemRect(item).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, where);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, where);
            QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, where);
        }

        QCOMPARE(textsOf(*leftList(*dialog)),
                 catalogueWithout(kShownSelection + QStringList{"Pager"}, {"Pager"}));
        QCOMPARE(textsOf(*rightList(*dialog)), kShownSelection);
    }

    // A field selected twice in the file is listed once.
    void aFieldSelectedTwiceIsListedOnce() {
        map_.selected.push_back({"ab_email", -1});
        const auto dialog = makeDialog();
        dialog->show();

        QCOMPARE(textsOf(*rightList(*dialog)), kShownSelection);
        QCOMPARE(textsOf(*leftList(*dialog)), catalogueWithout(kShownSelection));
    }

    // Two catalogue names that differ only in case are one field to the lists: ">" on the one
    // whose equal is on the right already takes it from the left and adds nothing.
    void aMoveOntoAnEqualTextOnlyLeavesTheSource() {
        map_.keys.push_back("AB_EMAIL_AGAIN");
        map_.values.push_back("e-mail");
        const auto dialog = makeDialog();
        dialog->show();
        QCOMPARE(leftList(*dialog)->findItems("e-mail", Qt::MatchExactly).size(), 1);

        perform(*dialog, {">e-mail"});

        QCOMPARE(textsOf(*rightList(*dialog)), kShownSelection);
        QCOMPARE(textsOf(*leftList(*dialog)), catalogueWithout(kShownSelection));
    }

    void okSavesTheRightListInOrder_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("saved");
        QTest::newRow("as shown") << QStringList{}
                                  << QStringList{"AB_WORKTEL", "AB_FIRSTNAME", "AB_EMAIL"};
        QTest::newRow("chosen anew") << QStringList{"<<", ">Home City", ">E-mail", ">Pager"}
                                     << QStringList{"AB_HOMEADDR_CITY", "AB_EMAIL", "AB_PAGER"};
        QTest::newRow("none") << QStringList{"<<"} << QStringList{};
    }

    void okSavesTheRightListInOrder() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, saved);
        const QStringList catalogue = toStrings(win::ProfileFile(mapFile_).keyNames("ab_fields"));
        const auto dialog = makeDialog();
        dialog->show();

        perform(*dialog, steps);
        click(*dialog, "cxButton1");

        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QVERIFY(!dialog->isVisible());
        const win::ProfileFile written(mapFile_);
        QCOMPARE(toStrings(written.keyNames("ab_included_fields")), saved);
        for (const QString& name : saved) {
            QCOMPARE(QString::fromStdString(
                         written.readString("ab_included_fields", name.toStdString(), "no value")),
                     QString());
        }
        QCOMPARE(toStrings(written.keyNames("ab_fields")), catalogue);
        QCOMPARE(selectedNames(map_), saved);
        QVERIFY(boxes_->errors.empty());
    }

    void worksAsAModalDialog() {
        const auto dialog = makeDialog();
        whenModal([](QWidget& modal) {
            perform(modal, {">Pager"});
            // Enter in a list is the default button's, "OK".
            rightList(modal)->setFocus();
            QTest::keyClick(rightList(modal), Qt::Key_Return);
        });

        QCOMPARE(dialog->exec(), int(QDialog::Accepted));
        QCOMPARE(selectedNames(map_),
                 (QStringList{"AB_WORKTEL", "AB_FIRSTNAME", "AB_EMAIL", "AB_PAGER"}));
    }

    void cancelLeavesTheFileAsItWas_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Cancel") << false;
        QTest::newRow("Escape") << true;
    }

    void cancelLeavesTheFileAsItWas() {
        QFETCH(bool, byEscape);
        const std::string before = bytesOf(mapFile_);
        const auto dialog = makeDialog();
        dialog->show();

        perform(*dialog, {">>", "<First Name"});
        if (byEscape) {
            QTest::keyClick(dialog.get(), Qt::Key_Escape);
        } else {
            click(*dialog, "cxButton2");
        }

        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(saves_, 0);
        QVERIFY(bytesOf(mapFile_) == before);
        QCOMPARE(selectedNames(map_),
                 (QStringList{"ab_worktel", "AB_NOSUCHFIELD", "AB_FIRSTNAME", "AB_EMAIL"}));
        dialog->show();
        QCOMPARE(textsOf(*rightList(*dialog)), kShownSelection);
    }

    // A map whose folder is a regular file cannot be written, even by root: the error is shown,
    // the dialog stays with the person's choice, and a later "OK" that can save does.
    void okThatCannotSaveKeepsTheDialogOpen() {
        std::ofstream(*folder_ / "blocker") << "a file where a folder should be";
        FieldMap blocked = map_;
        blocked.file = *folder_ / "blocker" / kFieldMapFileName;
        target_ = &blocked;
        const std::string before = bytesOf(mapFile_);
        const auto dialog = makeDialog();
        dialog->show();

        perform(*dialog, {"<<", ">Pager"});
        click(*dialog, "cxButton1");

        QCOMPARE(boxes_->errors.size(), std::size_t{1});
        QVERIFY2(QString::fromStdString(boxes_->errors.front())
                     .contains(QString::fromStdString(blocked.file.string())),
                 boxes_->errors.front().c_str());
        QVERIFY(dialog->isVisible());
        QCOMPARE(textsOf(*rightList(*dialog)), QStringList{"Pager"});
        QCOMPARE(selectedNames(blocked), selectedNames(map_));
        QVERIFY(!fs::exists(blocked.file));
        QVERIFY(bytesOf(mapFile_) == before);

        target_ = &map_;
        click(*dialog, "cxButton1");
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(toStrings(win::ProfileFile(mapFile_).keyNames("ab_included_fields")),
                 QStringList{"AB_PAGER"});
    }

    void f1AsksForHelpFromAnyControl() {
        const auto dialog = makeDialog();
        dialog->show();

        QTest::keyClick(dialog.get(), Qt::Key_F1);
        QTest::keyClick(leftList(*dialog), Qt::Key_F1);
        QTest::keyClick(rightList(*dialog), Qt::Key_F1);
        QTest::keyClick(dialog->findChild<QPushButton*>("cxButton4"), Qt::Key_F1);

        QCOMPARE(helpCalls_, 4);
        QVERIFY(dialog->isVisible());
        QCOMPARE(saves_, 0);
    }
};

QTEST_MAIN(ContactsFieldsFormTest)
#include "ContactsFieldsFormTest.moc"
