// The notes of the last conversion run: every file that was stored with something approximated or
// left out, what it was and where. Shown after the run's "Done." when the run left notes; the notes
// can be saved as a tab-separated text file.
#pragma once

#include "convert/RunHost.h"

#include <QDialog>

#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

namespace cw {

inline const QString kNotesWindowTitle = QStringLiteral("Notes of the last run");

class NotesWindow : public QDialog {
    Q_OBJECT
public:
    explicit NotesWindow(QWidget* parent = nullptr);

    void setNotes(const std::vector<RunNote>& notes);
    const std::vector<RunNote>& notes() const { return m_notes; }

    // Writes the notes (notesText) to path through a temporary file renamed into place. Returns
    // false, with the reason in error, when it could not.
    bool saveTo(const QString& path, QString* error = nullptr) const;

    QTreeWidget* list = nullptr;
    QLabel* summary = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* closeButton = nullptr;

private:
    void saveClicked();

    std::vector<RunNote> m_notes;
};

} // namespace cw
