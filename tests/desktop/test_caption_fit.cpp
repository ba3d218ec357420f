// Captions that get the room their text needs: forms whose captions fit stay as drawn,
// growing controls push their neighbours right or down, panels and forms grow with them.

#include "desktop/CaptionFit.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

template <class T> T* add(QWidget* parent, const char* name, QRect place, const QString& text = {})
{
    auto* control = new T(parent);
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(place);
    if constexpr (std::is_base_of_v<QLabel, T> || std::is_base_of_v<QAbstractButton, T>) {
        control->setText(text);
    }
    return control;
}

int textWidth(const QWidget* control, const QString& text)
{
    return QFontMetrics(control->font()).horizontalAdvance(text);
}

TEST(CaptionFit, AFormWhoseCaptionsFitStaysAsDrawn)
{
    QWidget form;
    form.setFixedSize(300, 200);
    auto* label = add<QLabel>(&form, "label", {10, 10, 200, 40}, QStringLiteral("Mapa"));
    auto* box = add<QCheckBox>(&form, "box", {10, 60, 250, 30}, QStringLiteral("računi"));
    auto* radio = add<QRadioButton>(&form, "radio", {10, 100, 250, 30}, QStringLiteral("vse"));
    auto* button =
        add<QPushButton>(&form, "button", {10, 140, 40, 25}, QStringLiteral("Zelo dolg napis"));
    desktop::fitCaptions(&form);
    EXPECT_EQ(form.size(), QSize(300, 200));
    EXPECT_EQ(label->geometry(), QRect(10, 10, 200, 40));
    EXPECT_EQ(box->geometry(), QRect(10, 60, 250, 30));
    EXPECT_EQ(radio->geometry(), QRect(10, 100, 250, 30));
    // Push buttons keep the size they were drawn with.
    EXPECT_EQ(button->geometry(), QRect(10, 140, 40, 25));
}

// Three columns of check boxes, the middle one aligned on one edge: the narrow box on the
// left grows and pushes the whole middle column, which pushes the right one.
TEST(CaptionFit, AGrowingCheckBoxPushesTheColumnsToItsRight)
{
    QWidget form;
    form.setFixedSize(300, 120);
    auto* narrow =
        add<QCheckBox>(&form, "narrow", {10, 10, 30, 17}, QStringLiteral("stroškovna mesta"));
    auto* middleTop = add<QCheckBox>(&form, "middleTop", {50, 10, 40, 17}, QStringLiteral("a"));
    auto* middleBottom =
        add<QCheckBox>(&form, "middleBottom", {50, 26, 40, 17}, QStringLiteral("b"));
    auto* right = add<QCheckBox>(&form, "right", {100, 26, 40, 17}, QStringLiteral("c"));
    auto* below = add<QLineEdit>(&form, "below", {10, 80, 100, 21});
    desktop::fitCaptions(&form);

    EXPECT_EQ(narrow->width(), narrow->sizeHint().width());
    EXPECT_GT(narrow->width(), textWidth(narrow, narrow->text()));
    const int shift = narrow->width() - 30;
    EXPECT_EQ(middleTop->geometry(), QRect(50 + shift, 10, 40, 17));
    EXPECT_EQ(middleBottom->geometry(), QRect(50 + shift, 26, 40, 17));
    EXPECT_EQ(right->geometry(), QRect(100 + shift, 26, 40, 17));
    EXPECT_EQ(below->geometry(), QRect(10, 80, 100, 21));
    // The gaps between the columns stay as drawn.
    EXPECT_EQ(middleTop->x() - narrow->geometry().right(), 50 - 39);
    EXPECT_GE(form.width(), right->geometry().right() + 1);
    EXPECT_EQ(form.minimumSize(), form.maximumSize()); // still of fixed size
}

TEST(CaptionFit, AWrappedLabelGrowsDownAndPushesWhatIsBelow)
{
    QWidget form;
    form.setFixedSize(200, 120);
    auto* question = add<QLabel>(&form, "question", {10, 10, 100, 14},
                                 QStringLiteral("Vnesi največji končni datum dokumentov, ki jih bo "
                                                "program pripravil za prenos"));
    question->setWordWrap(true);
    auto* field = add<QLineEdit>(&form, "field", {10, 30, 60, 21});
    auto* button = add<QPushButton>(&form, "button", {10, 90, 60, 25}, QStringLiteral("V redu"));
    desktop::fitCaptions(&form);

    EXPECT_EQ(question->width(), 100);
    EXPECT_EQ(question->height(), question->heightForWidth(100));
    const int shift = question->height() - 14;
    EXPECT_EQ(field->pos(), QPoint(10, 30 + shift));
    EXPECT_EQ(button->pos(), QPoint(10, 90 + shift));
    EXPECT_EQ(form.width(), 200);
    EXPECT_GE(form.height(), button->geometry().bottom() + 1);
}

TEST(CaptionFit, ARightAlignedLabelKeepsItsRightEdge)
{
    QWidget form;
    form.setFixedSize(200, 50);
    auto* version = add<QLabel>(&form, "version", {170, 10, 20, 12}, QStringLiteral("V3.0.23.100"));
    version->setAlignment(Qt::AlignRight | Qt::AlignTop);
    desktop::fitCaptions(&form);
    EXPECT_EQ(version->geometry().right(), 189);
    EXPECT_EQ(version->width(), version->sizeHint().width());
}

// Controls that lie on one another by design (one of them is always hidden) stay so: only
// what a grown control newly covers moves.
TEST(CaptionFit, OverlapsByDesignStay)
{
    QWidget form;
    form.setFixedSize(200, 100);
    auto* list = add<QLineEdit>(&form, "list", {10, 10, 100, 60});
    auto* log = add<QLineEdit>(&form, "log", {10, 10, 100, 60});
    log->hide();
    auto* caption = add<QLabel>(&form, "caption", {10, 75, 10, 12}, QStringLiteral("Izhodna mapa"));
    desktop::fitCaptions(&form);
    EXPECT_EQ(list->geometry(), QRect(10, 10, 100, 60));
    EXPECT_EQ(log->geometry(), QRect(10, 10, 100, 60));
    EXPECT_EQ(caption->width(), caption->sizeHint().width());
}

// A check box inside a panel grows past the panel's edge: the panel grows around it and
// pushes the panel beside it.
TEST(CaptionFit, APanelGrowsAroundItsControls)
{
    QWidget form;
    form.setFixedSize(220, 80);
    auto* panel = add<QFrame>(&form, "panel", {10, 10, 60, 40});
    auto* inner =
        add<QCheckBox>(panel, "inner", {4, 4, 40, 17}, QStringLiteral("pošlji na FTP strežnik"));
    auto* beside = add<QPushButton>(&form, "beside", {80, 10, 75, 25}, QStringLiteral("V redu"));
    desktop::fitCaptions(&form);

    EXPECT_EQ(inner->width(), inner->sizeHint().width());
    EXPECT_GE(panel->width(), inner->geometry().right() + 1);
    EXPECT_EQ(beside->x(), 80 + panel->width() - 60);
    EXPECT_GE(form.width(), beside->geometry().right() + 1);
}

} // namespace
