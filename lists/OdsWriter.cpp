// SPDX-License-Identifier: GPL-3.0-or-later
#include "lists/OdsWriter.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <QXmlStreamWriter>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>
#include <zip.h>

using namespace Qt::StringLiterals;

namespace {
// This is written as the archive's first entry and as the media type of the manifest's root entry.
const QString OdsMimeType = u"application/vnd.oasis.opendocument.spreadsheet"_s;
const QString OdfVersion = u"1.2"_s;

// Root declares every prefix here on each document root. A prefix used in content, styles or meta
// but missing here would make the XML invalid. The manifest declares its own namespace.
const QList<std::pair<QString, QString>> OdfNamespaces {
    {u"office"_s, u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s},
    {u"style"_s, u"urn:oasis:names:tc:opendocument:xmlns:style:1.0"_s},
    {u"text"_s, u"urn:oasis:names:tc:opendocument:xmlns:text:1.0"_s},
    {u"table"_s, u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s},
    {u"fo"_s, u"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"_s},
    {u"number"_s, u"urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"_s},
    {u"meta"_s, u"urn:oasis:names:tc:opendocument:xmlns:meta:1.0"_s},
};

// The data styles' names; the date and time styles also serve the header and footer fields.
const QString IntegerStyle = u"N0"_s;
const QString DecimalStyle = u"N2"_s;
const QString DateStyle = u"N3"_s;
const QString TimeStyle = u"N4"_s;

// The members are declared in this order because the writer is built on Bytes: Bytes must exist
// before W takes its address. Finish closes every open element and returns the bytes.
class TXml
{
public:
    TXml()
        : W(&Bytes)
    {
        W.setAutoFormatting(false);
        W.writeStartDocument();
    }
    void Start(const QString& name) { W.writeStartElement(name); }
    void End() { W.writeEndElement(); }
    void Attr(const QString& name, const QString& value) { W.writeAttribute(name, value); }
    // The attributes are written right after writeEmptyElement, while that element is still open
    // for them.
    void Empty(const QString& name, std::initializer_list<std::pair<QString, QString>> attrs)
    {
        W.writeEmptyElement(name);
        for (const auto& [key, value] : attrs)
            W.writeAttribute(key, value);
    }
    void Root(const QString& name)
    {
        Start(name);
        for (const auto& [prefix, uri] : OdfNamespaces)
            Attr(u"xmlns:"_s + prefix, uri);
        Attr(u"office:version"_s, OdfVersion);
    }
    // A paragraph's text as ODF keeps it: runs of blanks, tabs and line breaks are elements, since
    // a reader collapses white space in plain character data.
    void Paragraph(const QString& text)
    {
        Start(u"text:p"_s);
        WriteText(text);
        End();
    }
    void WriteText(const QString& text)
    {
        QString run;
        int blanks = 0;
        const auto flushBlanks = [&] {
            if (blanks > 0) {
                W.writeEmptyElement(u"text:s"_s);
                // text:c is written only for two or more blanks; a lone text:s stands for one.
                if (blanks > 1)
                    W.writeAttribute(u"text:c"_s, QString::number(blanks));
                blanks = 0;
            }
        };
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar ch = text.at(i);
            // A blank stays plain text only when it sits singly between other characters. A blank
            // at the start, at the end or after a blank, tab or line break becomes a text:s
            // element. Traced: "a  b " becomes "a " <text:s/> "b" <text:s/>.
            const bool keptBlank
                = ch == u' ' && (i == 0 || QStringView(u" \t\n").contains(text.at(i - 1)) || i + 1 == text.size());
            if (keptBlank || ch == u'\t' || ch == u'\n') {
                // The pending run is written before any element, so the text keeps its order.
                // writeCharacters escapes it.
                W.writeCharacters(run);
                run.clear();
                if (keptBlank) {
                    ++blanks;
                    continue;
                }
                // Blanks collected before a tab or line break are written out first, so they stay
                // in front of it.
                flushBlanks();
                W.writeEmptyElement(ch == u'\t' ? u"text:tab"_s : u"text:line-break"_s);
                continue;
            }
            flushBlanks();
            run += ch;
        }
        // Whatever remains of the text is written, and then any trailing blanks.
        W.writeCharacters(run);
        flushBlanks();
    }
    QByteArray Finish()
    {
        W.writeEndDocument();
        return Bytes;
    }
    QXmlStreamWriter& Writer() { return W; }

private:
    QByteArray Bytes;
    QXmlStreamWriter W;
};

QString Mm(double mm)
{
    // 20 gives "20.00mm".
    return QString::number(mm, 'f', 2) + u"mm"_s;
}

// Characters to a column width as LibreOffice converts the widths of the .xls export, so that both
// files show the same columns there.
QString ColumnWidth(int chars)
{
    // With this factor, 10 characters give "1.957cm".
    return QString::number(chars * 0.1957, 'f', 3) + u"cm"_s;
}

// Both styles.xml and content.xml call this. The header's date and time fields use the styles, and
// the cells use them too. At least one integer digit means 0.5 shows as "0.50".
void WriteDataStyles(TXml& x)
{
    x.Start(u"number:number-style"_s);
    x.Attr(u"style:name"_s, IntegerStyle);
    x.Empty(u"number:number"_s, {{u"number:decimal-places"_s, u"0"_s}, {u"number:min-integer-digits"_s, u"1"_s}});
    x.End();
    x.Start(u"number:number-style"_s);
    x.Attr(u"style:name"_s, DecimalStyle);
    x.Empty(u"number:number"_s, {{u"number:decimal-places"_s, u"2"_s}, {u"number:min-integer-digits"_s, u"1"_s}});
    x.End();
    const auto dateOrTime
        = [&x](const QString& element, const QString& name, const QStringList& parts, const QString& separator) {
              x.Start(element);
              x.Attr(u"style:name"_s, name);
              // The separator goes only between parts: day "." month "." year, and hours ":"
              // minutes.
              for (qsizetype i = 0; i < parts.size(); ++i) {
                  if (i > 0) {
                      x.Start(u"number:text"_s);
                      x.Writer().writeCharacters(separator);
                      x.End();
                  }
                  x.Empty(u"number:"_s + parts.at(i), {{u"number:style"_s, u"long"_s}});
              }
              x.End();
          };
    dateOrTime(u"number:date-style"_s, DateStyle, {u"day"_s, u"month"_s, u"year"_s}, u"."_s);
    dateOrTime(u"number:time-style"_s, TimeStyle, {u"hours"_s, u"minutes"_s}, u":"_s);
}

// One section of a header or footer: the codes of the .xls page setup as ODF text fields.
void WriteHeaderSection(TXml& x, const QString& region, const QString& codes)
{
    // A region holds one paragraph. Literal text is collected and written through WriteText just
    // before each field, so blanks and order survive.
    x.Start(region);
    x.Start(u"text:p"_s);
    QString literal;
    const auto flush = [&] {
        x.WriteText(literal);
        literal.clear();
    };
    const auto field
        = [&](const QString& element, std::initializer_list<std::pair<QString, QString>> attrs, const QString& shown) {
              flush();
              x.Start(element);
              for (const auto& [key, value] : attrs)
                  x.Attr(key, value);
              // Page number and count carry "1" as the shown text, which a reader replaces. The
              // file name, date and time fields are written empty.
              x.Writer().writeCharacters(shown);
              x.End();
          };
    for (qsizetype i = 0; i < codes.size(); ++i) {
        const QChar ch = codes.at(i);
        // A "&" that ends the string is kept as a literal.
        if (ch != u'&' || i + 1 == codes.size()) {
            literal += ch;
            continue;
        }
        // The pre-increment uses up the code character, so the loop's own step moves past it.
        const QChar code = codes.at(++i);
        if (code == u'&')
            literal += code;
        else if (code == u'F')
            field(u"text:file-name"_s, {{u"text:display"_s, u"name-and-extension"_s}}, QString());
        else if (code == u'D')
            field(u"text:date"_s, {{u"style:data-style-name"_s, DateStyle}}, QString());
        else if (code == u'T')
            field(u"text:time"_s, {{u"style:data-style-name"_s, TimeStyle}}, QString());
        else if (code == u'P')
            field(u"text:page-number"_s, {{u"text:select-page"_s, u"current"_s}}, u"1"_s);
        else if (code == u'N')
            field(u"text:page-count"_s, {}, u"1"_s);
        else if (code == u'"') // a font: &"Name,Style"
            i = std::max(i, codes.indexOf(u'"', i + 1));
        // other codes (bold, underline, font size) are left out
    }
    flush();
    x.End();
    x.End();
}

// Splits "&L...&C...&R..." into its three sections; text before any section code is centred.
std::array<QString, 3> HeaderSections(const QString& codes)
{
    std::array<QString, 3> sections;
    // Starting at 1 puts text before any section code in the centre.
    int current = 1;
    for (qsizetype i = 0; i < codes.size(); ++i) {
        if (codes.at(i) == u'&' && i + 1 < codes.size()) {
            const QChar code = codes.at(i + 1);
            const int section = code == u'L' ? 0 : code == u'C' ? 1 : code == u'R' ? 2 : -1;
            if (section >= 0) {
                current = section;
                ++i;
                continue;
            }
            // Other codes stay with their "&" for WriteHeaderSection to read. In "&&L" the pair
            // "&&" is taken whole, so the "L" after it is plain text.
            sections[current] += codes.mid(i, 2); // kept whole, so "&&L" stays a literal
            ++i;
            continue;
        }
        sections[current] += codes.at(i);
    }
    return sections;
}

void WriteHeaderFooter(TXml& x, const QString& element, const QString& codes)
{
    // An empty code string writes no element at all. StylesXml likewise skips the matching header
    // or footer style.
    if (codes.isEmpty())
        return;
    // The default header "&L&F&Rgedruckt &D &T" splits into "&F" on the left, nothing in the
    // centre, and "gedruckt &D &T" on the right.
    const std::array<QString, 3> sections = HeaderSections(codes);
    static const std::array<QString, 3> regions {u"style:region-left"_s, u"style:region-center"_s,
                                                 u"style:region-right"_s};
    x.Start(element);
    for (int s = 0; s < 3; ++s)
        if (!sections.at(s).isEmpty())
            WriteHeaderSection(x, regions.at(s), sections.at(s));
    x.End();
}

QByteArray StylesXml(const TSheet& sheet)
{
    TXml x;
    x.Root(u"office:document-styles"_s);
    x.Start(u"office:styles"_s);
    WriteDataStyles(x);
    x.Start(u"style:style"_s);
    // "Default" is the parent of every cell style in content.xml and the default style of each
    // column.
    x.Attr(u"style:name"_s, u"Default"_s);
    x.Attr(u"style:family"_s, u"table-cell"_s);
    x.End();
    x.End(); // office:styles

    // The .xls page setup measures the top margin to the table and the header margin to the header;
    // ODF puts the header at the page margin and the table below the header's height. LibreOffice
    // takes that height as the header's line plus the spacing below it, Gnumeric as fo:min-height:
    // a height of the whole gap and a spacing of the gap less one 10-point line suit both.
    const double gap = std::max(0.0, double(sheet.MarginTopBottomMM - sheet.MarginHeaderFooterMM));
    const double spacing = std::max(0.0, gap - 10 * 25.4 / 72);
    x.Start(u"office:automatic-styles"_s);
    x.Start(u"style:page-layout"_s);
    x.Attr(u"style:name"_s, u"pm1"_s);
    x.Empty(
        u"style:page-layout-properties"_s,
        {{u"fo:page-width"_s, sheet.Landscape ? u"297mm"_s : u"210mm"_s},
         {u"fo:page-height"_s, sheet.Landscape ? u"210mm"_s : u"297mm"_s},
         {u"style:print-orientation"_s, sheet.Landscape ? u"landscape"_s : u"portrait"_s},
         // 0 pages high: as many as the rows take
         {u"style:scale-to-X"_s, sheet.FitToPageWidth ? u"1"_s : u"0"_s},
         {u"style:scale-to-Y"_s, u"0"_s},
         {u"fo:margin-left"_s, Mm(sheet.MarginLeftRightMM)},
         {u"fo:margin-right"_s, Mm(sheet.MarginLeftRightMM)},
         // without a header the table starts at the page margin itself
         {u"fo:margin-top"_s, Mm(sheet.Header.isEmpty() ? sheet.MarginTopBottomMM : sheet.MarginHeaderFooterMM)},
         {u"fo:margin-bottom"_s, Mm(sheet.Footer.isEmpty() ? sheet.MarginTopBottomMM : sheet.MarginHeaderFooterMM)}});
    // The spacing goes on the side facing the table: below the header, above the footer.
    for (const auto& [element, spaceAttr, codes] :
         {std::tuple {u"style:header-style"_s, u"fo:margin-bottom"_s, sheet.Header},
          std::tuple {u"style:footer-style"_s, u"fo:margin-top"_s, sheet.Footer}}) {
        if (codes.isEmpty())
            continue;
        x.Start(element);
        x.Empty(u"style:header-footer-properties"_s, {{u"fo:min-height"_s, Mm(gap)}, {spaceAttr, Mm(spacing)}});
        x.End();
    }
    x.End(); // style:page-layout
    x.End(); // office:automatic-styles

    x.Start(u"office:master-styles"_s);
    // Content's table style ta1 names this master page. Through pm1 it carries the page size,
    // margins, scaling and header and footer.
    x.Start(u"style:master-page"_s);
    x.Attr(u"style:name"_s, u"Default"_s);
    x.Attr(u"style:page-layout-name"_s, u"pm1"_s);
    WriteHeaderFooter(x, u"style:header"_s, sheet.Header);
    WriteHeaderFooter(x, u"style:footer"_s, sheet.Footer);
    x.End();
    x.End();
    x.End(); // office:document-styles
    return x.Finish();
}

// The cell styles a sheet uses, named in order of first use.
class TCellStyles
{
public:
    QString NameOf(const TSheetCell& cell, bool centred)
    {
        // Title cells ignore the column's centring, so a title needs one style per kind whatever
        // column it is in. A stored name is never empty, so an empty value means the key is new.
        const Key key {cell.Style, cell.Style == TSheetStyle::Title ? false : centred, cell.Type};
        const QString name = Names.value(key);
        if (!name.isEmpty())
            return name;
        Keys.append(key);
        // Names are ce1, ce2, … in order of first use. Write rebuilds each name from its index,
        // and that index equals Keys.size() at the time of insertion.
        return Names[key] = u"ce"_s + QString::number(Keys.size());
    }
    void Write(TXml& x) const
    {
        for (qsizetype i = 0; i < Keys.size(); ++i) {
            const Key& key = Keys.at(i);
            x.Start(u"style:style"_s);
            x.Attr(u"style:name"_s, u"ce"_s + QString::number(i + 1));
            x.Attr(u"style:family"_s, u"table-cell"_s);
            x.Attr(u"style:parent-style-name"_s, u"Default"_s);
            // Only number and date cells get a data style; text and empty cells have none.
            const QString dataStyle = key.Kind == TSheetCell::Kind::Integer ? IntegerStyle
                : key.Kind == TSheetCell::Kind::Decimal                     ? DecimalStyle
                : key.Kind == TSheetCell::Kind::Date                        ? DateStyle
                                                                            : QString();
            if (!dataStyle.isEmpty())
                x.Attr(u"style:data-style-name"_s, dataStyle);
            const bool framed = key.Style != TSheetStyle::Title;
            x.Start(u"style:table-cell-properties"_s);
            if (framed)
                x.Attr(u"fo:border"_s, u"0.74pt solid #000000"_s);
            if (key.Style == TSheetStyle::Head)
                x.Attr(u"fo:background-color"_s, u"#c0c0c0"_s);
            // "fix" makes the paragraph alignment below apply, instead of an alignment chosen by
            // the value's type.
            if (key.Style != TSheetStyle::Title)
                x.Attr(u"style:text-align-source"_s, u"fix"_s);
            x.End();
            if (key.Style != TSheetStyle::Title)
                x.Empty(u"style:paragraph-properties"_s,
                        {{u"fo:text-align"_s, key.Centred ? u"center"_s : u"start"_s}});
            // Title, Label and Head are bold; plain Cell is not.
            if (key.Style != TSheetStyle::Cell)
                x.Empty(u"style:text-properties"_s,
                        {{u"fo:font-weight"_s, u"bold"_s},
                         {u"style:font-weight-asian"_s, u"bold"_s},
                         {u"style:font-weight-complex"_s, u"bold"_s}});
            x.End();
        }
    }

private:
    struct Key
    {
        TSheetStyle Style;
        bool Centred;
        TSheetCell::Kind Kind;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed)
    {
        // The hash covers the same three fields that operator== compares.
        return qHashMulti(seed, static_cast<int>(key.Style), key.Centred, static_cast<int>(key.Kind));
    }
    QList<Key> Keys;
    QHash<Key, QString> Names;
};

QString NumberText(double value)
{
    // The shortest round-trip form with a dot: 12.5 gives "12.5" and 3 gives "3". This is the
    // value a reader computes with.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

void WriteCell(TXml& x, const TSheetCell& cell, const QString& style)
{
    static const QDate epoch(1899, 12, 30);
    // The shown text uses a decimal comma and no grouping: a Decimal 1234.5 shows "1234,50", while
    // office:value keeps "1234.5".
    static const QLocale german = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    x.Start(u"table:table-cell"_s);
    x.Attr(u"table:style-name"_s, style);
    switch (cell.Type) {
    case TSheetCell::Kind::Empty:
        break;
    case TSheetCell::Kind::Text:
        // Empty text is written as an empty cell with no value type.
        if (cell.Text.isEmpty())
            break;
        x.Attr(u"office:value-type"_s, u"string"_s);
        x.Paragraph(cell.Text);
        break;
    case TSheetCell::Kind::Integer:
    case TSheetCell::Kind::Decimal:
        x.Attr(u"office:value-type"_s, u"float"_s);
        x.Attr(u"office:value"_s, NumberText(cell.Number));
        // An Integer cell is shown with no decimals, while office:value keeps the stored number as
        // it is.
        x.Paragraph(german.toString(cell.Number, 'f', cell.Type == TSheetCell::Kind::Integer ? 0 : 2));
        break;
    case TSheetCell::Kind::Date: {
        // floor drops any fraction, so a time of day within the number is ignored.
        const QDate date = epoch.addDays(static_cast<qint64>(std::floor(cell.Number)));
        x.Attr(u"office:value-type"_s, u"date"_s);
        x.Attr(u"office:date-value"_s, date.toString(u"yyyy-MM-dd"_s));
        x.Paragraph(date.toString(u"dd.MM.yyyy"_s));
        break;
    }
    }
    x.End();
}

QByteArray ContentXml(const TSheet& sheet)
{
    // Every cell's style is named first: the automatic styles go before the table.
    TCellStyles styles;
    // The styles are named in a first pass over all cells because the automatic styles must come
    // before the table. The second pass, in WriteCell's loop, gets the same names back.
    const auto styleOf = [&](const QList<TSheetCell>& row, qsizetype c) {
        // Cells beyond the declared columns are never centred.
        return styles.NameOf(row.at(c), c < sheet.Columns.size() && sheet.Columns.at(c).Centred);
    };
    for (const QList<TSheetCell>& row : sheet.Rows)
        for (qsizetype c = 0; c < row.size(); ++c)
            styleOf(row, c);

    TXml x;
    x.Root(u"office:document-content"_s);
    x.Start(u"office:automatic-styles"_s);
    WriteDataStyles(x);
    // Columns get styles co1…coN, and their widths come from SheetColumnWidth.
    for (qsizetype c = 0; c < sheet.Columns.size(); ++c) {
        x.Start(u"style:style"_s);
        x.Attr(u"style:name"_s, u"co"_s + QString::number(c + 1));
        x.Attr(u"style:family"_s, u"table-column"_s);
        x.Empty(u"style:table-column-properties"_s,
                {{u"fo:break-before"_s, u"auto"_s},
                 {u"style:column-width"_s, ColumnWidth(SheetColumnWidth(sheet, static_cast<int>(c)))}});
        x.End();
    }
    x.Start(u"style:style"_s);
    x.Attr(u"style:name"_s, u"ta1"_s);
    x.Attr(u"style:family"_s, u"table"_s);
    x.Attr(u"style:master-page-name"_s, u"Default"_s);
    x.Empty(u"style:table-properties"_s, {{u"table:display"_s, u"true"_s}});
    x.End();
    styles.Write(x);
    x.End(); // office:automatic-styles

    x.Start(u"office:body"_s);
    x.Start(u"office:spreadsheet"_s);
    x.Start(u"table:table"_s);
    x.Attr(u"table:name"_s, sheet.Name);
    x.Attr(u"table:style-name"_s, u"ta1"_s);
    for (qsizetype c = 0; c < sheet.Columns.size(); ++c)
        x.Empty(u"table:table-column"_s,
                {{u"table:style-name"_s, u"co"_s + QString::number(c + 1)},
                 {u"table:default-cell-style-name"_s, u"Default"_s}});
    for (qsizetype r = 0; r < sheet.Rows.size(); ++r) {
        // The head row is the one repeated on every printed page.
        const bool head = r == sheet.HeadRow;
        // Only the row at HeadRow is wrapped. When HeadRow is -1 or beyond the rows, no row
        // repeats.
        if (head)
            x.Start(u"table:table-header-rows"_s);
        const QList<TSheetCell>& row = sheet.Rows.at(r);
        x.Start(u"table:table-row"_s);
        if (row.isEmpty())
            x.Empty(u"table:table-cell"_s, {}); // a row holds at least one cell
        for (qsizetype c = 0; c < row.size(); ++c)
            WriteCell(x, row.at(c), styleOf(row, c));
        x.End();
        if (head)
            x.End();
    }
    x.End(); // table:table
    x.End(); // office:spreadsheet
    x.End(); // office:body
    x.End(); // office:document-content
    return x.Finish();
}

QByteArray MetaXml()
{
    TXml x;
    x.Root(u"office:document-meta"_s);
    x.Start(u"office:meta"_s);
    x.Start(u"meta:generator"_s);
    x.Writer().writeCharacters(u"Velmora"_s);
    x.End();
    x.End();
    x.End();
    return x.Finish();
}

// The root entry carries the package's media type. The mimetype entry itself is not listed.
QByteArray ManifestXml(const QStringList& xmlFiles)
{
    TXml x;
    x.Start(u"manifest:manifest"_s);
    x.Attr(u"xmlns:manifest"_s, u"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"_s);
    x.Attr(u"manifest:version"_s, OdfVersion);
    x.Empty(u"manifest:file-entry"_s,
            {{u"manifest:full-path"_s, u"/"_s},
             {u"manifest:version"_s, OdfVersion},
             {u"manifest:media-type"_s, OdsMimeType}});
    for (const QString& file : xmlFiles)
        x.Empty(u"manifest:file-entry"_s, {{u"manifest:full-path"_s, file}, {u"manifest:media-type"_s, u"text/xml"_s}});
    x.End();
    return x.Finish();
}

// With owned set, the caller's local zip_error_t is finished after its text is read. Errors that
// belong to a source are passed with owned false and left alone.
[[noreturn]] void ThrowZipError(zip_error_t* error, bool owned = true)
{
    const QString cause = QString::fromUtf8(zip_error_strerror(error));
    if (owned)
        zip_error_fini(error);
    throw EVelmoraError(u"Das Archiv der Tabelle ließ sich nicht erstellen: "_s + cause);
}

// The entries zipped in memory in the given order; the first is stored, the others deflated.
QByteArray ZipArchive(const QList<std::pair<QString, QByteArray>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    // The archive is built into an empty memory buffer, so nothing touches the disk here.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        ThrowZipError(&error);
    // The owner releases the buffer's first reference on every path, thrown errors included.
    const std::unique_ptr<zip_source_t, decltype(&zip_source_free)> bufferOwner(buffer, zip_source_free);
    zip_source_keep(buffer); // zip_close and zip_discard give up their reference; the bytes are read after
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) {
        // No archive took the reference that zip_source_keep added, so it is released here, and
        // bufferOwner releases the other.
        zip_source_free(buffer);
        ThrowZipError(&error);
    }
    // The archive's error is copied out before zip_discard frees the archive, and is then thrown.
    const auto fail = [&] {
        zip_error_set(&error, zip_error_code_zip(zip_get_error(archive)),
                      zip_error_code_system(zip_get_error(archive)));
        zip_discard(archive);
        ThrowZipError(&error);
    };
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QByteArray& data = entries.at(i).second;
        // With freep 0, libzip neither frees nor copies data. The bytes are read at zip_close, and
        // entries stays alive until then.
        zip_source_t* source = zip_source_buffer(archive, data.constData(), static_cast<zip_uint64_t>(data.size()), 0);
        if (!source)
            fail();
        const QByteArray name = entries.at(i).first.toUtf8();
        const zip_int64_t index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            // The archive did not take the source, so it is freed here.
            zip_source_free(source);
            fail();
        }
        // Entry 0, the mimetype, is stored uncompressed, as ODF readers expect of the package's
        // first entry.
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), i == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                     0)
            < 0)
            fail();
    }
    // zip_close writes the whole archive into buffer. On failure the archive is still open, so
    // fail discards it.
    if (zip_close(archive) < 0)
        fail();

    // After the close, buffer holds the finished archive: its size is read, then all of it in one
    // call.
    zip_stat_t stat;
    if (zip_source_stat(buffer, &stat) < 0 || zip_source_open(buffer) < 0)
        ThrowZipError(zip_source_error(buffer), false);
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t read = zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    if (read != static_cast<zip_int64_t>(stat.size))
        ThrowZipError(zip_source_error(buffer), false);
    return bytes;
}
} // namespace

QByteArray OdsFileBytes(const TSheet& sheet)
{
    const QStringList xmlFiles {u"content.xml"_s, u"styles.xml"_s, u"meta.xml"_s};
    // The order matters: mimetype comes first for ZipArchive to store it, and the XML names are
    // taken from xmlFiles, so the manifest lists exactly these entries.
    return ZipArchive({{u"mimetype"_s, OdsMimeType.toLatin1()},
                       {xmlFiles.at(0), ContentXml(sheet)},
                       {xmlFiles.at(1), StylesXml(sheet)},
                       {xmlFiles.at(2), MetaXml()},
                       {u"META-INF/manifest.xml"_s, ManifestXml(xmlFiles)}});
}

void WriteOdsFile(const TSheet& sheet, const QString& path)
{
    QByteArray bytes;
    // The whole file is built before SaveSheetFile is called, so a failure while building leaves
    // any existing file untouched. The failure is reported with the path.
    try {
        bytes = OdsFileBytes(sheet);
    } catch (const EVelmoraError& e) {
        throw ESheetSaveError(path, e.message());
    }
    SaveSheetFile(path, bytes);
}
