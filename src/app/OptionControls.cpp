/*
 * Copies the options between the widgets and a SyncOptions value, in both directions. The two
 * methods share one rule: a radio button's index in the direction array is the numeric value of
 * its SyncDirection, so reordering either one changes what a choice means. The pointers are used
 * unchecked, so the controls must be set before either method is called.
 */
#include "app/OptionControls.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

namespace app {

SyncOptions OptionControls::read() const {
    SyncOptions options;
    options.syncCalendar = calendar->isChecked();
    options.syncTasks = tasks->isChecked();
    options.syncContacts = contacts->isChecked();
    options.syncNotes = notes->isChecked();
    options.closeOrganizer = closeOrganizer->isChecked();
    options.runOrganizer = runOrganizer->isChecked();
    options.deleteRecords = deleteRecords->isChecked();
    // Stays in force when no button is checked; a checked button at index 2 gives the direction
    // with value 2.
    options.direction = SyncDirection::ToOrganizer;
    for (std::size_t i = 0; i < direction.size(); ++i) {
        if (direction[i]->isChecked()) {
            options.direction = static_cast<SyncDirection>(i);
        }
    }
    options.notesPath = notesPath->text().toStdString();
    return options;
}

void OptionControls::show(const SyncOptions& options) {
    calendar->setChecked(options.syncCalendar);
    tasks->setChecked(options.syncTasks);
    contacts->setChecked(options.syncContacts);
    notes->setChecked(options.syncNotes);
    closeOrganizer->setChecked(options.closeOrganizer);
    runOrganizer->setChecked(options.runOrganizer);
    deleteRecords->setChecked(options.deleteRecords);
    direction[static_cast<std::size_t>(options.direction)]->setChecked(true);
    notesPath->setText(QString::fromStdString(options.notesPath));
}

}  // namespace app
