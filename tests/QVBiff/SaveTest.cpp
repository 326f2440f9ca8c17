// SPDX-License-Identifier: GPL-3.0-or-later
// Saving: failing devices, the file-name layer, errors raised while writing.
#include "BiffRecords.h"

#include "QVBiff/Cells.h"
#include "QVBiff/QVBiff.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

namespace {

// Accepts FailAfter bytes, then every write fails.
class TFailDevice : public QIODevice
{
public:
    // The device opens itself write-only on construction, so it can go straight to SaveToDevice;
    // FFailAfter caps the total bytes it will ever hold.
    explicit TFailDevice(qint64 failAfter)
        : FFailAfter(failAfter)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray Data;
    int Writes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // A write that would take the total past FFailAfter is refused whole and stores nothing, so
    // Data only ever holds complete writes. For example, with a cap of 1,500,000 and 1,000,000
    // bytes held, a 1 MiB write gives 2,048,576 > 1,500,000 and returns -1.
    qint64 writeData(const char* data, qint64 len) override
    {
        // Failed calls are counted too, so Writes is the number of writeData calls the writer
        // made.
        ++Writes;
        if (Data.size() + len > FFailAfter)
            return -1;
        Data.append(data, len);
        return len;
    }

private:
    qint64 FFailAfter;
};

// Count pairs of a text and a number, a hundred pairs to a row (the sheet has 16384 rows only).
void FillLarge(TQVBiffIV& writer, int pairs)
{
    // A hundred pairs make one row of 200 cells, so 100,000 pairs fill 1,000 rows, far below the
    // sheet's limit.
    for (int r = 0; r < pairs; ++r) {
        writer.WriteCell(QStringLiteral("Projekt %1").arg(r), 0x17000);
        writer.WriteCell(r * 1.25, 0x17000);
        if (r % 100 == 99)
            writer.NextRow();
    }
}

TEST(QVBiffSave, LargeFileGoesOutInFewBlocks)
{
    TQVBiffIV writer;
    FillLarge(writer, 100000);
    TFailDevice device(std::numeric_limits<qint64>::max());
    writer.SaveToDevice(device);
    // 2 << 20 is 2,097,152 bytes, so the file is well over 2 MiB.
    EXPECT_GT(device.Data.size(), 2 << 20);
    // Integer division allows one write per whole MiB plus one: 3.5 MiB of data permits at most 4
    // writes, which only holds if the writer sends large blocks.
    EXPECT_LE(device.Writes, device.Data.size() / (1 << 20) + 1);
    bool framingOk = false;
    // Splitting the whole buffer checks that every record header matches the bytes that follow, up
    // to the last record.
    const auto records = SplitRecords(device.Data, &framingOk);
    EXPECT_TRUE(framingOk);
    EXPECT_EQ(records.back().Id, 0x000A);
}

TEST(QVBiffSave, FailingDeviceMidwayRaisesAndEmptiesModel)
{
    TQVBiffIV writer;
    writer.SetColumn(1, 20, 0x8010, QStringLiteral("General"));
    FillLarge(writer, 100000);
    // The cap lies below the more than 2 MiB the full save needs, so a later write fails after
    // earlier ones have landed.
    TFailDevice device(1500000);
    try {
        writer.SaveToDevice(device);
        FAIL() << "no error";
    } catch (const EQVBiffInOutError& e) {
        EXPECT_STREQ(e.what(), "E/A-Fehler 5");
    }
    // Some bytes reached the device before the failure, so the error comes from a write partway
    // through.
    EXPECT_GT(device.Data.size(), 0);
    // The failed save still clears the cells and moves the cursor back to the start, while the
    // column settings made before it remain.
    EXPECT_EQ(writer.Cells().Count(), 0);
    EXPECT_EQ(writer.Row(), 0);
    EXPECT_EQ(writer.Col(), 0);
    EXPECT_EQ(writer.Column(1).Width, 20);

    // The writer is usable again.
    writer.WriteCell(QStringLiteral("next"));
    // An unlimited device shows that a save after the error succeeds and ends normally.
    TFailDevice good(std::numeric_limits<qint64>::max());
    writer.SaveToDevice(good);
    EXPECT_EQ(SplitRecords(good.Data).back().Id, 0x000A);
}

// Errors found while writing the records end the save like a write error.
struct SaveErrorCase
{
    const char* Name;
    // Setup fills the writer so that the save meets the error; Error is the expected what() text.
    std::function<void(TQVBiffIV&)> Setup;
    const char* Error;
};

// gtest prints a failing parameter through this, so it shows the case name.
void PrintTo(const SaveErrorCase& c, std::ostream* os)
{
    *os << c.Name;
}

class QVBiffSaveError : public testing::TestWithParam<SaveErrorCase>
{
};

TEST_P(QVBiffSaveError, LeavesOldFileAndEmptiesModel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("liste.xls"));
    {
        // The existing file gives the save something to replace; after the error it must still
        // hold these bytes.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    TQVBiffIV writer;
    GetParam().Setup(writer);
    try {
        writer.SaveToFile(path);
        FAIL() << "no error";
    } catch (const EQVBiffError& e) {
        EXPECT_STREQ(e.what(), GetParam().Error);
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old contents"));
    // Hidden entries are listed as well, so any leftover file from the failed save, dotted or not,
    // would show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList {QStringLiteral("liste.xls")});
    EXPECT_EQ(writer.Cells().Count(), 0);
    EXPECT_EQ(writer.Row(), 0);
    EXPECT_EQ(writer.Col(), 0);
}

const SaveErrorCase kSaveErrorCases[] = {
    {"SumTextNoInteger",
     [](TQVBiffIV& w) {
         w.WriteCellLn(1);
         w.WriteCell(QStringLiteral("@SUMx"));
     },
     "'x' ist kein gültiger Integerwert"},
    {"SumTextTooLarge", [](TQVBiffIV& w) { w.WriteCell(QStringLiteral("@SUM0:0:0:70000")); },
     "Fehler bei Bereichsprüfung"},
    {"SumColumnOutsideSheet", [](TQVBiffIV& w) { w.WriteCell(QStringLiteral("@SUM300:300:0:1")); },
     "Fehler bei Bereichsprüfung"},
    // The area reference keeps a row in 14 bits and a column in 8: beyond the sheet they would be cut.
    {"SumRowBeyondSheet", [](TQVBiffIV& w) { w.WriteCell(QStringLiteral("@SUM0:0:0:16384")); },
     "Fehler bei Bereichsprüfung"},
    {"SumColumnsBeyondSheet", [](TQVBiffIV& w) { w.WriteCell(QStringLiteral("@SUM0:256:0:1")); },
     "Fehler bei Bereichsprüfung"},
    {"ColumnWiderThan255",
     [](TQVBiffIV& w) {
         // SetColumn accepts the width of 256 without complaint; the range check fails only once
         // the save writes the column out.
         w.SetColumn(0, 256, 0, QStringLiteral("General"));
         w.WriteCell(1);
     },
     "Fehler bei Bereichsprüfung"},
    {"LabelBeyondRecordSize", [](TQVBiffIV& w) { w.WriteCell(QString(70000, QLatin1Char('x'))); },
     "Fehler bei Bereichsprüfung"},
};

// Each case's Name becomes the test name, so names must be unique and usable as gtest identifiers.
INSTANTIATE_TEST_SUITE_P(QVBiff, QVBiffSaveError, testing::ValuesIn(kSaveErrorCases),
                         [](const testing::TestParamInfo<SaveErrorCase>& info) { return info.param.Name; });

TEST(QVBiffSave, FileHoldsTheSameBytesAsADevice)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("liste.xls"));
    auto fill = [](TQVBiffIV& w) {
        w.SetColumn(0, 33, 0x8010, QStringLiteral("General"));
        w.WriteCell(QStringLiteral("Projekt"), 0x17005);
        w.WriteCellLn(2.5);
    };
    TQVBiffIV writer;
    fill(writer);
    // The direct save gives the reference bytes and also empties the model, which is why fill runs
    // again below.
    const QByteArray expected = SaveToBytes(writer);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old file is larger than the new output, so any leftover tail would break the byte
        // comparison.
        old.write(QByteArray(100000, 'o'));
    }
    fill(writer);
    writer.SaveToFile(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), expected);
    EXPECT_EQ(writer.Cells().Count(), 0);
}

TEST(QVBiffSave, MissingFolderIsReportedWithTheCause)
{
    QTemporaryDir dir;
    // The folder "fehlt" does not exist, so the file cannot be opened; the error must carry the
    // full path.
    const QString path = dir.filePath(QStringLiteral("fehlt/liste.xls"));
    TQVBiffIV writer;
    writer.WriteCell(1);
    try {
        writer.SaveToFile(path);
        FAIL() << "no error";
    } catch (const EQVBiffInOutError& e) {
        EXPECT_STREQ(e.what(), "Datei nicht gefunden");
        EXPECT_EQ(e.FileName(), path);
    }
    EXPECT_EQ(writer.Cells().Count(), 0);
    // The failed open leaves no file behind at the target path.
    EXPECT_FALSE(QFile::exists(path));
}

struct ErrnoCase
{
    int Code;
    const char* Text;
};

TEST(QVBiffSave, InOutTexts)
{
    // EACCES and EROFS share one text; a code without a text of its own comes out as "E/A-Fehler"
    // followed by its number, as ENOSPC shows.
    const ErrnoCase cases[] = {
        {ENOENT, "Datei nicht gefunden"},       {ENAMETOOLONG, "Ungültiger Dateiname"},
        {EMFILE, "Zu viele geöffnete Dateien"}, {EACCES, "Dateizugriff verweigert"},
        {EROFS, "Dateizugriff verweigert"},     {ENOSPC, "E/A-Fehler 28"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EQVBiffInOutError::TextFor(c.Code), QString::fromUtf8(c.Text)) << c.Code;
}

} // namespace
