// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/OdsWriter.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <memory>
#include <zip.h>

namespace {
TSheetCell Cell(TSheetCell::Kind kind, double number, const QString& text = QString(),
                TSheetStyle style = TSheetStyle::Cell)
{
    TSheetCell cell;
    cell.Type = kind;
    cell.Number = number;
    cell.Text = text;
    cell.Style = style;
    return cell;
}

TSheetCell Text(const QString& text, TSheetStyle style = TSheetStyle::Cell)
{
    return Cell(TSheetCell::Kind::Text, 0, text, style);
}

// Title, an empty row, heads, two rows: every kind of cell, and texts whose blanks a reader
// would collapse if they were written as plain characters.
TSheet Fixture()
{
    TSheet sheet;
    sheet.Name = QStringLiteral("Übersicht");
    sheet.Columns = {{20, false}, {10, true}, {10, true}, {10, true}};
    sheet.Rows = {{Text(QStringLiteral("Projekte  "), TSheetStyle::Title)},
                  {},
                  {Text(QStringLiteral("Name"), TSheetStyle::Head), Text(QStringLiteral("Datum"), TSheetStyle::Head),
                   Text(QStringLiteral("Anzahl"), TSheetStyle::Head), Text(QStringLiteral("MB"), TSheetStyle::Head)},
                  {Text(QStringLiteral(" a  b\tc ")), Cell(TSheetCell::Kind::Date, 45353),
                   Cell(TSheetCell::Kind::Integer, 14), Cell(TSheetCell::Kind::Decimal, 12.75)},
                  {Text(QStringLiteral("x & <y> \"z\"")), Cell(TSheetCell::Kind::Empty, 0), Text(QString()),
                   Cell(TSheetCell::Kind::Decimal, 0.1)}};
    sheet.HeadRow = 2;
    sheet.TableRows = 2;
    return sheet;
}

using TZip = std::unique_ptr<zip_t, decltype(&zip_discard)>;

// An archive read from memory. libzip reads the buffer it was given until the archive is
// discarded, so the bytes live with the archive.
struct TArchive
{
    QByteArray Bytes;
    TZip Zip {nullptr, zip_discard};
    explicit operator bool() const { return Zip != nullptr; }
    zip_t* get() const { return Zip.get(); }
};

TArchive OpenArchive(QByteArray bytes)
{
    TArchive archive;
    archive.Bytes = std::move(bytes);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.Bytes.constData(), archive.Bytes.size(), 0, &error);
    zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (!zip && source)
        zip_source_free(source);
    zip_error_fini(&error);
    archive.Zip.reset(zip);
    return archive;
}

QByteArray Entry(zip_t* archive, const char* name)
{
    zip_stat_t stat;
    if (zip_stat(archive, name, 0, &stat) < 0)
        return {};
    zip_file_t* file = zip_fopen(archive, name, 0);
    if (!file)
        return {};
    QByteArray data(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_fread(file, data.data(), stat.size);
    zip_fclose(file);
    return read == static_cast<zip_int64_t>(stat.size) ? data : QByteArray();
}

quint16 Le16(const QByteArray& bytes, int at)
{
    return static_cast<quint8>(bytes.at(at)) | static_cast<quint8>(bytes.at(at + 1)) << 8;
}

// A table cell as a reader sees it: its value type, value attribute and text with the blanks,
// tabs and line breaks that ODF writes as elements.
struct TReadCell
{
    QString Type;
    QString Value;
    QString Text;
    bool InHeaderRows = false;
};

// White space in character data, as a reader of ODF sees it: a run is one blank, and none at the
// start or end of a paragraph. Marked while reading, apart from the blanks written as elements.
const QChar SoftBlank(0xE000);

QString CollapsedWhiteSpace(const QString& marked)
{
    qsizetype first = 0;
    qsizetype last = marked.size() - 1;
    while (first <= last && marked.at(first) == SoftBlank)
        ++first;
    while (last >= first && marked.at(last) == SoftBlank)
        --last;
    QString text;
    for (qsizetype i = first; i <= last; ++i) {
        if (marked.at(i) != SoftBlank)
            text += marked.at(i);
        else if (marked.at(i - 1) != SoftBlank)
            text += QLatin1Char(' ');
    }
    return text;
}

QHash<QPair<int, int>, TReadCell> ReadCells(const QByteArray& content)
{
    QHash<QPair<int, int>, TReadCell> cells;
    QXmlStreamReader xml(content);
    int row = -1;
    int column = -1;
    bool inHeader = false;
    TReadCell* cell = nullptr;
    while (!xml.atEnd()) {
        xml.readNext();
        const QString name = xml.qualifiedName().toString();
        if (xml.isStartElement()) {
            if (name == QStringLiteral("table:table-header-rows"))
                inHeader = true;
            else if (name == QStringLiteral("table:table-row")) {
                ++row;
                column = -1;
            } else if (name == QStringLiteral("table:table-cell")) {
                cell = &cells[{row, ++column}];
                cell->Type = xml.attributes().value(QStringLiteral("office:value-type")).toString();
                cell->Value = xml.attributes()
                                  .value(cell->Type == QStringLiteral("date") ? QStringLiteral("office:date-value")
                                                                              : QStringLiteral("office:value"))
                                  .toString();
                cell->InHeaderRows = inHeader;
            } else if (cell && name == QStringLiteral("text:s")) {
                const QString count = xml.attributes().value(QStringLiteral("text:c")).toString();
                cell->Text += QString(count.isEmpty() ? 1 : count.toInt(), QLatin1Char(' '));
            } else if (cell && name == QStringLiteral("text:tab"))
                cell->Text += QLatin1Char('\t');
        } else if (xml.isEndElement()) {
            if (name == QStringLiteral("table:table-header-rows"))
                inHeader = false;
            else if (name == QStringLiteral("table:table-cell")) {
                cell->Text = CollapsedWhiteSpace(cell->Text);
                cell = nullptr;
            }
        } else if (xml.isCharacters() && cell) {
            for (const QChar ch : xml.text())
                cell->Text += ch == u' ' || ch == u'\t' || ch == u'\n' || ch == u'\r' ? SoftBlank : ch;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return cells;
}
} // namespace

// Readers find the type by the first entry without unpacking: named "mimetype", stored, no extra
// field, holding the type itself.
TEST(OdsWriter, MimetypeIsTheFirstEntryStored)
{
    const QByteArray bytes = OdsFileBytes(Fixture());
    const QByteArray type = "application/vnd.oasis.opendocument.spreadsheet";
    ASSERT_GT(bytes.size(), 30 + 8 + type.size());
    EXPECT_EQ(bytes.left(4), QByteArray("PK\x03\x04"));
    EXPECT_EQ(Le16(bytes, 6), 0) << "flags: sizes in the header, no data descriptor";
    EXPECT_EQ(Le16(bytes, 8), 0) << "compression method";
    EXPECT_EQ(Le16(bytes, 26), 8) << "name length";
    EXPECT_EQ(Le16(bytes, 28), 0) << "extra field length";
    EXPECT_EQ(bytes.mid(30, 8), QByteArray("mimetype"));
    EXPECT_EQ(bytes.mid(38, type.size()), type);
}

TEST(OdsWriter, EveryPartIsWellFormedXml)
{
    const QByteArray bytes = OdsFileBytes(Fixture());
    const TArchive archive = OpenArchive(bytes);
    ASSERT_TRUE(archive);
    for (const char* part : {"content.xml", "styles.xml", "meta.xml", "META-INF/manifest.xml"}) {
        const QByteArray xml = Entry(archive.get(), part);
        ASSERT_FALSE(xml.isEmpty()) << part;
        QXmlStreamReader reader(xml);
        while (!reader.atEnd())
            reader.readNext();
        EXPECT_FALSE(reader.hasError()) << part << ": " << reader.errorString().toStdString();
    }
}

TEST(OdsWriter, CellsKeepTheirTypesAndBlanks)
{
    const TArchive archive = OpenArchive(OdsFileBytes(Fixture()));
    ASSERT_TRUE(archive);
    const auto cells = ReadCells(Entry(archive.get(), "content.xml"));
    struct
    {
        int Row, Column;
        const char *Type, *Value, *Text;
        bool InHeaderRows;
    } const expected[] = {
        {0, 0, "string", "", "Projekte  ", false}, // trailing blanks of an empty name and place
        {2, 1, "string", "", "Datum", true},
        {3, 0, "string", "", " a  b\tc ", false},
        {3, 1, "date", "2024-03-02", "02.03.2024", false},
        {3, 2, "float", "14", "14", false},
        {3, 3, "float", "12.75", "12,75", false},
        {4, 0, "string", "", "x & <y> \"z\"", false},
        {4, 1, "", "", "", false}, // no value: a blank date
        {4, 2, "", "", "", false}, // no value: an empty text
        {4, 3, "float", "0.1", "0,10", false},
    };
    for (const auto& want : expected) {
        SCOPED_TRACE(testing::Message() << "cell (" << want.Row << "," << want.Column << ")");
        ASSERT_TRUE(cells.contains({want.Row, want.Column}));
        const TReadCell& got = cells.value({want.Row, want.Column});
        EXPECT_EQ(got.Type.toStdString(), want.Type);
        EXPECT_EQ(got.Value.toStdString(), want.Value);
        EXPECT_EQ(got.Text.toStdString(), want.Text);
        EXPECT_EQ(got.InHeaderRows, want.InHeaderRows);
    }
}

// A save that fails throws the German cause with the path and leaves what was there as it was.
TEST(OdsWriter, FailedSaveKeepsWhatWasThere)
{
    struct
    {
        const char* Case;
        const char* Path; // in a fresh folder holding "alt.ods" (a file) and "Ordner.ods/innen.txt"
    } const cases[] = {
        {"folder in the way", "Ordner.ods"},
        {"missing folder", "fehlt/liste.ods"},
        {"a file where the folder should be", "alt.ods/liste.ods"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const auto write = [&](const QString& name, const QByteArray& bytes) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write(QStringLiteral("alt.ods"), "old bytes");
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("Ordner.ods")));
        write(QStringLiteral("Ordner.ods/innen.txt"), "inside");
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        const QString path = dir.filePath(QString::fromUtf8(c.Path));
        try {
            WriteOdsFile(Fixture(), path);
            ADD_FAILURE() << "no exception";
        } catch (const ESheetSaveError& e) {
            EXPECT_EQ(e.Path(), path);
            EXPECT_FALSE(e.message().isEmpty());
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        QFile old(dir.filePath(QStringLiteral("alt.ods")));
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old bytes"));
        QFile inside(dir.filePath(QStringLiteral("Ordner.ods/innen.txt")));
        ASSERT_TRUE(inside.open(QIODevice::ReadOnly));
        EXPECT_EQ(inside.readAll(), QByteArray("inside"));
    }
}

TEST(OdsWriter, ReplacesAnOldFileWhole)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("liste.ods"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x')); // longer than the new file: nothing of it may remain
    old.close();
    WriteOdsFile(Fixture(), path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const TArchive archive = OpenArchive(file.readAll());
    ASSERT_TRUE(archive) << "not a consistent zip archive";
    EXPECT_FALSE(Entry(archive.get(), "content.xml").isEmpty());
}

// The table starts the sheet's top margin below the page edge: with a header the page margin is
// the header's and the header fills the rest; without one the page margin is the whole margin.
TEST(OdsWriter, TopMarginWithAndWithoutHeader)
{
    struct
    {
        const char* Case;
        QString Header;
        const char* PageMarginTop;
        bool HeaderStyle;
    } const cases[] = {
        {"header", QStringLiteral("&L&F"), "13.00mm", true},
        {"no header", QString(), "25.00mm", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TSheet sheet = Fixture();
        sheet.Header = c.Header;
        const TArchive archive = OpenArchive(OdsFileBytes(sheet));
        ASSERT_TRUE(archive);
        QXmlStreamReader xml(Entry(archive.get(), "styles.xml"));
        QString marginTop;
        QString headerHeight;
        bool headerElement = false;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            const auto name = xml.qualifiedName();
            if (name == QStringLiteral("style:page-layout-properties"))
                marginTop = xml.attributes().value(QStringLiteral("fo:margin-top")).toString();
            else if (name == QStringLiteral("style:header-style")) {
                xml.readNextStartElement();
                headerHeight = xml.attributes().value(QStringLiteral("fo:min-height")).toString();
            } else if (name == QStringLiteral("style:header"))
                headerElement = true;
        }
        EXPECT_EQ(marginTop.toStdString(), c.PageMarginTop);
        EXPECT_EQ(headerHeight.toStdString(), c.HeaderStyle ? "12.00mm" : "");
        EXPECT_EQ(headerElement, c.HeaderStyle);
    }
}

// Printed one page wide, any number of pages high, so that the last column is on the first page.
TEST(OdsWriter, PrintsOnePageWide)
{
    const TArchive archive = OpenArchive(OdsFileBytes(Fixture()));
    ASSERT_TRUE(archive);
    QXmlStreamReader xml(Entry(archive.get(), "styles.xml"));
    QString wide;
    QString high;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement
            && xml.qualifiedName() == QStringLiteral("style:page-layout-properties")) {
            wide = xml.attributes().value(QStringLiteral("style:scale-to-X")).toString();
            high = xml.attributes().value(QStringLiteral("style:scale-to-Y")).toString();
        }
    EXPECT_EQ(wide.toStdString(), "1");
    EXPECT_EQ(high.toStdString(), "0");
}

// A column is widened where its head would be clipped, never narrowed; other rows do not count.
TEST(SheetColumnWidth, FitsTheHeads)
{
    TSheet sheet = Fixture();
    sheet.Rows[3][0] = Text(QStringLiteral("a cell text far longer than its column"));
    sheet.Rows[2][2] = Text(QStringLiteral("Beschränkung / KB"), TSheetStyle::Head);
    EXPECT_EQ(SheetColumnWidth(sheet, 0), 20);
    EXPECT_EQ(SheetColumnWidth(sheet, 1), 10);
    EXPECT_EQ(SheetColumnWidth(sheet, 2), 20);
}
