// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/PrReport.h"

#include "QVBiff/QVBiff.h"
#include "lists/ExportDialog.h"
#include "lists/ListExport.h"
#include "lists/ListGrid.h"
#include "lists/PrintJob.h"
#include "lists/PrintLayout.h"
#include "lists/ReportSheet.h"
#include "platform/gui/Application.h"
#include "platform/gui/HourGlass.h"
#include "platform/gui/WindowGeometry.h"
#include "settings/Settings.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Screen widths in pixels of the nine columns of each section's grid.
const QList<int> ColumnWidths {150, 100, 80, 55, 75, 95, 50, 80, 260};
// Printed widths in tenths of an inch: the nine columns fit a landscape page.
constexpr int PrintWidths[ReportColumnCount] = {18, 12, 9, 6, 8, 9, 6, 9, 22};
// An empty first cell this wide, half an inch, starts every printed row after a margin. With
// PrintWidths added, each row spans 104 tenths of an inch.
constexpr int MarginTenths = 5;

// The full titles do not fit side by side on tabs; each tab names its section briefly and the
// page above the table carries the full title.
QString TabCaption(const TReportSection& section)
{
    // The table is built once. A section whose key is not in it keeps its full Title on the tab.
    static const QHash<QString, QString> captions {
        {QStringLiteral("empty"), QStringLiteral("Leer")},
        {QStringLiteral("stale"), QStringLiteral("Unverändert")},
        {QStringLiteral("owner_missing"), QStringLiteral("Ohne Eigentümer")},
        {QStringLiteral("over_limit"), QStringLiteral("Belegung")},
        {QStringLiteral("group_without_folder"), QStringLiteral("Ohne Ordner")},
        {QStringLiteral("folder_without_group"), QStringLiteral("Ohne Gruppe")},
        {QStringLiteral("incomplete"), QStringLiteral("Unvollständig")}};
    // A section keyed "stale" with 12 rows gets the tab text "Unverändert (12)".
    return QStringLiteral("%1 (%2)").arg(captions.value(section.Key, section.Title)).arg(section.Rows.size());
}

// Folders without a group are looked for only when the user sees every group; to anyone else
// an empty section would claim there are none.
bool SectionChecked(const TReportSection& section)
{
    const TSettings& s = Settings();
    // Every other section counts as checked for every user.
    return section.Key != QLatin1String("folder_without_group") || s.SeeAllProjects || s.AdministersProjects;
}

QList<TPrintCell> PrintCells(const QStringList& texts)
{
    // The first cell is the blank margin cell. texts.value(c) returns an empty string for a
    // missing column, so every row still prints ten cells.
    QList<TPrintCell> cells {{QString(), MarginTenths}};
    for (int c = 0; c < ReportColumnCount; ++c)
        cells.append({texts.value(c), PrintWidths[c]});
    return cells;
}

// The title on every page; per section its caption, then its heads and rows, or "(keine)". A
// section that goes on over a page break repeats its caption and heads. beforeRow as in
// TListPrintLayout::PrintAll.
bool PrintReport(TPrintCanvas& canvas, const TPrintMetrics& metrics, const QString& title,
                 const QList<TReportSection>& report, const std::function<bool()>& beforeRow)
{
    // The layout gets no heads of its own. The heads lambda prints the report's heads below each
    // caption instead.
    TListPrintLayout layout(canvas, metrics, title, {});
    const auto line = [&](const QString& text, TPrintCanvas::TFont font) {
        canvas.SetFont(font);
        // In line with the frames, which begin after the margin cell.
        canvas.DrawTitle(QPoint(PrintCellRight(0, layout.PixelsPerInchX, MarginTenths) - 5, layout.PrintY), text);
        canvas.SetFont(TPrintCanvas::TFont::Regular);
        // Each caption or "(keine)" line moves the print position down two tenths of an inch.
        layout.PrintY += 2 * layout.TenthInch;
    };
    const auto heads = [&] {
        canvas.SetFont(TPrintCanvas::TFont::Bold);
        layout.PrintRow(PrintCells(ReportHeads()));
        canvas.SetFont(TPrintCanvas::TFont::Regular);
    };
    // fits(n) checks whether n lines of two tenths each still fit above the page's foot. fits(4)
    // needs eight tenths of an inch left.
    const auto fits = [&](int lines) { return layout.PrintY + lines * 2 * layout.TenthInch <= metrics.PageHeight; };
    const auto newPage = [&] {
        canvas.NewPage();
        // Each new page starts again at the top and carries the title first.
        layout.PrintY = 0;
        layout.PrintTitle();
    };
    layout.PrintY = 0;
    layout.PrintTitle();
    bool pageHasSection = false;
    for (const TReportSection& section : report) {
        // beforeRow is asked before each section and before each row. As soon as it answers false,
        // the printout stops and PrintReport returns false.
        if (!beforeRow())
            return false;
        // A caption is never left alone at the foot of a page.
        if (pageHasSection && !fits(4))
            newPage();
        pageHasSection = true;
        // A gap of one tenth of an inch separates each section from what comes before it.
        layout.PrintY += layout.TenthInch;
        line(ReportSectionCaption(section), TPrintCanvas::TFont::Bold);
        if (section.Rows.isEmpty()) {
            line(QStringLiteral("(keine)"), TPrintCanvas::TFont::Regular);
            continue;
        }
        heads();
        for (const TReportRow& row : section.Rows) {
            if (!beforeRow())
                return false;
            // When a row no longer fits, the page breaks and the section's caption and heads are
            // repeated, without the gap of one tenth.
            if (!layout.NextRowFits()) {
                newPage();
                line(ReportSectionCaption(section), TPrintCanvas::TFont::Bold);
                heads();
            }
            layout.PrintRow(PrintCells(ReportRowTexts(row)));
        }
    }
    return true;
}
} // namespace

TPrReport::TPrReport(const TProjectList& projects, TNDK& ndk, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
    , m_projects(projects)
    , m_ndk(ndk)
{
    FormCreate();
}

TPrReport::~TPrReport() = default; // Writer is a child

void TPrReport::FormCreate()
{
    setObjectName(QStringLiteral("PrReport"));
    setWindowTitle(QStringLiteral("Jahresabschluss-Bericht"));
    setModal(true);

    QMenu* ausgabe = CreateAusgabeMenu(this, MainMenu1);
    Drucken1 = ausgabe->addAction(QStringLiteral("&Drucken ..."));
    Drucken1->setObjectName(QStringLiteral("Drucken1"));
    exportieren1 = ausgabe->addAction(QStringLiteral("&Exportieren ..."));
    exportieren1->setObjectName(QStringLiteral("exportieren1"));
    connect(Drucken1, &QAction::triggered, this, Guard(this, &TPrReport::MeDruckenClick));
    connect(exportieren1, &QAction::triggered, this, Guard(this, &TPrReport::MeExportierenClick));

    laTage = new QLabel(QStringLiteral("Tage ohne Änderung"), this);
    laTage->setObjectName(QStringLiteral("laTage"));
    spTage = new QSpinBox(this);
    spTage->setObjectName(QStringLiteral("spTage"));
    spTage->setRange(1, 36500);
    // Both spin boxes start at the defaults of TReportOptions, so the first report uses the same
    // values as a default-built options object.
    spTage->setValue(TReportOptions().Days);
    laTage->setBuddy(spTage);
    laSchwelle = new QLabel(QStringLiteral("Schwelle in %"), this);
    laSchwelle->setObjectName(QStringLiteral("laSchwelle"));
    spSchwelle = new QSpinBox(this);
    spSchwelle->setObjectName(QStringLiteral("spSchwelle"));
    spSchwelle->setRange(1, 100);
    spSchwelle->setValue(TReportOptions().ThresholdPercent);
    laSchwelle->setBuddy(spSchwelle);
    buAktualisieren = new QPushButton(QStringLiteral("Aktualisieren"), this);
    buAktualisieren->setObjectName(QStringLiteral("buAktualisieren"));
    // Without auto-default the button does not become the dialog's default, so pressing Enter does
    // not rebuild the report.
    buAktualisieren->setAutoDefault(false);
    connect(buAktualisieren, &QPushButton::clicked, this, Guard(this, &TPrReport::buAktualisierenClick));

    Aktualisieren1 = AddRefreshAction(this, ausgabe);
    connect(Aktualisieren1, &QAction::triggered, this, Guard(this, &TPrReport::AktualisierenClick));
    edFilter = CreateFilterField(this, laFilter);
    // Typing in the filter only refilters the report already built and never runs BuildReport
    // again.
    connect(edFilter, &QLineEdit::textChanged, this, Guard(this, &TPrReport::ShowSections));
    laFilterStatus = new QLabel(this);
    laFilterStatus->setObjectName(QStringLiteral("laFilterStatus"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    auto* options = new QHBoxLayout;
    options->addWidget(laTage);
    options->addWidget(spTage);
    options->addSpacing(16);
    options->addWidget(laSchwelle);
    options->addWidget(spSchwelle);
    options->addSpacing(16);
    options->addWidget(buAktualisieren);
    options->addStretch(1);
    options->addWidget(laFilter);
    options->addWidget(edFilter);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addLayout(options);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(laFilterStatus);

    Writer = new TQVBiffIV(this);
    // The first report is built and its tabs created before the window takes its first size.
    ShowReport();
    resize(1010, 440);
    RememberWindowGeometry(this, objectName());
}

void TPrReport::ShowReport()
{
    THourGlass hourGlass;
    TReportOptions options;
    options.Days = spTage->value();
    options.ThresholdPercent = spSchwelle->value();
    // m_report keeps the full result. Filtering, printing and export all work on copies of it
    // through ShownReport.
    m_report = BuildReport(m_ndk, m_projects, options);
    ShowSections();
}

QList<TReportSection> TPrReport::ShownReport() const
{
    const QString filter = edFilter->text();
    // Because a copy is filtered, m_report keeps every row, and clearing the filter brings them
    // all back.
    QList<TReportSection> shown = m_report;
    for (TReportSection& section : shown) {
        if (!SectionChecked(section))
            section.Title += QStringLiteral(": nur für Administratoren geprüft");
        QList<TReportRow> rows;
        for (const TReportRow& row : std::as_const(section.Rows)) {
            if (RowMatchesFilter(ReportRowTexts(row), filter))
                rows.append(row);
        }
        section.Rows = rows;
    }
    return shown;
}

void TPrReport::ShowSections()
{
    const QList<TReportSection> report = ShownReport();
    laFilterStatus->setText(edFilter->text().isEmpty()
                                ? QString()
                                : QStringLiteral("Gefiltert: Drucken und Exportieren nur der angezeigten Zeilen"));
    // The tabs stay where they are; only their tables change, so the section looked at stays in view.
    for (qsizetype i = 0; i < report.size(); ++i) {
        const TReportSection& section = report.at(i);
        // A tab is created the first time a section index appears. Later calls reuse that tab and
        // only refill its title and table.
        if (i == Grids.size()) {
            auto* page = new QWidget(PageControl1);
            page->setObjectName(QStringLiteral("ts_") + section.Key);
            auto* title = new QLabel(page);
            title->setObjectName(QStringLiteral("la_") + section.Key);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            QTableWidget* grid = CreateListGrid(page, QRect(), ReportHeads(), ColumnWidths);
            grid->setObjectName(section.Key);
            auto* column = new QVBoxLayout(page);
            column->addWidget(title);
            column->addWidget(grid, 1);
            Titles.append(title);
            Grids.append(grid);
            PageControl1->addTab(page, QString());
        }
        QTableWidget* grid = Grids.at(i);
        Titles.at(i)->setText(ReportSectionCaption(section));
        PageControl1->setTabText(static_cast<int>(i),
                                 SectionChecked(section) ? TabCaption(section)
                                                         : TabCaption(section).section(QLatin1Char(' '), 0, -2)
                                         + QStringLiteral(" (nur Administratoren)"));
        grid->clearContents();
        // Section grids get exactly as many rows as the section has, with no blank rows to pad
        // them.
        grid->setRowCount(static_cast<int>(section.Rows.size()));
        QList<TGridRow> rows;
        for (const TReportRow& row : section.Rows)
            rows.append(ReportRowTexts(row));
        SetGridRows(grid, rows);
    }
}

void TPrReport::AktualisierenClick()
{
    // F5 is ignored while a printout runs. Otherwise it refreshes the catalogue when
    // RefreshCatalogue is set and builds the report again.
    if (m_printing)
        return;
    if (RefreshCatalogue)
        RefreshCatalogue();
    ShowReport();
}

void TPrReport::buAktualisierenClick()
{
    // The button builds the report again with the current day and threshold values. It does not
    // run RefreshCatalogue, so the catalogue stays as it is.
    ShowReport();
}

void TPrReport::MeDruckenClick()
{
    TPrintJob job;
    job.Window = this;
    job.Printing = &m_printing;
    job.What = QStringLiteral("Jahresabschluss-Bericht");
    job.EnableControls = [this](bool enabled) {
        Drucken1->setEnabled(enabled);
        buAktualisieren->setEnabled(enabled); // the printout reads the report while it runs
    };
    // The shown sections are copied before printing starts, so the printout keeps exactly what was
    // on screen at that moment, whatever the filter does meanwhile.
    const QList<TReportSection> report = ShownReport();
    const QString printed = RunPrintJob(
        job, [&report](TPrintCanvas& canvas, const TPrintMetrics& metrics, const std::function<bool()>& beforeRow) {
            return PrintReport(canvas, metrics,
                               ReportTitleText(Settings().InstitutionName, Settings().InstitutionPlace), report,
                               beforeRow);
        });
    if (!printed.isEmpty())
        emit Printed(printed);
}

void TPrReport::MeExportierenClick()
{
    const QString path
        = ExportThroughDialog(this, QStringLiteral("Jahresabschluss-Bericht"), ReportSheetRows(ShownReport()),
                              [this](const QString& target, TListFormat format) { ExportToFile(target, format); });
    if (!path.isEmpty())
        emit Exported(path);
}

void TPrReport::ExportToFile(const QString& path)
{
    ExportToFile(path, ListFormatOf(path));
}

void TPrReport::ExportToFile(const QString& path, TListFormat format)
{
    // The written report is the shown one: only the rows the filter lets through, with the notes
    // added for unchecked sections.
    WriteReport(format, *Writer, path, ShownReport(), Settings().InstitutionName, Settings().InstitutionPlace,
                ToTDateTime(QDateTime::currentDateTime()));
}
