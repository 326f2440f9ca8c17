// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/AbortFrm.h"

#include "platform/gui/Application.h"
#include "platform/gui/DesignScale.h"

#include <QPushButton>
#include <QStyle>

// A small modal window that lets the user abort a running job: StartJob clears the abort mark and
// shows it, and the button or the window's close box sets the mark; EndJob only hides it. The
// first instance constructed becomes the global AbortForm, and it stays registered until that same
// instance is destroyed.
TAbortForm* AbortForm = nullptr;

TAbortForm::TAbortForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AbortForm"));
    setWindowTitle(QStringLiteral("Drucken abbrechen"));
    setFixedSize(267, 73);
    bbtnAbort = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                QStringLiteral("Drucken abbrechen"), this);
    bbtnAbort->setObjectName(QStringLiteral("bbtnAbort"));
    bbtnAbort->setGeometry(48, 16, 169, 33);
    connect(bbtnAbort, &QPushButton::clicked, this, Guard(this, &TAbortForm::bbtnAbortClick));
    // The close box aborts as well: the window stands for the running job.
    connect(this, &QDialog::rejected, this, [this] { m_aborted = true; });
    // Later instances leave the global pointing at the first one.
    if (!AbortForm)
        AbortForm = this;
    ScaleDesignGeometry(this);
}

TAbortForm::~TAbortForm()
{
    if (AbortForm == this)
        AbortForm = nullptr;
}

void TAbortForm::StartJob()
{
    // The mark is cleared here because an aborted job leaves it set until the next job starts.
    m_aborted = false;
    setWindowModality(Qt::ApplicationModal);
    show();
}

void TAbortForm::EndJob()
{
    hide();
}

void TAbortForm::bbtnAbortClick()
{
    m_aborted = true;
    hide();
}
