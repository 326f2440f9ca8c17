// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>

class QPushButton;

// The small window "Drucken abbrechen" shown while a printout is produced. One instance lives for
// the whole program run (created by the program entry); its click marks the running job as
// aborted and hides the window. The job polls Aborted() before every row.
class TAbortForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAbortForm(QWidget* parent = nullptr);
    ~TAbortForm() override;

    QPushButton* bbtnAbort = nullptr;

    // Shows the window for a new job: not aborted, modal to the whole program so that the list
    // window behind it takes no input while the job runs.
    void StartJob();
    void EndJob();
    bool Aborted() const { return m_aborted; }

    void bbtnAbortClick();

private:
    bool m_aborted = false;
};

// The program's instance while it exists; nullptr before the program entry created it.
extern TAbortForm* AbortForm;
