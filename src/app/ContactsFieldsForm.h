#pragma once
// The contact field dialog: the fields of the organizer's catalogue that the map offers, on
// the left those that stay on the desktop and on the right those that travel, with moves
// between the two lists. "OK" saves the right list as the new selection.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "app/Look.h"
#include "organizerdb/FieldMap.h"
#include "platform/win/Reporting.h"

class QListWidget;

namespace app {

class TContactsFieldsFrm : public QDialog {
    Q_OBJECT
public:
    // Saves the organizer names of the right list, in order; throws when it cannot (the
    // dialog then shows the error and stays open).
    using SaveSelection = std::function<void(const std::vector<std::string>& organizerNames)>;

    // Takes `look` at once; fills its lists from `map` when shown. F1 calls `help`.
    TContactsFieldsFrm(const FieldMap& map, const Look& look, SaveSelection save,
                       win::MessageBoxes& boxes, std::function<void()> help,
                       QWidget* parent = nullptr);

public slots:
    void cxButton1Click();  // "OK"
    void cxButton2Click();  // "Cancel"
    void cxButton3Click();  // ">>"
    void cxButton4Click();  // ">"
    void cxButton5Click();  // "<"
    void cxButton6Click();  // "<<"

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    FieldMap map_;
    SaveSelection save_;
    win::MessageBoxes& boxes_;
    std::function<void()> help_;
    QListWidget* available_ = nullptr;  // cxListBox1
    QListWidget* selected_ = nullptr;   // cxListBox2
};

}  // namespace app
