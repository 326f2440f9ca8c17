// SPDX-License-Identifier: GPL-3.0-or-later
// The lists as typed worksheets, their table as CSV, and the .xlsx file: its parts as
// libxlsxwriter zips them, and a failed save that leaves the old file alone.
#include "lists/ListSheet.h"
#include "lists/MemberRows.h"
#include "lists/ProjectRows.h"
#include "lists/XlsxWriter.h"
#include "tests/support/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <zip.h>

namespace {
TDateTime Day(int y, int m, int d)
{
    return ToTDateTime(QDateTime(QDate(y, m, d), QTime(9, 30)));
}

// A cell as "Kind:value" and its style, so that a row compares as one list.
QString Describe(const TSheetCell& cell)
{
    static const char* const kinds[] = {"Empty", "Text", "Integer", "Decimal", "Date"};
    static const char* const styles[] = {"Title", "Label", "Head", "Cell"};
    QString text = QString::fromLatin1(kinds[static_cast<int>(cell.Type)]);
    if (cell.Type == TSheetCell::Kind::Text)
        text += QLatin1Char(':') + cell.Text;
    else if (cell.Type != TSheetCell::Kind::Empty)
        text += QLatin1Char(':') + QString::number(cell.Number, 'g', 12);
    return text + QLatin1Char('/') + QString::fromLatin1(styles[static_cast<int>(cell.Style)]);
}

QStringList Describe(const QList<TSheetCell>& row)
{
    QStringList cells;
    for (const TSheetCell& cell : row)
        cells.append(Describe(cell));
    return cells;
}

QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list.append(QString::fromUtf8(item));
    return list;
}

// Texts as the window shows them: padded numbers, a decimal comma, a blank limit and last change.
const QList<TGridRow> kProjects = {
    L({"Chor", "lehrer1", "  01.09.2025", "     4", "    2", "     3", "      1,50", "       2", "   15.10.2025"}),
    L({"Größe; \"Klang\"", "Ärmel", "  15.10.2025", "    12", "    0", "     1", "      0,05", "", ""}),
};

TSheet Projects()
{
    return ProjectListSheet(ProjectListHeads(), kProjects, QStringLiteral("Gesamtschule"),
                            QStringLiteral("Musterstadt"), Day(2026, 12, 16));
}

class SheetTest : public testing::Test
{
protected:
    void SetUp() override { UseGermanLocale(); }
};
} // namespace

TEST_F(SheetTest, ProjectListCellsAreTyped)
{
    const TSheet sheet = Projects();
    ASSERT_EQ(sheet.Rows.size(), 8);
    EXPECT_EQ(sheet.HeadRow, 3);
    EXPECT_EQ(sheet.TableRows, 2);
    EXPECT_EQ(sheet.Columns.size(), ProjectColumnCount);
    EXPECT_EQ(Describe(sheet.Rows.at(0)), L({"Text:Projektliste Gesamtschule Musterstadt/Title"}));
    EXPECT_TRUE(sheet.Rows.at(1).isEmpty());
    EXPECT_TRUE(sheet.Rows.at(2).isEmpty());
    EXPECT_EQ(Describe(sheet.Rows.at(3)),
              L({"Text:Projektname/Head", "Text:Eigentümer/Head", "Text:angelegt am/Head", "Text:Mitglieder/Head",
                 "Text:Ordner/Head", "Text:Dateien/Head", "Text:Größe / MB/Head", "Text:max. MB/Head",
                 "Text:letzte Änd./Head"}));
    // Dates are Excel's day numbers: 45901 is 1 September 2025.
    EXPECT_EQ(Describe(sheet.Rows.at(4)),
              L({"Text:Chor/Cell", "Text:lehrer1/Cell", "Date:45901/Cell", "Integer:4/Cell", "Integer:2/Cell",
                 "Integer:3/Cell", "Decimal:1.5/Cell", "Integer:2/Cell", "Date:45945/Cell"}));
    // No limit and no change yet: empty cells, not 0 or 30.12.1899.
    EXPECT_EQ(Describe(sheet.Rows.at(5)),
              L({"Text:Größe; \"Klang\"/Cell", "Text:Ärmel/Cell", "Date:45945/Cell", "Integer:12/Cell",
                 "Integer:0/Cell", "Integer:1/Cell", "Decimal:0.05/Cell", "Empty/Cell", "Empty/Cell"}));
    EXPECT_TRUE(sheet.Rows.at(6).isEmpty());
    EXPECT_EQ(Describe(sheet.Rows.at(7)), L({"Text:Stand 16.12.2026/Title"}));
}

TEST_F(SheetTest, MemberListRows)
{
    const QList<TGridRow> members
        = {L({"  1", " Lehrer", " Meier, Anna", " lehrer1"}), L({"  2", " ", " , ", " gast"})};
    const TSheet sheet
        = MemberListSheet(QStringLiteral("Chor"), MemberListHeads(), members, QString(), QString(), Day(2026, 12, 16));
    ASSERT_EQ(sheet.Rows.size(), 11);
    EXPECT_EQ(sheet.HeadRow, 6);
    EXPECT_EQ(sheet.TableRows, 2);
    const QList<QStringList> expected = {
        L({"Text:Projekte  /Title"}),
        {},
        L({"Text:Projekt/Label", "Text:Chor/Label"}),
        {},
        L({"Text:Mitgliederliste/Label"}),
        {},
        L({"Text:Nr./Head", "Text:Klasse/Head", "Text:Name/Head", "Text:Anmeldename/Head"}),
        L({"Integer:1/Cell", "Text:Lehrer/Cell", "Text:Meier, Anna/Cell", "Text:lehrer1/Cell"}),
        // A member without class or person names: empty texts, framed like the others.
        L({"Integer:2/Cell", "Text:/Cell", "Text:,/Cell", "Text:gast/Cell"}),
        {},
        L({"Text:Stand 16.12.2026/Title"}),
    };
    for (qsizetype r = 0; r < expected.size(); ++r)
        EXPECT_EQ(Describe(sheet.Rows.at(r)), expected.at(r)) << "row " << r;
}

TEST_F(SheetTest, CsvIsTheTableForAGermanSpreadsheet)
{
    const QByteArray expected = QByteArrayLiteral("\xEF\xBB\xBF")
        + QStringLiteral(
              "Projektname;Eigentümer;angelegt am;Mitglieder;Ordner;Dateien;Größe / MB;max. MB;letzte Änd.\r\n"
              "Chor;lehrer1;01.09.2025;4;2;3;1,50;2;15.10.2025\r\n"
              "\"Größe; \"\"Klang\"\"\";Ärmel;15.10.2025;12;0;1;0,05;;\r\n")
              .toUtf8();
    EXPECT_EQ(SheetTableCsv(Projects()), expected);
}

namespace {
using TZip = std::unique_ptr<zip_t, decltype(&zip_discard)>;

QByteArray Entry(const QString& path, const char* name)
{
    int error = 0;
    TZip archive(zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error), zip_discard);
    zip_stat_t stat;
    if (!archive || zip_stat(archive.get(), name, 0, &stat) < 0)
        return {};
    zip_file_t* file = zip_fopen(archive.get(), name, 0);
    if (!file)
        return {};
    QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    return read == static_cast<zip_int64_t>(stat.size) ? data : QByteArray();
}

double Attribute(const QByteArray& xml, const char* element, const char* attribute)
{
    const QRegularExpression re(QStringLiteral("<%1 [^>]*\\b%2=\"([0-9.]+)\"")
                                    .arg(QString::fromLatin1(element), QString::fromLatin1(attribute)));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(xml));
    return m.hasMatch() ? m.captured(1).toDouble() : -1;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}
} // namespace

// What the .xls export sets for printing reaches the workbook: A4 landscape, margins in inches,
// header and footer codes, the head row on every page, the columns' widths.
TEST_F(SheetTest, XlsxCarriesThePageSetup)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.xlsx"));
    WriteXlsxFile(Projects(), path);
    EXPECT_TRUE(ReadAll(path).startsWith("PK\x03\x04"));

    const QByteArray workbook = Entry(path, "xl/workbook.xml");
    EXPECT_TRUE(workbook.contains(R"(<sheet name="Projektliste")")) << workbook.constData();
    EXPECT_TRUE(workbook.contains(R"(<definedName name="_xlnm.Print_Titles" localSheetId="0">Projektliste!$4:$4<)"))
        << workbook.constData();

    const QByteArray sheet = Entry(path, "xl/worksheets/sheet1.xml");
    ASSERT_FALSE(sheet.isEmpty());
    // One page wide, as many high as the rows take.
    EXPECT_TRUE(sheet.contains(R"(<pageSetUpPr fitToPage="1"/>)")) << sheet.constData();
    EXPECT_TRUE(sheet.contains(R"(<pageSetup paperSize="9" fitToHeight="0" orientation="landscape"/>)"))
        << sheet.constData();
    EXPECT_NEAR(Attribute(sheet, "pageMargins", "left"), 20 / 25.4, 1e-9);
    EXPECT_NEAR(Attribute(sheet, "pageMargins", "right"), 20 / 25.4, 1e-9);
    EXPECT_NEAR(Attribute(sheet, "pageMargins", "top"), 25 / 25.4, 1e-9);
    EXPECT_NEAR(Attribute(sheet, "pageMargins", "bottom"), 25 / 25.4, 1e-9);
    EXPECT_NEAR(Attribute(sheet, "pageMargins", "header"), 13 / 25.4, 1e-9);
    EXPECT_NEAR(Attribute(sheet, "pageMargins", "footer"), 13 / 25.4, 1e-9);
    EXPECT_TRUE(sheet.contains("<oddHeader>&amp;L&amp;F&amp;Rgedruckt &amp;D &amp;T</oddHeader>"));
    EXPECT_TRUE(sheet.contains("<oddFooter>&amp;CSeite &amp;P von &amp;N</oddFooter>"));
    // Widths in characters, with Excel's padding added.
    EXPECT_NEAR(Attribute(sheet, "col min=\"1\"", "width"), 33.71, 0.01);
    EXPECT_NEAR(Attribute(sheet, "col min=\"9\"", "width"), 18.71, 0.01);
    // The limit left blank keeps its frame: a blank cell with a style, no value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("<c r=\"H6\" s=\"[1-9][0-9]*\"/>"))
                    .match(QString::fromUtf8(sheet))
                    .hasMatch())
        << sheet.constData();

    const QByteArray styles = Entry(path, "xl/styles.xml");
    for (const char* part : {R"(formatCode="DD.MM.YYYY")", R"(formatCode="0.00")", R"(formatCode="0")",
                             R"(<patternFill patternType="solid"><fgColor rgb="FFC0C0C0"/>)", R"(<left style="thin">)",
                             "<b/>", R"(<alignment horizontal="center"/>)"})
        EXPECT_TRUE(styles.contains(part)) << part;
}

// Every failure is an ESheetSaveError with a German cause; an existing file stays as it was and
// nothing is left beside it.
TEST_F(SheetTest, FailedXlsxSaveKeepsTheOldFile)
{
    struct Case
    {
        const char* name;
        const char* target; // in the test's folder
        bool folderInTheWay;
        bool oldFile;
        int titleLength; // a cell holds at most 32,767 characters; the school's name comes from the INI file
        const char* cause; // part of the message
    };
    const Case cases[] = {
        {"folder in the way", "liste.xlsx", true, false, 0, "Dort liegt ein Ordner dieses Namens"},
        {"missing folder", "fehlt/liste.xlsx", false, false, 0, ""},
        {"text too long for a cell", "liste.xlsx", false, true, 40000,
         "Ein Text ist länger, als eine Zelle fassen kann"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QString::fromUtf8(c.target));
        if (c.folderInTheWay)
            ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8(c.target)));
        if (c.oldFile) {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("alt");
        }
        TSheet sheet = Projects();
        if (c.titleLength > 0)
            sheet.Rows[0][0].Text = QString(c.titleLength, QLatin1Char('x'));
        try {
            WriteXlsxFile(sheet, path);
            ADD_FAILURE() << "no error";
        } catch (const ESheetSaveError& e) {
            EXPECT_EQ(e.Path(), path);
            EXPECT_FALSE(e.message().isEmpty());
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.cause))) << qPrintable(e.message());
        }
        const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(files, c.oldFile ? QStringList {QStringLiteral("liste.xlsx")} : QStringList());
        if (c.oldFile)
            EXPECT_EQ(ReadAll(path), QByteArray("alt"));
    }
}

// A file name the user chose that is a symbolic link: the export writes the file the link names,
// as an editor saving through a link does, and the link stays a link; no temporary is left.
TEST_F(SheetTest, ExportThroughALinkWritesTheFileItNames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("ziel")));
    const QString target = dir.filePath(QStringLiteral("ziel/liste.csv"));
    const QString link = dir.filePath(QStringLiteral("liste.csv"));
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("alt");
    }
    ASSERT_TRUE(QFile::link(target, link));
    SaveSheetFile(link, "neu");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(target), QByteArray("neu"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
              QStringList {QStringLiteral("liste.csv")});
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("ziel"))).entryList(QDir::Files | QDir::Hidden),
              QStringList {QStringLiteral("liste.csv")});
}
