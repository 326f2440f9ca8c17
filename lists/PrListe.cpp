// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/PrListe.h"

#include "QVBiff/QVBiff.h"
#include "lists/ExportDialog.h"
#include "lists/ListExport.h"
#include "lists/ListGrid.h"
#include "lists/PrintJob.h"
#include "lists/PrintLayout.h"
#include "platform/gui/Application.h"
#include "platform/gui/HourGlass.h"
#include "platform/gui/WindowGeometry.h"
#include "settings/Settings.h"

#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// Screen widths in pixels of the nine grid columns, handed to CreateListGrid.
const QList<int> ColumnWidths {152, 116, 93, 82, 62, 61, 88, 70, 91};
constexpr int MinGridRows = 25; // head row included

} // namespace

TPrListe::TPrListe(const TProjectList& projects, TNDK& ndk, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , m_projects(projects)
    , m_ndk(ndk)
{
    FormCreate();
}

TPrListe::~TPrListe() = default; // Writer is a child

void TPrListe::FormCreate()
{
    setObjectName(QStringLiteral("PrListe"));
    setWindowTitle(QStringLiteral("Liste der Projekte"));
    setModal(true);

    QMenu* ausgabe = CreateAusgabeMenu(this, MainMenu1);
    Drucken1 = ausgabe->addAction(QStringLiteral("&Drucken ..."));
    Drucken1->setObjectName(QStringLiteral("Drucken1"));
    exportieren1 = ausgabe->addAction(QStringLiteral("&Exportieren ..."));
    exportieren1->setObjectName(QStringLiteral("exportieren1"));
    connect(Drucken1, &QAction::triggered, this, Guard(this, &TPrListe::MeDruckenClick));
    connect(exportieren1, &QAction::triggered, this, Guard(this, &TPrListe::MeExportierenClick));
    Aktualisieren1 = AddRefreshAction(this, ausgabe);
    connect(Aktualisieren1, &QAction::triggered, this, Guard(this, &TPrListe::AktualisierenClick));
    // The menu bar's height is read here so that the first resize can add it to the window height
    // of the design.
    const int menuHeight = MainMenu1->sizeHint().height();

    StringGrid1 = CreateListGrid(this, QRect(), ProjectListHeads(), ColumnWidths);
    // With this filter, eventFilter receives presses on the head row and turns them into sorts,
    // before the header can handle them itself.
    StringGrid1->horizontalHeader()->viewport()->installEventFilter(this);

    laProjektCount = new QLabel(this);
    laProjektCount->setObjectName(QStringLiteral("laProjektCount"));
    Label1 = new QLabel(QStringLiteral("Mit Mausclick auf Spaltenkopf erfolgt eine Sortierung nach der Spalte"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edFilter = CreateFilterField(this, laFilter);
    connect(edFilter, &QLineEdit::textChanged, this, Guard(this, &TPrListe::ApplyFilter));
    auto* foot = new QHBoxLayout;
    foot->addWidget(laProjektCount);
    foot->addStretch(1);
    foot->addWidget(laFilter);
    foot->addWidget(edFilter);
    foot->addSpacing(16);
    foot->addWidget(Label1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(13, 8, 15, 8);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(foot);
    // The design's size at first (the grid 844 x 273); the grid follows the window.
    resize(872, 319 + menuHeight);

    // SortEnabled turns true only once the grid holds rows. StringGrid1MouseDown ignores every
    // press until then.
    FillGrid(BuildProjectRows(m_projects, m_ndk));
    SortEnabled = true;
    Writer = new TQVBiffIV(this);
    RememberWindowGeometry(this, objectName());
}

void TPrListe::FillGrid(const QList<TGridRow>& rows)
{
    m_projectCount = static_cast<int>(rows.size());
    StringGrid1->clearContents();
    // Heads and body together take at least MinGridRows rows, so a short list still fills the
    // window with blank rows. With 10 projects, max(11, 25) - 1 = 24 body rows; with 40 projects,
    // max(41, 25) - 1 = 40.
    StringGrid1->setRowCount(std::max(m_projectCount + 1, MinGridRows) - 1);
    SetGridRows(StringGrid1, rows);
    WidenGridToContents(StringGrid1, this, MainMenu1);
    // The current filter text is applied again after each fill, so F5 keeps the same rows hidden
    // and updates the count label.
    ApplyFilter();
}

void TPrListe::ApplyFilter()
{
    // FilterGridRows returns how many project rows stay visible. When that equals the total, as
    // with an empty filter, the label shows only the plain count.
    const int shown = FilterGridRows(StringGrid1, m_projectCount, edFilter->text());
    if (shown == m_projectCount) {
        laProjektCount->setText(QString::number(m_projectCount) + QStringLiteral(" Projekte"));
    } else {
        laProjektCount->setText(QStringLiteral("%1 von %2 Projekten angezeigt; Drucken und Exportieren nur diese")
                                    .arg(shown)
                                    .arg(m_projectCount));
    }
}

void TPrListe::AktualisierenClick()
{
    // A printout reads the rows while it runs.
    if (m_printing)
        return;
    // RefreshCatalogue is optional. Without it, the grid is rebuilt from the catalogue as it
    // stands.
    if (RefreshCatalogue)
        RefreshCatalogue();
    FillGrid(BuildProjectRows(m_projects, m_ndk));
    // The new rows come in catalogue order, so the last sort is applied again. m_sortColumn stays
    // -1 until the first sort.
    if (m_sortColumn >= 0)
        SortByColumn(m_sortColumn, m_sortOrder);
}

QList<TGridRow> TPrListe::ShownRows() const
{
    return ShownGridRows(StringGrid1, m_projectCount);
}

QStringList TPrListe::Heads() const
{
    return GridHeads(StringGrid1);
}

QList<TGridRow> TPrListe::Rows() const
{
    return GridRows(StringGrid1, m_projectCount);
}

bool TPrListe::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == StringGrid1->horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The press position is rounded to whole header pixels. Returning true consumes the press,
        // so the header itself never acts on it.
        Guarded([&] { StringGrid1MouseDown(mouse->button(), qRound(mouse->position().x())); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPrListe::StringGrid1MouseDown(Qt::MouseButton button, int x)
{
    // logicalIndexAt returns -1 for a press to the right of the last column, and such presses are
    // ignored.
    const int col = StringGrid1->horizontalHeader()->logicalIndexAt(x);
    if (button != Qt::LeftButton || !SortEnabled || col < 0)
        return;
    // A first press on column 2 sorts it ascending and a second sorts it descending. On a third
    // press the stored order is descending, so again is false and the column sorts ascending once
    // more.
    const bool again = col == m_sortColumn && m_sortOrder == Qt::AscendingOrder;
    SortByColumn(col, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TPrListe::SortByColumn(int col, Qt::SortOrder order)
{
    // A printout reads the rows one by one while it runs; they must not move meanwhile.
    if (m_printing)
        return;
    // Presses that arrive while the hourglass shows are ignored. The scope guard repaints the grid
    // and turns sorting back on, even when sorting throws.
    SortEnabled = false;
    const auto restore = qScopeGuard([this] {
        StringGrid1->viewport()->update();
        SortEnabled = true;
    });
    THourGlass hourGlass;
    // Rows() includes the rows the filter hides, so those rows are sorted as well. They reappear
    // in their right places when the filter changes.
    QList<TGridRow> rows = Rows();
    if (order == Qt::DescendingOrder) {
        // Reversed around the stable ascending sort, equal keys come out in their shown order.
        std::reverse(rows.begin(), rows.end());
        SortRowsByColumn(rows, col);
        std::reverse(rows.begin(), rows.end());
    } else {
        SortRowsByColumn(rows, col);
    }
    SetGridRows(StringGrid1, rows);
    ApplyFilter(); // the rows moved under the hidden ones
    // Column and order are stored only after the rows are set. If sorting throws, F5 and the next
    // press still see the last sort that succeeded.
    m_sortColumn = col;
    m_sortOrder = order;
    QHeaderView* header = StringGrid1->horizontalHeader();
    header->setSortIndicator(col, order);
    header->setSortIndicatorShown(true);
}

void TPrListe::MeDruckenClick()
{
    TPrintJob job;
    job.Window = this;
    // RunPrintJob gets the address of m_printing, which AktualisierenClick and SortByColumn check
    // so that the rows stay put during a printout.
    job.Printing = &m_printing;
    job.What = QStringLiteral("Projektliste");
    job.EnableControls = [this](bool enabled) { Drucken1->setEnabled(enabled); };
    job.RetryInvalidPrinter = true;
    const QString printed = RunPrintJob(
        job, [this](TPrintCanvas& canvas, const TPrintMetrics& metrics, const std::function<bool()>& beforeRow) {
            TListPrintLayout layout(canvas, metrics,
                                    PrintTitleText(Settings().InstitutionName, Settings().InstitutionPlace), Heads());
            // The rows the filter shows are copied once per printout. PrintAll then takes them by
            // index through the callback.
            const QList<TGridRow> rows = ShownRows();
            return layout.PrintAll(
                static_cast<int>(rows.size()), [&rows](int r) { return rows.at(r); }, beforeRow);
        });
    if (!printed.isEmpty())
        emit Printed(printed);
}

void TPrListe::MeExportierenClick()
{
    const QString path
        = ExportThroughDialog(this, QStringLiteral("Projektliste"), ProjectListSheetRows(ShownRows().size()),
                              [this](const QString& target, TListFormat format) { ExportToFile(target, format); });
    if (!path.isEmpty())
        emit Exported(path);
}

void TPrListe::ExportToFile(const QString& path)
{
    // The format follows the path's suffix.
    ExportToFile(path, ListFormatOf(path));
}

void TPrListe::ExportToFile(const QString& path, TListFormat format)
{
    // Only the rows the filter shows are written, stamped with the current local time as converted
    // by ToTDateTime.
    WriteProjectList(format, *Writer, path, Heads(), ShownRows(), Settings().InstitutionName,
                     Settings().InstitutionPlace, ToTDateTime(QDateTime::currentDateTime()));
}
