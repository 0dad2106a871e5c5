#include "app/ContactsFieldsForm.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>

#include "app/DialogParts.h"

namespace app {
namespace {

constexpr int kClientWidth = 421;
constexpr int kClientHeight = 350;

// The row of the first item whose text equals `text` without regard to case, or -1.
int rowOf(const QListWidget& list, const QString& text) {
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->text().compare(text, Qt::CaseInsensitive) == 0) {
            return row;
        }
    }
    return -1;
}

// Takes the item at `row` out of `source` and adds it to the end of `target`, unless `target`
// holds an equal text already: then the item just leaves `source`, so that no field is ever
// listed twice on the right.
void moveRow(QListWidget& source, int row, QListWidget& target) {
    QListWidgetItem* item = source.takeItem(row);
    if (rowOf(target, item->text()) >= 0) {
        delete item;
        return;
    }
    target.addItem(item);
}

// The selected item of `source`, moved; nothing without a selection.
void moveSelected(QListWidget& source, QListWidget& target) {
    const QList<QListWidgetItem*> chosen = source.selectedItems();
    if (chosen.isEmpty()) {
        return;
    }
    moveRow(source, source.row(chosen.first()), target);
    source.clearSelection();
}

void moveAll(QListWidget& source, QListWidget& target) {
    while (source.count() > 0) {
        moveRow(source, 0, target);
    }
}

QLabel* boldLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* made = new QPushButton(text, parent);
    made->setObjectName(name);
    return made;
}

QListWidget* fieldList(const char* name, QWidget* parent) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

}  // namespace

TContactsFieldsFrm::TContactsFieldsFrm(const FieldMap& map, const Look& look, SaveSelection save,
                                       win::MessageBoxes& boxes, std::function<void()> help,
                                       QWidget* parent)
    : QDialog(parent), map_(map), save_(std::move(save)), boxes_(boxes), help_(std::move(help)) {
    setObjectName("TContactsFieldsFrm");
    setWindowTitle("Contacts Fields Optons");
    setFont(dialogFont());

    QWidget* panel = addRibbonAndPanel(*this);

    auto* intro = new QLabel(
        "Using this dialog box you can select Contacts fields, which will be synchronized "
        "with Pocket PC.",
        panel);
    intro->setObjectName("Label2");
    intro->setWordWrap(true);

    available_ = fieldList("cxListBox1", panel);
    selected_ = fieldList("cxListBox2", panel);

    auto* addAll = button(">>", "cxButton3", panel);
    auto* add = button(">", "cxButton4", panel);
    auto* remove = button("<", "cxButton5", panel);
    auto* removeAll = button("<<", "cxButton6", panel);
    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (QPushButton* move : {addAll, add, remove, removeAll}) {
        move->setFixedWidth(scaledPixels(*this, 40));
        moves->addWidget(move);
    }
    moves->addStretch(1);

    auto* lists = new QGridLayout;
    lists->addWidget(boldLabel("Available fields:", "Label14", panel), 0, 0);
    lists->addWidget(boldLabel("Synchronize fields:", "Label15", panel), 0, 2);
    lists->addWidget(available_, 1, 0);
    lists->addLayout(moves, 1, 1);
    lists->addWidget(selected_, 1, 2);
    lists->setColumnStretch(0, 1);  // the two lists equally wide
    lists->setColumnStretch(2, 1);

    const ClosingButtons closing = addClosingButtons(*this, *panel);

    auto* content = new QVBoxLayout(panel);
    content->setContentsMargins(10, 8, 10, 8);
    content->addWidget(intro);
    content->addLayout(lists, 1);
    content->addWidget(addRule(*panel));
    content->addLayout(closing.row);

    connect(closing.ok, &QPushButton::clicked, this, &TContactsFieldsFrm::cxButton1Click);
    connect(addAll, &QPushButton::clicked, this, &TContactsFieldsFrm::cxButton3Click);
    connect(add, &QPushButton::clicked, this, &TContactsFieldsFrm::cxButton4Click);
    connect(remove, &QPushButton::clicked, this, &TContactsFieldsFrm::cxButton5Click);
    connect(removeAll, &QPushButton::clicked, this, &TContactsFieldsFrm::cxButton6Click);
    // A double click selects the item first, so it moves as ">" or "<" would move it.
    connect(available_, &QListWidget::itemDoubleClicked, this, &TContactsFieldsFrm::cxButton4Click);
    connect(selected_, &QListWidget::itemDoubleClicked, this, &TContactsFieldsFrm::cxButton5Click);

    setFixedSize(scaledPixels(*this, kClientWidth), scaledPixels(*this, kClientHeight));
    applyLook(*this, look);
}

void TContactsFieldsFrm::cxButton1Click() {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(selected_->count()));
    for (int row = 0; row < selected_->count(); ++row) {
        names.push_back(selected_->item(row)->text().toStdString());
    }
    try {
        save_(names);
    } catch (const std::exception& error) {
        // The choice stays on screen, so that the person can try again or cancel.
        boxes_.showError(error.what());
        return;
    }
    accept();
}

void TContactsFieldsFrm::cxButton2Click() {
    reject();
}

void TContactsFieldsFrm::cxButton3Click() {
    moveAll(*available_, *selected_);
}

void TContactsFieldsFrm::cxButton4Click() {
    moveSelected(*available_, *selected_);
}

void TContactsFieldsFrm::cxButton5Click() {
    moveSelected(*selected_, *available_);
}

void TContactsFieldsFrm::cxButton6Click() {
    moveAll(*selected_, *available_);
}

void TContactsFieldsFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A spontaneous show is a minimized dialog restored: the person's moves so far stay.
    if (event->spontaneous()) {
        return;
    }
    available_->clear();
    selected_->clear();
    for (const std::string& value : map_.values) {
        available_->addItem(QString::fromStdString(value));
    }
    for (const SelectedField& field : map_.selected) {
        const std::string organizerName = map_.OrganizerNameOf(field.name);
        if (organizerName.empty()) {
            continue;  // a name the catalogue does not have: not shown, and gone after "OK"
        }
        // A field selected twice in the file is listed once.
        const int row = rowOf(*available_, QString::fromStdString(organizerName));
        if (row >= 0) {
            moveRow(*available_, row, *selected_);
        }
    }
}

void TContactsFieldsFrm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F1) {
        if (help_) {
            help_();
        }
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace app
