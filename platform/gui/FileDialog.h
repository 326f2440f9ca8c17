// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

// The save-file dialog of the program. Tests give the next answer once with SetNextFileName
// instead of a blocking dialog: a name (the default suffix is added as the dialog would) or an
// empty text for Cancel.
class TFileDialog
{
public:
    // Returns the chosen file name, empty when cancelled. presetName: the name shown at first;
    // filters: the file types ("Excel-Datei (*.xls)", ...), the first preselected. selectedFilter
    // receives the type the user chose; a name without a suffix gets that type's.
    static QString GetSaveFileName(QWidget* parent, const QString& title, const QString& presetName,
                                   const QStringList& filters, QString* selectedFilter);

    // filter: the file type chosen with the name; empty for the preselected one.
    static void SetNextFileName(const QString& fileName, const QString& filter = QString());
    // The folder of the last chosen file, where the next dialog opens: kept in the user's own
    // settings (never the shared INI file); empty when none was chosen or it is gone.
    static QString LastFolder();
    // The file type chosen with the last file, kept beside the folder; the real dialog opens on
    // it when it offers it, with the preset name given that type's suffix.
    static QString LastFilter();
    // The preset name the last dialog (real or answered) was given.
    static QString LastPresetName();

private:
    static std::optional<QString> s_nextFileName;
    static QString s_nextFilter;
    static QString s_lastPresetName;
};
