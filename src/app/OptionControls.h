#pragma once
// The main window's controls that hold the program's options, and the one place that maps
// them to SyncOptions and back. The options live in these controls while the program runs:
// loaded into them before the window is first shown, read from them for each run and saved
// from them when the window closes.

#include <array>

#include "sync/SyncOptions.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace app {

struct OptionControls {
    QCheckBox* calendar = nullptr;       // cxCheckBox1
    QCheckBox* tasks = nullptr;          // cxCheckBox2
    QCheckBox* contacts = nullptr;       // cxCheckBox3
    QCheckBox* notes = nullptr;          // cxCheckBox4
    QCheckBox* closeOrganizer = nullptr; // cxCheckBox5
    QCheckBox* runOrganizer = nullptr;   // cxCheckBox6
    QCheckBox* deleteRecords = nullptr;  // cxCheckBox7
    // RadioButton1 to RadioButton3, by direction: to the organizer, to the handheld, both.
    std::array<QRadioButton*, 3> direction{};
    QLineEdit* notesPath = nullptr;      // cxTextEdit1

    SyncOptions read() const;
    void show(const SyncOptions& options);
};

}  // namespace app
