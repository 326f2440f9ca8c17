// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/XlsxWriter.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <xlsxwriter.h>

namespace {
// The sheet keeps its margins in millimetres while libxlsxwriter takes inches, so every margin
// below is divided by this; a 20 mm margin becomes about 0.787 inch.
constexpr double MillimetresPerInch = 25.4;
constexpr uint8_t PaperA4 = 9;
constexpr lxw_color_t HeadShade = 0xC0C0C0; // the grey of the .xls export's shaded heads

// libxlsxwriter's own texts are English; the user reads the cause in a German message box.
QString Cause(lxw_error error)
{
    // Groups libxlsxwriter's status codes into a few German causes; any code not listed falls to
    // the default, which still shows the library's English text in parentheses so the cause can be
    // told apart.
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED:
        return QStringLiteral("Nicht genug Arbeitsspeicher");
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
        return QStringLiteral("Eine temporäre Datei kann nicht angelegt oder gelesen werden");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return QStringLiteral("Die Arbeitsmappe kann nicht gepackt werden");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED:
        return QStringLiteral("Ein Text ist länger, als eine Zelle fassen kann");
    default:
        return QStringLiteral("Fehler beim Schreiben der Arbeitsmappe (%1)")
            .arg(QString::fromUtf8(lxw_strerror(error)));
    }
}

// One format per look a cell can have; libxlsxwriter owns them with the workbook.
class TFormats
{
public:
    // Holds only the workbook; formats are made on demand by For and belong to the workbook, so
    // this class frees nothing and must not be used after the workbook is closed or freed.
    explicit TFormats(lxw_workbook* workbook)
        : m_workbook(workbook)
    {
    }

    // Returns the one cached format for a cell's look, made on first use; two cells with the same
    // style, kind and centring share one format object.
    lxw_format* For(const TSheetCell& cell, bool centred)
    {
        // Titles are the only unframed style, and centring is applied only to framed cells, so a
        // title in a column marked centred gets no alignment at all.
        const bool framed = cell.Style != TSheetStyle::Title;
        const bool centre = framed && centred;
        // Only plain cells carry a number format; heads and titles count as text whatever their
        // Type, so each of those styles needs a single format per centring.
        const TSheetCell::Kind kind = cell.Style == TSheetStyle::Cell ? cell.Type : TSheetCell::Kind::Text;
        // Packs the look into one number: style times 100, kind times 10, plus 1 when centred.
        // With style value 2, kind value 3 and centring this gives 231. It stays distinct only
        // while the kind and centring parts stay below 10.
        const int key = static_cast<int>(cell.Style) * 100 + static_cast<int>(kind) * 10 + (centre ? 1 : 0);
        // QHash::value gives null for an unknown key, so a miss falls through and creates the
        // format once.
        if (lxw_format* known = m_formats.value(key))
            return known;
        lxw_format* format = workbook_add_format(m_workbook);
        // Heads and titles are bold; plain cells are not.
        if (cell.Style != TSheetStyle::Cell)
            format_set_bold(format);
        if (framed) {
            format_set_border(format, LXW_BORDER_THIN);
            format_set_align(format, centre ? LXW_ALIGN_CENTER : LXW_ALIGN_LEFT);
        }
        // Only heads get the solid grey fill. Titles are bold but unshaded and unframed.
        if (cell.Style == TSheetStyle::Head) {
            format_set_pattern(format, LXW_PATTERN_SOLID);
            format_set_bg_color(format, HeadShade);
        }
        switch (kind) {
        case TSheetCell::Kind::Integer:
            format_set_num_format(format, SheetIntegerFormat.toUtf8().constData());
            break;
        case TSheetCell::Kind::Decimal:
            format_set_num_format(format, SheetDecimalFormat.toUtf8().constData());
            break;
        case TSheetCell::Kind::Date:
            format_set_num_format(format, SheetDateFormat.toUtf8().constData());
            break;
        default:
            break;
        }
        // Cached under its key so later cells with the same look reuse this format instead of
        // adding another to the workbook.
        m_formats.insert(key, format);
        return format;
    }

private:
    lxw_workbook* m_workbook;
    QHash<int, lxw_format*> m_formats;
};

// Turns any status other than LXW_NO_ERROR into ESheetSaveError naming the user's target path, not
// the temporary file, so the message shows the file the user chose.
void Check(lxw_error error, const QString& path)
{
    if (error != LXW_NO_ERROR)
        throw ESheetSaveError(path, Cause(error));
}

// Sets the column widths first, then writes every cell with its cached format, then the page
// setup. The writes go to the workbook's file only when the workbook is closed.
void FillWorksheet(lxw_workbook* workbook, lxw_worksheet* worksheet, const TSheet& sheet, const QString& path)
{
    for (qsizetype c = 0; c < sheet.Columns.size(); ++c)
        Check(worksheet_set_column(worksheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                   SheetColumnWidth(sheet, static_cast<int>(c)), nullptr),
              path);
    TFormats formats(workbook);
    for (qsizetype r = 0; r < sheet.Rows.size(); ++r) {
        const QList<TSheetCell>& row = sheet.Rows.at(r);
        for (qsizetype c = 0; c < row.size(); ++c) {
            const TSheetCell& cell = row.at(c);
            const auto at = static_cast<lxw_row_t>(r);
            const auto col = static_cast<lxw_col_t>(c);
            // A row may have more cells than declared columns; such extra cells are never centred,
            // and the bounds check keeps at() inside Columns.
            lxw_format* format = formats.For(cell, c < sheet.Columns.size() && sheet.Columns.at(c).Centred);
            // Switches on the cell's own Type, so the value is written as a number or a string
            // even where For chose a text look for a head or title.
            switch (cell.Type) {
            case TSheetCell::Kind::Empty:
                // A blank cell keeps its frame, as in the table of the .xls export.
                Check(worksheet_write_blank(worksheet, at, col, format), path);
                break;
            case TSheetCell::Kind::Text:
                Check(worksheet_write_string(worksheet, at, col, cell.Text.toUtf8().constData(), format), path);
                break;
            case TSheetCell::Kind::Integer:
            case TSheetCell::Kind::Decimal:
            case TSheetCell::Kind::Date: // days since 30 December 1899 are Excel's date serials
                Check(worksheet_write_number(worksheet, at, col, cell.Number, format), path);
                break;
            }
        }
    }

    // The orientation is set explicitly in both cases rather than relying on the library's
    // default.
    if (sheet.Landscape)
        worksheet_set_landscape(worksheet);
    else
        worksheet_set_portrait(worksheet);
    worksheet_set_paper(worksheet, PaperA4);
    // 1 page wide shrinks the print to fit the width; the height is left free.
    if (sheet.FitToPageWidth)
        worksheet_fit_to_pages(worksheet, 1, 0); // 0 pages high: as many as the rows take
    // The left and right margins are equal, and so are the top and bottom margins; each is
    // converted from millimetres to inches.
    const double side = sheet.MarginLeftRightMM / MillimetresPerInch;
    const double topBottom = sheet.MarginTopBottomMM / MillimetresPerInch;
    worksheet_set_margins(worksheet, side, side, topBottom, topBottom);
    // The .xls export's header and footer codes are Excel's own.
    lxw_header_footer_options options {};
    // The options start zeroed, so only the margin is set. Header and footer share this one
    // margin.
    options.margin = sheet.MarginHeaderFooterMM / MillimetresPerInch;
    Check(worksheet_set_header_opt(worksheet, sheet.Header.toUtf8().constData(), &options), path);
    Check(worksheet_set_footer_opt(worksheet, sheet.Footer.toUtf8().constData(), &options), path);
    // A negative HeadRow means no row repeats. Otherwise exactly that one row is repeated at the
    // top of each printed page.
    if (sheet.HeadRow >= 0)
        Check(worksheet_repeat_rows(worksheet, static_cast<lxw_row_t>(sheet.HeadRow),
                                    static_cast<lxw_row_t>(sheet.HeadRow)),
              path);
}

// Builds the workbook in a fresh temporary folder, fills it, closes it and reads the finished file
// back into memory. The folder and its file are removed when work leaves scope, which is after
// readAll has returned the bytes.
QByteArray XlsxBytes(const TSheet& sheet, const QString& path)
{
    // libxlsxwriter writes only to a file name of its own: it works in a folder of ours.
    QTemporaryDir work;
    if (!work.isValid())
        throw ESheetSaveError(
            path, QStringLiteral("Ein temporärer Ordner kann nicht angelegt werden: ") + work.errorString());
    // The C library takes 8-bit file names, so the path is passed in the local 8-bit encoding.
    const QByteArray file = work.filePath(QStringLiteral("liste.xlsx")).toLocal8Bit();
    // Kept as a named, non-const byte array because options.tmpdir needs a char pointer that must
    // stay valid until workbook_close has run.
    QByteArray tmpdir = work.path().toLocal8Bit();
    lxw_workbook_options options {};
    options.tmpdir = tmpdir.data();
    lxw_workbook* workbook = workbook_new_opt(file.constData(), &options);
    // workbook_new_opt gives no status of its own, so a null workbook is reported as lack of
    // memory.
    if (!workbook)
        throw ESheetSaveError(path, Cause(LXW_ERROR_MEMORY_MALLOC_FAILED));
    // Until workbook_close, an exception from filling would leak the workbook, so it is freed here
    // and the exception is passed on unchanged.
    try {
        const QByteArray name = sheet.Name.toUtf8();
        // An empty sheet name passes null, so libxlsxwriter uses its default worksheet name.
        lxw_worksheet* worksheet = workbook_add_worksheet(workbook, name.isEmpty() ? nullptr : name.constData());
        // A null worksheet here means libxlsxwriter rejected the name given.
        if (!worksheet)
            throw ESheetSaveError(path, QStringLiteral("Der Name des Tabellenblatts ist ungültig: ") + sheet.Name);
        FillWorksheet(workbook, worksheet, sheet, path);
    } catch (...) {
        lxw_workbook_free(workbook);
        throw;
    }
    Check(workbook_close(workbook), path); // frees the workbook also on failure
    // After a successful close the file in the temporary folder is complete and can be read whole.
    QFile written(QString::fromLocal8Bit(file));
    if (!written.open(QIODevice::ReadOnly))
        throw ESheetSaveError(path, written.errorString());
    return written.readAll();
}
} // namespace

// The whole workbook is built before SaveSheetFile is called, so nothing is written to path if
// building fails.
void WriteXlsxFile(const TSheet& sheet, const QString& path)
{
    SaveSheetFile(path, XlsxBytes(sheet, path));
}
