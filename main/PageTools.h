// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class TFProjekt;
class TNDK;
class TProject;
class TProjectList;
class QListWidget;
class QListWidgetItem;
class QCheckBox;
class QFrame;
class QLineEdit;
class QSpinBox;
class QWidget;
struct TSpaceControls;

// Helpers shared by the pages that create and change projects.

// The list row of a catalogue record: the row whose text is the record's name; nullptr when the
// record has no row (any more).
QListWidgetItem* ProjectRow(const QListWidget* list, const TProject& project);
// Whether the record itself (not merely one of that name) is still in the catalogue.
bool IsCatalogued(const TProjectList& catalogue, const TProject* project);

// Runs the owner picker below OwnerOU with the given caption, marking the project's members (full
// names). Returns the chosen user's dotted name, or an empty text when the picker was cancelled.
// Throws the picker's browse errors.
QString PickProjectOwner(TNDK& ndk, QWidget* owner, const QString& caption, const QStringList& members = {});

// The owner controls of both pages: the picker's choice goes into the edit and unticks "ich bin
// selbst Eigentümer"; ticking that box puts the logged-in user's dotted name into the edit.
void ChooseOwner(TNDK& ndk, QWidget* owner, const QString& caption, QLineEdit* edit, QCheckBox* self,
                 const QStringList& members = {});
void SelfOwnerClicked(TNDK& ndk, QLineEdit* edit, QCheckBox* self);

// The space controls of both pages: the spin edit is on exactly while the box "keine
// Platzbeschränkung" is unticked.
void SpaceBoxClicked(QCheckBox* noRestriction, QSpinBox* spin);

// A sunken frame around a group of a page's controls.
QFrame* NewBevel(QWidget* parent, const char* name);

// A spin edit is white while enabled and takes the window colour (FormColor) while switched off.
void SetSwitchedColour(QSpinBox* spin, bool enabled);

// Sets a spin edit's value and bounds (minimum 0) from the page's space rules; the value is
// clamped by the bounds as the edit does.
void ApplySpaceBounds(QSpinBox* spin, const TSpaceControls& space);

// Waits ms milliseconds on the main thread while the windows keep repainting. Input the user
// gives meanwhile (mouse, keys, wheel, closing a window) is dropped, not deferred, so that a
// click made during the wait cannot start anything afterwards.
void WaitWithoutInput(int ms);

// The status bar's part in a blocking action: Step shows what is being done; Done the outcome.
// An action that ends without Done (an error box follows) leaves no "being done" text behind.
class TStatusProgress
{
public:
    explicit TStatusProgress(TFProjekt& form)
        : m_form(form)
    {
    }
    ~TStatusProgress();
    TStatusProgress(const TStatusProgress&) = delete;
    TStatusProgress& operator=(const TStatusProgress&) = delete;
    void Step(const QString& text);
    void Done(const QString& text);

private:
    TFProjekt& m_form;
    bool m_done = false;
};
