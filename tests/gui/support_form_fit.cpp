#include "support_form_fit.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

namespace formfit {

namespace {

bool isContainer(const QWidget* widget)
{
    const QMetaObject* kind = widget->metaObject();
    return kind == &QFrame::staticMetaObject || kind == &QWidget::staticMetaObject;
}

bool isControl(const QWidget* widget)
{
    return qobject_cast<const QLabel*>(widget) || qobject_cast<const QAbstractButton*>(widget) ||
           qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget) ||
           qobject_cast<const QAbstractScrollArea*>(widget) ||
           qobject_cast<const QProgressBar*>(widget) || isContainer(widget);
}

void collect(const QWidget& parent, QList<QWidget*>& found)
{
    for (QObject* object : parent.children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget == nullptr || widget->isWindow() || widget->objectName().isEmpty() ||
            widget->objectName().startsWith(QLatin1String("qt_")) || !isControl(widget)) {
            continue;
        }
        found.append(widget);
        if (isContainer(widget)) {
            collect(*widget, found);
        }
    }
}

// Where a control can show anything: its own rectangle as far as each parent up to the
// form leaves it visible, in the control's coordinates.
QRect visiblePart(const QWidget& form, const QWidget* widget)
{
    QRect visible = widget->rect();
    const QWidget* child = widget;
    QPoint offset; // of `widget` in the coordinates of `parent`
    for (const QWidget* parent = widget->parentWidget(); child != &form && parent != nullptr;
         child = parent, parent = parent->parentWidget()) {
        offset += child->pos();
        visible &= parent->rect().translated(-offset);
    }
    return visible;
}

QString plainText(const QString& caption)
{
    QString text = caption;
    text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
    return text;
}

// Where a control draws its caption and how much room the caption's text needs there.
struct TextCheck
{
    QRect room;  // where the control draws its text
    QSize need;  // what the text needs
    QRect drawn; // what the control paints: its whole rectangle, or its indicator and text
};

TextCheck labelText(const QLabel* label)
{
    const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                      -label->margin(), -label->margin());
    const QFontMetrics metrics(label->font());
    QSize need;
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()))) {
        QTextDocument document;
        document.setDefaultFont(label->font());
        document.setDocumentMargin(0);
        document.setHtml(label->text());
        if (label->wordWrap()) {
            document.setTextWidth(room.width());
        }
        need = document.size().toSize();
        if (!label->wordWrap()) {
            need.setWidth(int(document.idealWidth() + 0.999));
        }
    } else if (label->wordWrap()) {
        need = metrics
                   .boundingRect(QRect(0, 0, room.width(), 100000),
                                 Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text())
                   .size();
    } else {
        need = metrics.size(Qt::TextSingleLine, label->text());
    }
    // A label paints only its text (the forms' labels have no frame or background).
    const QRect text = QStyle::alignedRect(label->layoutDirection(), label->alignment(),
                                           need.boundedTo(room.size()), room);
    return {room, need, text};
}

TextCheck buttonText(const QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    option.rect = button->rect();
    const QStyle* style = button->style();
    const QSize text = QFontMetrics(button->font()).size(Qt::TextShowMnemonic, button->text());
    const bool checkBox = qobject_cast<const QCheckBox*>(button) != nullptr;
    if (checkBox || qobject_cast<const QRadioButton*>(button) != nullptr) {
        const QRect room = style->subElementRect(checkBox ? QStyle::SE_CheckBoxContents
                                                          : QStyle::SE_RadioButtonContents,
                                                 &option, button);
        const QRect indicator = style->subElementRect(checkBox ? QStyle::SE_CheckBoxIndicator
                                                               : QStyle::SE_RadioButtonIndicator,
                                                      &option, button);
        // The box paints its indicator and its text, centred on the height of the control.
        const QRect drawnText =
            QStyle::alignedRect(button->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter,
                                text.boundedTo(room.size()), room);
        return {room, text, indicator | drawnText};
    }
    // A push button keeps a margin inside its frame on either side of the text.
    const QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    return {room, text + QSize(2 * margin, 0), button->rect()};
}

// What a control paints, in its own coordinates.
QRect drawnArea(const QWidget* widget)
{
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        return labelText(label).drawn;
    }
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return buttonText(button).drawn;
    }
    return widget->rect();
}

} // namespace

const QStringList& designFamilies()
{
    static const QStringList families{QStringLiteral("MS Sans Serif"), QStringLiteral("Tahoma"),
                                      QStringLiteral("Arial")};
    return families;
}

const QString& fallbackFamily()
{
    static const QString family = QStringLiteral("DejaVu Sans");
    return family;
}

void forgetFontChoices()
{
    QFontDatabase::removeAllApplicationFonts();
    for (const QString& family : designFamilies()) {
        QFont::removeSubstitutions(family);
    }
}

void useFallbackFont()
{
    forgetFontChoices();
    for (const QString& family : designFamilies()) {
        QFont::insertSubstitution(family, fallbackFamily());
    }
}

QList<QWidget*> controls(const QWidget& form)
{
    QList<QWidget*> found;
    collect(form, found);
    return found;
}

QStringList faults(const QWidget& form)
{
    QStringList found;
    const QList<QWidget*> all = controls(form);
    QList<QWidget*> shown;
    for (QWidget* widget : all) {
        if (widget->isVisibleTo(&form)) {
            shown.append(widget);
        }
    }

    for (QWidget* widget : shown) {
        const QRect visible = visiblePart(form, widget);
        // A label may reach past its parent's edge as long as its text does not.
        if (visible != widget->rect() && qobject_cast<QLabel*>(widget) == nullptr) {
            found.append(
                QStringLiteral("%1 is cut by the edge of its parent").arg(widget->objectName()));
        }
        TextCheck check;
        QString caption;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            caption = label->text();
            check = labelText(label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            caption = button->text();
            check = buttonText(button);
        }
        if (caption.isEmpty()) {
            continue;
        }
        const QRect room = check.room & visible;
        if (check.need.width() > room.width() || check.need.height() > room.height()) {
            found.append(QStringLiteral("%1: \"%2\" needs %3 x %4 pixels, has %5 x %6")
                             .arg(widget->objectName(), plainText(caption))
                             .arg(check.need.width())
                             .arg(check.need.height())
                             .arg(room.width())
                             .arg(room.height()));
        }
    }

    for (qsizetype i = 0; i < shown.size(); ++i) {
        for (qsizetype j = i + 1; j < shown.size(); ++j) {
            QWidget* a = shown[i];
            QWidget* b = shown[j];
            if (a->isAncestorOf(b) || b->isAncestorOf(a)) {
                continue;
            }
            // Containers paint nothing of their own; rows of check boxes drawn one pixel
            // into each other do not collide as long as what they paint does not.
            if (isContainer(a) || isContainer(b)) {
                continue;
            }
            const QRect ra = drawnArea(a).translated(a->mapTo(&form, QPoint(0, 0)));
            const QRect rb = drawnArea(b).translated(b->mapTo(&form, QPoint(0, 0)));
            if (ra.intersects(rb)) {
                found.append(
                    QStringLiteral("%1 and %2 overlap").arg(a->objectName(), b->objectName()));
            }
        }
    }
    return found;
}

} // namespace formfit
