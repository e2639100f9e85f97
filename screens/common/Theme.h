// The colour themes ("dark", "midnight", "light"): named colours and status hues for every screen.
//
// QML API (singleton `Theme`, import Tarvio):
//   Theme.name                      "dark" | "midnight" | "light" (any other value draws as "dark")
//   Theme.bgBase .. Theme.priceColor  the named colours: bgBase, bgSurface, bgElevated, bgOverlay, border,
//                                   borderSubtle, textPrimary, textSecondary, textMuted, accent, accentHover,
//                                   accentSubtle, success, warning, danger, info, cardImgBg, priceColor
//   Theme.hues.emerald400           a status hue: family (indigo, emerald, red, amber, blue, orange, sky,
//                                   violet, pink, teal, gray) + strength (200, 300, 400, 500)
//   Theme.fontFamily, Theme.fontSize  the typeface ("Inter") and the base pixel size (14)
// Bind to these properties (never copy a colour): a theme change redraws every screen at once.
#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace tarvio::screens {

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor bgBase READ bgBase NOTIFY changed)
    Q_PROPERTY(QColor bgSurface READ bgSurface NOTIFY changed)
    Q_PROPERTY(QColor bgElevated READ bgElevated NOTIFY changed)
    Q_PROPERTY(QColor bgOverlay READ bgOverlay NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor borderSubtle READ borderSubtle NOTIFY changed)
    Q_PROPERTY(QColor textPrimary READ textPrimary NOTIFY changed)
    Q_PROPERTY(QColor textSecondary READ textSecondary NOTIFY changed)
    Q_PROPERTY(QColor textMuted READ textMuted NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor accentHover READ accentHover NOTIFY changed)
    Q_PROPERTY(QColor accentSubtle READ accentSubtle NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor info READ info NOTIFY changed)
    Q_PROPERTY(QColor cardImgBg READ cardImgBg NOTIFY changed)
    Q_PROPERTY(QColor priceColor READ priceColor NOTIFY changed)
    Q_PROPERTY(QVariantMap hues READ hues NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(int fontSize READ fontSize CONSTANT)

public:
    enum class Colour {
        BgBase, BgSurface, BgElevated, BgOverlay, Border, BorderSubtle, TextPrimary, TextSecondary,
        TextMuted, Accent, AccentHover, AccentSubtle, Success, Warning, Danger, Info, CardImgBg, PriceColor,
        Count
    };

    // No default constructor on purpose: a default-constructible singleton would be built anew by each
    // QML engine instead of coming from create().
    explicit Theme(QObject* parent);
    ~Theme() override;

    // The instance QML sees: the one made current with makeCurrent(), else one of the engine's own.
    static Theme* create(QQmlEngine* qml, QJSEngine* js);
    void makeCurrent();
    static Theme* current();

    // The theme a stored name selects: "midnight" and "light" as named, everything else "dark".
    [[nodiscard]] static QString effectiveName(const QString& name);
    // Colour of a theme by its CSS form ("#rgb", "#rrggbb", "#rrggbbaa").
    [[nodiscard]] static QColor cssColour(const QString& css);

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);

    [[nodiscard]] QColor colour(Colour c) const;
    // A status hue; an unknown family or strength is an invalid colour.
    [[nodiscard]] Q_INVOKABLE QColor hue(const QString& family, int strength) const;

    [[nodiscard]] QColor bgBase() const { return colour(Colour::BgBase); }
    [[nodiscard]] QColor bgSurface() const { return colour(Colour::BgSurface); }
    [[nodiscard]] QColor bgElevated() const { return colour(Colour::BgElevated); }
    [[nodiscard]] QColor bgOverlay() const { return colour(Colour::BgOverlay); }
    [[nodiscard]] QColor border() const { return colour(Colour::Border); }
    [[nodiscard]] QColor borderSubtle() const { return colour(Colour::BorderSubtle); }
    [[nodiscard]] QColor textPrimary() const { return colour(Colour::TextPrimary); }
    [[nodiscard]] QColor textSecondary() const { return colour(Colour::TextSecondary); }
    [[nodiscard]] QColor textMuted() const { return colour(Colour::TextMuted); }
    [[nodiscard]] QColor accent() const { return colour(Colour::Accent); }
    [[nodiscard]] QColor accentHover() const { return colour(Colour::AccentHover); }
    [[nodiscard]] QColor accentSubtle() const { return colour(Colour::AccentSubtle); }
    [[nodiscard]] QColor success() const { return colour(Colour::Success); }
    [[nodiscard]] QColor warning() const { return colour(Colour::Warning); }
    [[nodiscard]] QColor danger() const { return colour(Colour::Danger); }
    [[nodiscard]] QColor info() const { return colour(Colour::Info); }
    [[nodiscard]] QColor cardImgBg() const { return colour(Colour::CardImgBg); }
    [[nodiscard]] QColor priceColor() const { return colour(Colour::PriceColor); }
    [[nodiscard]] QVariantMap hues() const;
    [[nodiscard]] QString fontFamily() const { return QStringLiteral("Inter"); }
    [[nodiscard]] int fontSize() const { return 14; }

Q_SIGNALS:
    void changed();

private:
    QString m_name = QStringLiteral("dark");
    int m_index = 0; // palette in use: 0 dark, 1 midnight, 2 light
};

} // namespace tarvio::screens
