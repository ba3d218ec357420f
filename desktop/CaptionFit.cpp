#include "desktop/CaptionFit.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QRadioButton>
#include <QWidget>

#include <algorithm>

namespace desktop {

namespace {

// Controls aligned on one left edge form a column when they are at most this far apart.
constexpr int kColumnGap = 8;
// The margin kept between the controls that moved and the form's edge.
constexpr int kFormMargin = 8;
// More pushes than any form of ours needs; a guard against two controls pushing each other.
constexpr int kMaxPasses = 32;

QList<QWidget*> childControls(QWidget* parent)
{
    QList<QWidget*> controls;
    for (QObject* object : parent->children()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget != nullptr && !widget->isWindow()) {
            controls.append(widget);
        }
    }
    return controls;
}

// A form of fixed size stays fixed at its new size.
void growBy(QWidget* form, QSize grow)
{
    if (grow.width() <= 0 && grow.height() <= 0) {
        return;
    }
    const QSize size = form->size() + grow.expandedTo({0, 0});
    if (form->minimumSize() == form->maximumSize()) {
        form->setFixedSize(size);
    } else {
        form->resize(size);
    }
}

// The size the control's caption needs, or its present size when it has no caption.
QSize neededSize(QWidget* control)
{
    const QSize size = control->size();
    if (auto* label = qobject_cast<QLabel*>(control)) {
        if (label->wordWrap()) {
            return {size.width(), std::max(size.height(), label->heightForWidth(size.width()))};
        }
        return size.expandedTo(label->sizeHint());
    }
    if (qobject_cast<QCheckBox*>(control) != nullptr ||
        qobject_cast<QRadioButton*>(control) != nullptr) {
        // The height grows only for a font taller than the box: the style's own hint
        // adds room for a focus frame that the drawn rows of boxes do not leave.
        const QSize hint = control->sizeHint();
        const bool tooLow = QFontMetrics(control->font()).height() > size.height();
        return {std::max(size.width(), hint.width()),
                tooLow ? std::max(size.height(), hint.height()) : size.height()};
    }
    return size;
}

class Fitter
{
public:
    explicit Fitter(QWidget* parent) : m_parent(parent), m_controls(childControls(parent))
    {
        for (QWidget* control : m_controls) {
            m_design.insert(control, control->geometry());
        }
    }

    // Fits the controls of this parent.
    void fit()
    {
        for (QWidget* control : m_controls) {
            if (isPanel(control)) {
                fitPanel(control);
            } else {
                const QRect before = control->geometry();
                QRect after(before.topLeft(), neededSize(control));
                if (auto* label = qobject_cast<QLabel*>(control);
                    label != nullptr && (label->alignment() & Qt::AlignRight)) {
                    after.moveRight(before.right());
                }
                // What sticks out above or left of its parent comes inside.
                after.moveTopLeft({std::max(0, after.left()), std::max(0, after.top())});
                control->setGeometry(after);
            }
            noteChange(control);
        }
        pushNeighbours();
    }

    // How far the changed controls reach beyond the parent's present size.
    QSize overflow() const
    {
        int right = 0;
        int bottom = 0;
        for (QWidget* control : m_changed) {
            right = std::max(right, control->geometry().right() + 1 + kFormMargin);
            bottom = std::max(bottom, control->geometry().bottom() + 1 + kFormMargin);
        }
        return {std::max(0, right - m_parent->width()), std::max(0, bottom - m_parent->height())};
    }

private:
    // A plain container of controls; composite controls (a combo box, a list) are not.
    static bool isPanel(QWidget* control)
    {
        const QMetaObject* kind = control->metaObject();
        return (kind == &QFrame::staticMetaObject || kind == &QWidget::staticMetaObject) &&
               !childControls(control).isEmpty();
    }

    void noteChange(QWidget* control)
    {
        if (control->geometry() != m_design.value(control) && !m_changed.contains(control)) {
            m_changed.append(control);
        }
    }

    static void fitPanel(QWidget* panel)
    {
        Fitter inner(panel);
        inner.fit();
        growBy(panel, inner.overflow());
    }

    // The controls stacked on `anchor`'s left edge, `anchor` among them.
    QList<QWidget*> columnOf(QWidget* anchor) const
    {
        QList<QWidget*> column{anchor};
        int top = anchor->y();
        int bottom = anchor->geometry().bottom();
        bool grew = true;
        while (grew) {
            grew = false;
            for (QWidget* other : m_controls) {
                if (column.contains(other) || other->x() != anchor->x()) {
                    continue;
                }
                if (other->y() <= bottom + kColumnGap &&
                    other->geometry().bottom() >= top - kColumnGap) {
                    column.append(other);
                    top = std::min(top, other->y());
                    bottom = std::max(bottom, other->geometry().bottom());
                    grew = true;
                }
            }
        }
        return column;
    }

    void move(const QList<QWidget*>& controls, QPoint offset)
    {
        for (QWidget* control : controls) {
            control->move(control->pos() + offset);
            noteChange(control);
        }
    }

    // One push: the first neighbour that a changed control now covers, and did not cover as
    // drawn, moves away so far that the gap drawn between the two is kept. False when
    // nothing is covered.
    bool pushOne()
    {
        for (qsizetype k = 0; k < m_changed.size(); ++k) {
            QWidget* control = m_changed[k];
            const QRect now = control->geometry();
            const QRect drawn = m_design.value(control);
            for (QWidget* other : m_controls) {
                const QRect place = other->geometry();
                const QRect otherDrawn = m_design.value(other);
                if (other == control || !now.intersects(place) || drawn.intersects(otherDrawn)) {
                    continue; // not covered, or covered by design (one of the two hides)
                }
                if (otherDrawn.left() > drawn.right()) {
                    const int gap = otherDrawn.left() - drawn.right();
                    move(columnOf(other), {now.right() + gap - place.left(), 0});
                    return true;
                }
                if (otherDrawn.top() > drawn.bottom()) {
                    const int gap = otherDrawn.top() - drawn.bottom();
                    const int offset = now.bottom() + gap - place.top();
                    QList<QWidget*> below;
                    for (QWidget* candidate : m_controls) {
                        if (candidate->y() >= place.top()) {
                            below.append(candidate);
                        }
                    }
                    move(below, {0, offset});
                    return true;
                }
            }
        }
        return false;
    }

    void pushNeighbours()
    {
        for (int pass = 0; pass < kMaxPasses && pushOne(); ++pass) {
        }
    }

    QWidget* m_parent;
    QList<QWidget*> m_controls;
    QHash<QWidget*, QRect> m_design; // where each control was drawn
    QList<QWidget*> m_changed;       // the controls that grew or moved
};

// The window manager draws the caption between the window's icon and its buttons. Windows
// reports its caption font, and shows a dialog's close button only. On X the window
// manager's bold font is unknown to Qt; the desktop's general font in bold stands for it,
// and the icon, the three buttons (drawn whatever the window allows) and the frame's
// margins take about eight line heights (measured on Openbox).
int titleBarWidthFor(const QString& title)
{
#ifdef Q_OS_WIN
    const QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    constexpr int kLineHeightsBeside = 4;
#else
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setBold(true);
    constexpr int kLineHeightsBeside = 8;
#endif
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(title) + kLineHeightsBeside * metrics.height();
}

// A form too narrow for its caption grows; its controls move with the middle of the form.
void fitTitle(QWidget* form)
{
    const int extra = titleBarWidthFor(form->windowTitle()) - form->width();
    if (form->windowTitle().isEmpty() || extra <= 0) {
        return;
    }
    for (QWidget* control : childControls(form)) {
        control->move(control->pos() + QPoint(extra / 2, 0));
    }
    growBy(form, {extra, 0});
}

} // namespace

void fitCaptions(QWidget* form)
{
    fitTitle(form);
    Fitter fitter(form);
    fitter.fit();
    growBy(form, fitter.overflow());
}

} // namespace desktop
