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
#include "settings/Settings.h"

#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QTableWidget>
#include <algorithm>

namespace {
const QList<int> ColumnWidths {152, 116, 93, 82, 62, 61, 88, 70, 91};
constexpr int MinGridRows = 25; // head row included

} // namespace

TPrListe::TPrListe(const TProjectList& projects, TNDK& ndk, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    , m_ndk(ndk)
{
    FormCreate(projects);
}

TPrListe::~TPrListe() = default; // Writer is a child

void TPrListe::FormCreate(const TProjectList& projects)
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
    const int menuHeight = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, 872, menuHeight);
    setFixedSize(872, 319 + menuHeight);

    StringGrid1 = CreateListGrid(this, QRect(13, 8 + menuHeight, 844, 273), ProjectListHeads(), ColumnWidths);
    StringGrid1->horizontalHeader()->viewport()->installEventFilter(this);

    laProjektCount = new QLabel(this);
    laProjektCount->setObjectName(QStringLiteral("laProjektCount"));
    laProjektCount->move(16, 288 + menuHeight);
    Label1 = new QLabel(QStringLiteral("Mit Mausclick auf Spaltenkopf erfolgt eine Sortierung nach der Spalte"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(464, 288 + menuHeight);

    FillGrid(BuildProjectRows(projects, m_ndk));
    SortEnabled = true;
    Writer = new TQVBiffIV(this);
}

void TPrListe::FillGrid(const QList<TGridRow>& rows)
{
    m_projectCount = static_cast<int>(rows.size());
    StringGrid1->setRowCount(std::max(m_projectCount + 1, MinGridRows) - 1);
    laProjektCount->setText(QString::number(m_projectCount) + QStringLiteral(" Projekte"));
    laProjektCount->adjustSize();
    SetGridRows(StringGrid1, rows);
    Label1->move(Label1->x() + WidenGridToContents(StringGrid1, this, MainMenu1), Label1->y());
    // The sorting hint stays whole.
    Label1->adjustSize();
    const int hintRight = Label1->x() + Label1->width() + 16;
    if (hintRight > width())
        setFixedSize(hintRight, height());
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
        Guarded([&] { StringGrid1MouseDown(mouse->button(), qRound(mouse->position().x())); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TPrListe::StringGrid1MouseDown(Qt::MouseButton button, int x)
{
    const int col = StringGrid1->horizontalHeader()->logicalIndexAt(x);
    if (button != Qt::LeftButton || !SortEnabled || col < 0)
        return;
    const bool again = col == m_sortColumn && m_sortOrder == Qt::AscendingOrder;
    SortByColumn(col, again ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TPrListe::SortByColumn(int col, Qt::SortOrder order)
{
    // A printout reads the rows one by one while it runs; they must not move meanwhile.
    if (m_printing)
        return;
    SortEnabled = false;
    const auto restore = qScopeGuard([this] {
        StringGrid1->viewport()->update();
        SortEnabled = true;
    });
    THourGlass hourGlass;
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
    job.Printing = &m_printing;
    job.What = QStringLiteral("Projektliste");
    job.EnableControls = [this](bool enabled) { Drucken1->setEnabled(enabled); };
    job.RetryInvalidPrinter = true;
    const QString printed = RunPrintJob(
        job, [this](TPrintCanvas& canvas, const TPrintMetrics& metrics, const std::function<bool()>& beforeRow) {
            TListPrintLayout layout(canvas, metrics,
                                    PrintTitleText(Settings().InstitutionName, Settings().InstitutionPlace), Heads());
            return layout.PrintAll(
                m_projectCount, [this](int r) { return GridRow(StringGrid1, r); }, beforeRow);
        });
    if (!printed.isEmpty())
        emit Printed(printed);
}

void TPrListe::MeExportierenClick()
{
    const QString path
        = ExportThroughDialog(this, QStringLiteral("Projektliste"),
                              [this](const QString& target, TListFormat format) { ExportToFile(target, format); });
    if (!path.isEmpty())
        emit Exported(path);
}

void TPrListe::ExportToFile(const QString& path)
{
    ExportToFile(path, ListFormatOf(path));
}

void TPrListe::ExportToFile(const QString& path, TListFormat format)
{
    WriteProjectList(format, *Writer, path, Heads(), Rows(), Settings().InstitutionName, Settings().InstitutionPlace,
                     ToTDateTime(QDateTime::currentDateTime()));
}
