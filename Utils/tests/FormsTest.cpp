/*
 * Checks helpers for laying out, labelling, searching and switching Qt widgets. The layout tests
 * compare exact pixel values, so they first remove whatever else would take up width, and expected
 * values that depend on the style or font are computed from the live widget. The search tests
 * share one small tree, in which a button lies deeper than a label with similar text, to separate
 * searches of direct children from recursive ones.
 */
#include "Utils/tests/support/TestSupport.h"
#include "Utils/settings/Utils_Forms.h"
#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(Forms, GridColumnsFillTheClientWidth)
{
    QStandardItemModel model(50, 4);
    QTableView grid;
    grid.setModel(&model);
    grid.setFrameShape(QFrame::NoFrame);
    // A visible row header would take part of the width, and a stretched last section would let Qt
    // resize that column itself; either would upset the sums below.
    grid.verticalHeader()->hide();
    grid.setShowGrid(true);
    grid.horizontalHeader()->setStretchLastSection(false);
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid.resize(403, 200);
    grid.show();
    ASSERT_EQ(grid.contentsRect().width(), 403);
    FitGridColumnsToWidth(&grid);
    // 403 less 5 grid lines: 398; 398 / 4 = 99, the first takes the rest.
    EXPECT_EQ(grid.columnWidth(0), 101);
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(grid.columnWidth(c), 99) << c;

    // The fit uses the width that is left beside the scroll bar, so the events must run until the
    // bar is really shown before it is measured.
    grid.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ASSERT_TRUE(ProcessEventsUntil([&] { return grid.verticalScrollBar()->isVisible(); }));
    const int bar = grid.verticalScrollBar()->width();
    FitGridColumnsToWidth(&grid);
    const int available = 398 - bar;
    EXPECT_EQ(grid.columnWidth(1), available / 4);
    // With a bar of 16 pixels, 382 would remain: 95 for each column and the 2 left over added to
    // the first, 97.
    EXPECT_EQ(grid.columnWidth(0), available / 4 + available % 4);
}

TEST(Forms, LabelsDrawnWithoutOverlap)
{
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Two labels at one point: the earlier one in the list is drawn and the later one is dropped.
    const std::vector<TLabelXY> same{{QStringLiteral("UA3AAA"), 100, 100}, {QStringLiteral("DL1ABC"), 100, 100}};
    EXPECT_EQ(DrawNonOverlappingLabels(painter, same, 0).size(), 1u);

    QFont big = painter.font();
    big.setPointSize(30);
    std::vector<TLabelXY> labels{{QStringLiteral("K1ABC"), 20, 20},
                                 {QStringLiteral("hidden"), 20, 20, false},
                                 {QStringLiteral("G4XYZ"), 300, 20},
                                 {QStringLiteral("touching"), 300, 150, true, &big}};
    const std::vector<QRect> drawn = DrawNonOverlappingLabels(painter, labels, 1);
    // The result holds the drawn rectangles alone, so its indexes shift after a skipped label: the
    // one marked false is missing and drawn[2] belongs to the fourth entry.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].topLeft(), QPoint(23, 23));
    EXPECT_EQ(drawn[2].height(), QFontMetrics(big).height());
    // A label whose rectangle only touches an earlier one's edge is left out.
    const QRect first = drawn[0];
    // A label drawn here starts 3 pixels right of its given x, as the (23, 23) above shows.
    // Subtracting 3 puts the second rectangle exactly at the first pixel past the first one.
    const std::vector<TLabelXY> edge{{QStringLiteral("K1ABC"), 20, 20},
                                     {QStringLiteral("X"), first.x() + first.width() - 3, 20}};
    EXPECT_EQ(DrawNonOverlappingLabels(painter, edge, 1).size(), 1u);
    painter.end();
}

TEST(Forms, TextCentreAndStatusPanels)
{
    QFont font;
    QFontMetrics fm(font);
    const QString text = QStringLiteral("14025.0");
    const QPoint p = GetTextCenterPos(QRect(10, 20, 200, 40), fm, text);
    const int tw = fm.horizontalAdvance(text);
    // The centre of the rectangle is 10 + 200 / 2 = 110 across and 20 + 40 / 2 = 40 down. Halving
    // whole numbers can lose a pixel, hence the tolerance of 1. The returned point is the top left
    // of the text, not its baseline.
    EXPECT_LE(std::abs(p.x() + tw / 2 - 110), 1);
    EXPECT_LE(std::abs(p.y() + fm.height() / 2 - 40), 1);

    // The panels meet at 100 and 150. A position exactly on a border, including 0 and the full
    // width 500, belongs to no panel. The last panel reaches to the full width, so 400 is still in
    // it although the widths add up to 230.
    const QList<int> widths{100, 50, 80};
    const struct {
        int x;
        int panel;
    } cases[] = {{50, 0}, {0, -1}, {100, -1}, {101, 1}, {149, 1}, {151, 2}, {400, 2}, {500, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(GetStatusPanelAtPos(widths, 500, c.x), c.panel) << c.x;
    EXPECT_EQ(GetStatusPanelAtPos(QList<int>{}, 500, 10), -1);
}

TEST(Forms, ControlsTextsAndSearches)
{
    QWidget form;
    form.setWindowTitle(QStringLiteral("Kavro - Log"));
    auto* layout = new QVBoxLayout(&form);
    auto* panel = new QWidget(&form);
    auto* inner = new QVBoxLayout(panel);
    auto* button = new QPushButton(QStringLiteral("Connect to cluster"), panel);
    auto* edit = new QLineEdit(QStringLiteral("UA3AAA"), panel);
    inner->addWidget(button);
    inner->addWidget(edit);
    layout->addWidget(panel);
    auto* label = new QLabel(QStringLiteral("Connect"), &form);
    layout->addWidget(label);

    EXPECT_EQ(GetWindowTextByMessage(button), QStringLiteral("Connect to cluster"));
    EXPECT_EQ(GetWindowTextByMessage(&form), QStringLiteral("Kavro - Log"));
    EXPECT_EQ(GetWindowTextByMessage(nullptr), QString());

    // With neither class nor text given there is nothing to match, so no child is returned.
    EXPECT_EQ(FindChildWindowByText(&form, QString(), QString(), 0), nullptr);
    EXPECT_EQ(FindChildWindowByText(&form, QString(), QStringLiteral("Connect"), 0), label);
    EXPECT_EQ(FindChildWindowByText(&form, QStringLiteral("QWidget"), QString(), 0), panel);
    // This search looks at direct children: the button lies one level deeper, so it is found from
    // the panel but not from the form.
    EXPECT_EQ(FindChildWindowByText(&form, QStringLiteral("QPushButton"), QStringLiteral("Connect"), 1), nullptr);
    EXPECT_EQ(FindChildWindowByText(panel, QStringLiteral("QPushButton"), QStringLiteral("Connect"), 1), button);

    // Depth first: the panel's button comes before the later label.
    EXPECT_EQ(FindWindowRecursive(QStringLiteral("Connect"), 1, &form, QString()), button);
    // The number selects how the text is compared: 0 wants the whole text, 1 accepts its beginning
    // and 2 any part, as with "3AA" within "UA3AAA".
    EXPECT_EQ(FindWindowRecursive(QStringLiteral("Connect"), 0, &form, QString()), label);
    EXPECT_EQ(FindWindowRecursive(QStringLiteral("3AA"), 2, &form, QStringLiteral("QLineEdit")), edit);
    EXPECT_EQ(FindWindowRecursive(QStringLiteral("3AA"), 2, &form, QStringLiteral("QLabel")), nullptr);

    // The switch reaches the controls inside the panel; the label is a sibling of the panel and
    // stays enabled.
    SetControlsEnabled(panel, false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(edit->isEnabled());
    EXPECT_TRUE(label->isEnabled());
    SetControlsEnabled(&form, true);
    EXPECT_TRUE(edit->isEnabled());

    QListWidget list;
    for (const char* t : {"20m", "O'Brien", "40m"}) {
        auto* item = new QListWidgetItem(QLatin1String(t), &list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(QLatin1String(t) == QLatin1String("40m") ? Qt::Unchecked : Qt::Checked);
    }
    EXPECT_EQ(GetCheckedItemsText(&list, false), QStringLiteral("20m,O'Brien"));
    EXPECT_EQ(GetCheckedItemsText(&list, true), QStringLiteral("'20m','O''Brien'"));
}

TEST(Forms, StayOnTopSwitch)
{
    QWidget form;
    auto* ontop = new QAction(&form);
    ontop->setObjectName(QStringLiteral("OntopMenu"));
    QAction item;
    form.show();
    SwitchFormOnTop(&form, &item);
    EXPECT_TRUE(item.isChecked());
    EXPECT_TRUE(ontop->isChecked());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Changing the window flags of a shown widget hides it in Qt, so the switch has to show the
    // form again.
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(HasWindowStyle(&form, Qt::WindowStaysOnTopHint));
    SwitchFormOnTop(&form, &item);
    EXPECT_FALSE(item.isChecked());
    EXPECT_FALSE(ontop->isChecked());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    SetWindowTopMost(&form, true);
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(form.isVisible());
}

TEST(Forms, ProportionalWidthsShareTheRowByWeight)
{
    using TPlaces = std::vector<std::pair<int, int>>;
    // Four gaps of 3 leave 318 of 330, so each share is 106 and the next place starts at 3 + 106 +
    // 3 = 112.
    EXPECT_EQ(ProportionalWidths(330, {1, 1, 1}, 3), (TPlaces{{3, 106}, {112, 106}, {221, 106}}));
    // The contest row: call 80, reports 30, exchanges 50; floor of each share.
    EXPECT_EQ(ProportionalWidths(400, {80, 30, 50}, 3), (TPlaces{{3, 194}, {200, 72}, {275, 121}}));
    EXPECT_TRUE(ProportionalWidths(330, {}, 3).empty());
    // Weights that add up to 0 give no share to compute, so the result is empty, as for an empty
    // list.
    EXPECT_TRUE(ProportionalWidths(330, {0, 0}, 3).empty());
    // Too narrow for the gaps: widths stay 0, the gaps still advance.
    EXPECT_EQ(ProportionalWidths(5, {1, 1}, 3), (TPlaces{{3, 0}, {6, 0}}));
}

TEST(Forms, SetProportionalWidthsKeepsTopAndHeight)
{
    QWidget row;
    QLineEdit a(&row), b(&row);
    a.setGeometry(50, 7, 10, 21);
    b.setGeometry(0, 9, 10, 23);
    SetProportionalWidths(330, {{&a, 2}, {&b, 1}}, 3);
    // Three gaps leave 321, split 2 to 1 into 214 and 107. Only x and width are replaced, so the
    // different tops and heights must survive.
    EXPECT_EQ(a.geometry(), QRect(3, 7, 214, 21));
    EXPECT_EQ(b.geometry(), QRect(220, 9, 107, 23));
    SetProportionalWidths(330, {}, 3);  // nothing happens
    EXPECT_EQ(a.geometry(), QRect(3, 7, 214, 21));
}
