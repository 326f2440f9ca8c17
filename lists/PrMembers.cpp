// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/PrMembers.h"

#include "QVBiff/QVBiff.h"
#include "lists/ExportDialog.h"
#include "lists/ListExport.h"
#include "lists/ListGrid.h"
#include "lists/MemberRows.h"
#include "lists/PrintJob.h"
#include "platform/gui/Application.h"
#include "platform/gui/WindowGeometry.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Screen widths in pixels of the four grid columns.
const QList<int> ColumnWidths {34, 108, 243, 102};
// Printed widths in tenths of an inch for the same four columns, 60 tenths or six inches in all,
// handed to TListPrintLayout. The project list leaves the layout to choose its own widths.
const QList<int> PrintWidthsTenths {5, 12, 28, 15};
constexpr int MinGridRows = 15; // head row included
} // namespace

TprMembers::TprMembers(TNDK& ndk, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , m_ndk(ndk)
{
    FormCreate();
}

TprMembers::~TprMembers() = default; // Writer is a child

void TprMembers::FormCreate()
{
    setObjectName(QStringLiteral("prMembers"));
    setWindowTitle(QStringLiteral("Mitgliederliste"));
    setModal(true);

    QMenu* ausgabe = CreateAusgabeMenu(this, MainMenu1);
    Drucken1 = ausgabe->addAction(QStringLiteral("&Drucken ..."));
    Drucken1->setObjectName(QStringLiteral("Drucken1"));
    connect(Drucken1, &QAction::triggered, this, Guard(this, &TprMembers::MeDruckenClick));
    Exportieren1 = ausgabe->addAction(QStringLiteral("&Exportieren ..."));
    Exportieren1->setObjectName(QStringLiteral("Exportieren1"));
    connect(Exportieren1, &QAction::triggered, this, Guard(this, &TprMembers::Exportieren1Click));
    Aktualisieren1 = AddRefreshAction(this, ausgabe);
    connect(Aktualisieren1, &QAction::triggered, this, Guard(this, &TprMembers::AktualisierenClick));
    const int menuHeight = MainMenu1->sizeHint().height();

    StringGrid1 = CreateListGrid(this, QRect(), MemberListHeads(), ColumnWidths);
    // Before FillMembers runs, the grid already has 14 blank body rows, so the table frame is
    // drawn at full size from the start.
    StringGrid1->setRowCount(MinGridRows - 1);
    // The horizontal scroll bar is always off, so the columns never scroll sideways.
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    laOwner = new QLabel(this);
    laOwner->setObjectName(QStringLiteral("laOwner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(15, 8, 15, 8);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(laOwner);
    // The design's size at first (the grid 514 x 305); the grid follows the window.
    resize(544, 347 + menuHeight);

    Writer = new TQVBiffIV(this);
    RememberWindowGeometry(this, objectName());
}

void TprMembers::FillMembers(const QString& projectName, const QString& ownerName, const TNDSList& members)
{
    const QList<TGridRow> rows = MemberTableRows(ReadMembers(members, ownerName, m_ndk));
    // There are at least MinGridRows rows counting the head row. For 3 members, max(4, 15) - 1 =
    // 14 body rows; for 20 members, 20.
    StringGrid1->setRowCount(std::max(static_cast<int>(rows.size()) + 1, MinGridRows) - 1);
    ProjectName = projectName;
    m_ownerName = ownerName;
    // MemberCount marks where the members end and the blank rows begin; Rows(), the printout and
    // the export all stop there.
    MemberCount = static_cast<int>(rows.size());
    setWindowTitle(QStringLiteral("Mitgliederliste Projekt ") + projectName);
    laOwner->setText(QStringLiteral("Projekteigentümer ") + ownerName);
    laOwner->adjustSize();
    // Texts left from an earlier fill are removed from the rows that remain before the new rows
    // are set.
    StringGrid1->clearContents();
    SetGridRows(StringGrid1, rows);
    WidenGridToContents(StringGrid1, this, MainMenu1);
}

void TprMembers::AktualisierenClick()
{
    // F5 fills the table again with the project and owner names from the last fill, so only the
    // member rows change. When ReloadMembers is not set, nothing happens.
    if (ReloadMembers)
        FillMembers(ProjectName, m_ownerName, ReloadMembers());
}

QStringList TprMembers::Heads() const
{
    return GridHeads(StringGrid1);
}

QList<TGridRow> TprMembers::Rows() const
{
    return GridRows(StringGrid1, MemberCount);
}

void TprMembers::MeDruckenClick()
{
    TPrintJob job;
    job.Window = this;
    job.Printing = &m_printing;
    job.What = QStringLiteral("Mitgliederliste");
    job.EnableControls = [this](bool enabled) { Drucken1->setEnabled(enabled); };
    job.RetryInvalidPrinter = true;
    const QString title = QStringLiteral("Mitgliederliste Projekt %1 %2 %3")
                              .arg(ProjectName, Settings().InstitutionName, Settings().InstitutionPlace);
    const QString printed = RunPrintJob(
        job,
        [this, &title](TPrintCanvas& canvas, const TPrintMetrics& metrics, const std::function<bool()>& beforeRow) {
            TListPrintLayout layout(canvas, metrics, title, Heads(), PrintWidthsTenths);
            return layout.PrintAll(
                MemberCount, [this](int r) { return GridRow(StringGrid1, r); }, beforeRow);
        });
    if (!printed.isEmpty())
        emit Printed(printed);
}

void TprMembers::Exportieren1Click()
{
    // Events already queued are handled before the export dialog takes over the event loop.
    QCoreApplication::processEvents();
    const QString path
        = ExportThroughDialog(this, ProjectName, MemberListSheetRows(Rows().size()),
                              [this](const QString& target, TListFormat format) { ExportToFile(target, format); });
    if (!path.isEmpty())
        emit Exported(path);
}

void TprMembers::ExportToFile(const QString& path)
{
    ExportToFile(path, ListFormatOf(path));
}

void TprMembers::ExportToFile(const QString& path, TListFormat format)
{
    // The writer also receives the project name, and the export is stamped with the current local
    // time.
    WriteMemberList(format, *Writer, path, ProjectName, Heads(), Rows(), Settings().InstitutionName,
                    Settings().InstitutionPlace, ToTDateTime(QDateTime::currentDateTime()));
}
