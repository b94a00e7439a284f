/*
 * Recolours the whole application by theme name and puts it on the Fusion style. The palettes are
 * layered: the gray one starts from the dark one, which starts from the palette in force at the
 * time of the call. A change to the dark colours can therefore show in Gray too, and roles that a
 * palette function does not set keep the values they had. The Default choice steps out of this by
 * loading the style's own standard palette.
 */
#include "gui/zelthemes.h"

#include <QApplication>
#include <QLinearGradient>
#include <QStyle>
#include <QStyleFactory>

namespace TVX {

static QBrush gradientBrush(const QPointF &start, const QPointF &stop, const QColor &from,
                            const QColor &to, const QColor &brushColor)
{
    QLinearGradient gradient(start, stop);
    gradient.setColorAt(0, from);
    gradient.setColorAt(1, to);
    QBrush brush(gradient);
    // A gradient brush has no colour of its own; palette colour queries return this one.
    brush.setColor(brushColor);
    return brush;
}

QPalette darkPalette()
{
    QPalette p = QApplication::palette();
    const QColor disabledText(127, 127, 127);
    p.setColor(QPalette::Window, QColor(53, 53, 53));
    p.setColor(QPalette::WindowText, Qt::white);
    // The form without a group writes the Active, Inactive and Disabled groups together, so each
    // Disabled override has to follow it; in the reverse order disabled text would turn white
    // again.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Base, QColor(42, 42, 42));
    p.setColor(QPalette::AlternateBase, QColor(66, 66, 66));
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, Qt::white);
    p.setColor(QPalette::Text, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Dark, QColor(35, 35, 35));
    p.setColor(QPalette::Shadow, QColor(20, 20, 20));
    p.setColor(QPalette::Button, QColor(53, 53, 53));
    p.setColor(QPalette::ButtonText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Link, QColor(42, 130, 218));
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, disabledText);
    return p;
}

QPalette grayPalette()
{
    // Highlight, HighlightedText and Link are not set below, so the dark palette's blue selection,
    // rgb(42, 130, 218), carries over.
    QPalette p = darkPalette();
    p.setBrush(QPalette::Shadow, QColor("#0d0d0f"));
    p.setBrush(QPalette::AlternateBase, QColor("#4d4d3f"));
    p.setBrush(QPalette::Window, gradientBrush(QPointF(0, 0), QPointF(1, 1), QColor("#424244"),
                                               QColor("#424244"), QColor("#424244")));
    p.setBrush(QPalette::Disabled, QPalette::Window, QColor("#222224"));
    p.setBrush(QPalette::Base, QColor("#525254"));
    p.setBrush(QPalette::Disabled, QPalette::Base, QColor("#323234"));
    p.setBrush(QPalette::Dark, QColor("#3d3d3f"));
    p.setBrush(QPalette::Mid, QColor("#4d4d4f"));
    // The colour that queries see, #626264, lies between the two stops, so code that asks for a
    // plain button colour gets one that fits the gradient.
    const QBrush button = gradientBrush(QPointF(0, 0), QPointF(0, 1), QColor("#6d6d6f"),
                                        QColor("#5d5d5f"), QColor("#626264"));
    p.setBrush(QPalette::Active, QPalette::Button, button);
    p.setBrush(QPalette::Inactive, QPalette::Button, button);
    p.setBrush(QPalette::Disabled, QPalette::Button,
               gradientBrush(QPointF(0, 0), QPointF(0, 1), QColor("#424244"), QColor("#525254"),
                             QColor("#4d4d4f")));
    p.setBrush(QPalette::Midlight, QColor("#727274"));
    p.setBrush(QPalette::Light, QColor("#828284"));
    p.setBrush(QPalette::WindowText, QColor("#e2e2e4"));
    p.setBrush(QPalette::Disabled, QPalette::WindowText, QColor("#323234"));
    p.setBrush(QPalette::Text, QColor("#f2f2f4"));
    p.setBrush(QPalette::Disabled, QPalette::Text, QColor("#828284"));
    p.setBrush(QPalette::ToolTipBase, QColor("#3d3d3f"));
    p.setBrush(QPalette::ToolTipText, QColor("#e2e2e4"));
    p.setBrush(QPalette::ButtonText, QColor("#ededef"));
    p.setBrush(QPalette::Disabled, QPalette::ButtonText, QColor("#727274"));
    p.setBrush(QPalette::BrightText, QColor(Qt::white));
    return p;
}

// Matches the name exactly, case included: "dark" fits no branch, leaves the palette alone and
// still gets Fusion from the last step.
void applyApplicationTheme(const QString &name)
{
    if (name == QLatin1String("Gray")) {
        QApplication::setPalette(grayPalette());
    } else if (name == QLatin1String("Dark")) {
        QApplication::setPalette(darkPalette());
    } else if (name == QLatin1String("Default")) {
        // setStyle keeps an explicitly set application palette, so take Fusion's own
        // standard palette by hand to leave a previous theme.
        if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
            QApplication::setStyle(fusion);
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
    // QApplication takes ownership of the style and deletes the previous one, so nothing is freed
    // here. If create returns null, the current style stays.
    if (QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
}

} // namespace TVX
