// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs placed in design pixels grow with the desktop's font, so no caption is cut off.
#include "platform/gui/DesignScale.h"
#include "tests/support/GuiTestMain.h"

#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>

class TestDesignScale : public QObject
{
    Q_OBJECT
private slots:
    void scalesPlacedControlsWithTheFont_data()
    {
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<bool>("grows");
        QTest::newRow("font no larger than the design") << 7 << false;
        QTest::newRow("desktop font") << 15 << true;
        QTest::newRow("large font") << 24 << true;
    }

    void scalesPlacedControlsWithTheFont()
    {
        QFETCH(int, pixelSize);
        QFETCH(bool, grows);
        QDialog form;
        QFont font = form.font();
        font.setPixelSize(pixelSize);
        form.setFont(font);
        form.setFixedSize(200, 120);
        auto* ok = new QPushButton(QStringLiteral("Übernehmen"), &form);
        ok->setGeometry(104, 80, 73, 25);
        auto* box = new QGroupBox(&form);
        box->setGeometry(8, 8, 180, 60);
        auto* inBox = new QPushButton(QStringLiteral("hinzufügen"), box);
        inBox->setGeometry(10, 20, 65, 25);
        auto* label = new QLabel(QStringLiteral("Megabyte"), &form);
        label->move(10, 90);
        auto* list = new QListWidget(&form);
        list->setGeometry(100, 10, 50, 40);
        const QRect scrollBar = list->verticalScrollBar()->geometry();

        ScaleDesignGeometry(&form);

        QCOMPARE(form.width() > 200, grows);
        QCOMPARE(ok->x() > 104, grows);
        QCOMPARE(inBox->width() > 65, grows);
        if (grows) {
            // The caption fits the scaled button.
            QVERIFY(ok->width() >= ok->fontMetrics().horizontalAdvance(ok->text()));
            QVERIFY(inBox->width() >= inBox->fontMetrics().horizontalAdvance(inBox->text()));
        }
        // A control that was only placed keeps sizing itself; one that places its own parts is left alone.
        QVERIFY(!label->testAttribute(Qt::WA_Resized));
        QCOMPARE(list->verticalScrollBar()->geometry(), scrollBar);
    }
};

VELMORA_GUITEST_MAIN(TestDesignScale)
#include "test_designscale.moc"
