/*
 * Builds the dialog that lists one conversion run's notes, one row per note, with a summary above
 * and Save and Close buttons below. setNotes keeps its own copy of the notes, refills the list and
 * rewrites the summary. saveTo writes that kept copy through notesText, so a saved file matches
 * what was last passed to setNotes. The Save button reaches saveTo through saveClicked, which asks
 * for a path first and reports a failure in a message box.
 */
#include "app/gui/NotesWindow.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QSet>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cw {

NotesWindow::NotesWindow(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NotesWindow"));
    setWindowTitle(kNotesWindowTitle);
    summary = new QLabel(this);
    summary->setWordWrap(true);
    list = new QTreeWidget(this);
    list->setObjectName(QStringLiteral("NotesList"));
    list->setRootIsDecorated(false);
    // Column 0 shows only the file name, column 1 the note (prefixed for lost content) and column
    // 2 where it occurred.
    list->setHeaderLabels({QStringLiteral("File"), QStringLiteral("What was approximated or left out"), QStringLiteral("Where")});
    list->header()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(this);
    saveButton = buttons->addButton(QStringLiteral("Save Notes..."), QDialogButtonBox::ActionRole);
    closeButton = buttons->addButton(QDialogButtonBox::Close);
    connect(saveButton, &QPushButton::clicked, this, [this] { saveClicked(); });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summary);
    layout->addWidget(list);
    layout->addWidget(buttons);
    resize(760, 360);
}

void NotesWindow::setNotes(const std::vector<RunNote>& notes)
{
    // This copy is what saveTo later writes, independent of the caller's vector.
    m_notes = notes;
    // Clearing first keeps a second call from adding rows to the previous run's rows.
    list->clear();
    // Sets count each input file once however many notes it has. For example, two notes for a.xls
    // and one lost note for b.xls give "2 file(s)" and "1 of them".
    QSet<QString> files, recovered;
    for (const RunNote& note : notes) {
        const QString what = note.lost ? QStringLiteral("Lost: ") + note.what : note.what;
        auto* item = new QTreeWidgetItem(list, {QFileInfo(note.input).fileName(), what, note.where});
        // The tooltip carries the full input path and the output path, which the name-only column
        // hides.
        item->setToolTip(0, note.input + QStringLiteral("\n-> ") + note.output);
        files.insert(note.input);
        if (note.lost)
            recovered.insert(note.input);
    }
    list->resizeColumnToContents(0);
    QString text = QStringLiteral("%1 file(s) were converted with notes: something in them could not be carried "
                                  "over exactly. The files were stored; each note says what was approximated or "
                                  "left out, and where.")
                       .arg(files.size());
    if (!recovered.isEmpty())
        text += QStringLiteral(" %1 of them were damaged and were recovered: what could be read was stored, and the "
                               "notes beginning \"Lost:\" say what is missing.")
                    .arg(recovered.size());
    summary->setText(text);
}

bool NotesWindow::saveTo(const QString& path, QString* error) const
{
    QSaveFile file(path);
    const QByteArray bytes = notesText(m_notes).toUtf8();
    // Every step must succeed. commit only moves the written bytes into place after the open and a
    // complete write, so a short write returns false and leaves any existing file at path as it
    // was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    // The error pointer is optional; without it the caller gets only false.
    if (error)
        *error = file.errorString();
    return false;
}

void NotesWindow::saveClicked()
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save Notes"), QStringLiteral("calderwick-notes.tsv"),
                                                      QStringLiteral("Tab-separated text (*.tsv *.txt)"));
    // An empty path means the dialog was cancelled, so nothing is written.
    if (path.isEmpty())
        return;
    QString error;
    if (!saveTo(path, &error))
        QMessageBox::warning(this, windowTitle(), QStringLiteral("The notes could not be saved to %1: %2").arg(path, error));
}

} // namespace cw
