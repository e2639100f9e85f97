// The three palettes and their hue tables.
#include "screens/common/Theme.h"

#include <QQmlEngine>

#include <array>
#include <map>

namespace tarvio::screens {

namespace {

using Palette = std::array<const char*, size_t(Theme::Colour::Count)>;

// Order: Theme::Colour.
const std::array<Palette, 3> kPalettes = {{
    {"#0d0d14", "#13131e", "#1a1a28", "#20202e", "#2c2c42", "#1e1e2c", "#eef", "#9898c0", "#5a5a80",
     "#6366f1", "#4f52e8", "#6366f121", "#10b981", "#f59e0b", "#ef4444", "#3b82f6", "#1e1e2c", "#a5b4fc"},
    {"#000", "#0a0a0a", "#111", "#181818", "#252525", "#181818", "#f8f8ff", "#a0a0b8", "#505068",
     "#00c9a7", "#00a98a", "#00c9a721", "#22c55e", "#fbbf24", "#f87171", "#60a5fa", "#181818", "#00c9a7"},
    {"#eef0f6", "#fff", "#f4f5fb", "#eaebf5", "#d2d4e8", "#e6e8f4", "#0f1128", "#383866", "#70709a",
     "#4f46e5", "#4338ca", "#4f46e51a", "#047857", "#b45309", "#b91c1c", "#1d4ed8", "#e8eaf6", "#4f46e5"},
}};

// The position of a strength here is the column of that shade in each hue table below, so 400 is
// column 2. A strength added here needs a column in all three tables, in the same place.
constexpr std::array<int, 4> kStrengths = {200, 300, 400, 500};

// Standard shades 200, 300, 400, 500 of each family ("dark").
const std::map<QString, std::array<const char*, 4>> kStandardHues = {
    {QStringLiteral("indigo"), {"#c7d2fe", "#a5b4fc", "#818cf8", "#6366f1"}},
    {QStringLiteral("emerald"), {"#a7f3d0", "#6ee7b7", "#34d399", "#10b981"}},
    {QStringLiteral("red"), {"#fecaca", "#fca5a5", "#f87171", "#ef4444"}},
    {QStringLiteral("amber"), {"#fde68a", "#fcd34d", "#fbbf24", "#f59e0b"}},
    {QStringLiteral("blue"), {"#bfdbfe", "#93c5fd", "#60a5fa", "#3b82f6"}},
    {QStringLiteral("orange"), {"#fed7aa", "#fdba74", "#fb923c", "#f97316"}},
    {QStringLiteral("sky"), {"#bae6fd", "#7dd3fc", "#38bdf8", "#0ea5e9"}},
    {QStringLiteral("violet"), {"#ddd6fe", "#c4b5fd", "#a78bfa", "#8b5cf6"}},
    {QStringLiteral("pink"), {"#fbcfe8", "#f9a8d4", "#f472b6", "#ec4899"}},
    {QStringLiteral("teal"), {"#99f6e4", "#5eead4", "#2dd4bf", "#14b8a6"}},
    {QStringLiteral("gray"), {"#e5e7eb", "#d1d5db", "#9ca3af", "#6b7280"}},
};

// Shades a theme restates or replaces; nullptr keeps the standard shade.
const std::map<QString, std::array<const char*, 4>> kMidnightHues = {
    {QStringLiteral("indigo"), {nullptr, "#a5b4fc", "#818cf8", nullptr}},
    {QStringLiteral("emerald"), {nullptr, "#6ee7b7", "#34d399", nullptr}},
    {QStringLiteral("red"), {nullptr, "#fca5a5", "#f87171", nullptr}},
    {QStringLiteral("amber"), {nullptr, "#fde68a", "#fbbf24", nullptr}},
    {QStringLiteral("blue"), {nullptr, "#93c5fd", "#60a5fa", nullptr}},
    {QStringLiteral("orange"), {nullptr, "#fdba74", "#fb923c", nullptr}},
    {QStringLiteral("sky"), {nullptr, "#7dd3fc", "#38bdf8", nullptr}},
    {QStringLiteral("violet"), {nullptr, "#c4b5fd", "#a78bfa", nullptr}},
    {QStringLiteral("pink"), {nullptr, "#f9a8d4", "#f472b6", nullptr}},
    {QStringLiteral("teal"), {nullptr, "#5eead4", "#2dd4bf", nullptr}},
};

// Shades for a light background, where 300 to 500 are darker than the standard ones: indigo 300 is
// "#4338ca" here and "#a5b4fc" in the standard table. As in the midnight table, nullptr falls back
// to the standard shade, so violet 200 stays "#ddd6fe".
const std::map<QString, std::array<const char*, 4>> kLightHues = {
    {QStringLiteral("indigo"), {"#c7d2fe", "#4338ca", "#3730a3", "#312e81"}},
    {QStringLiteral("emerald"), {"#6ee7b7", "#047857", "#065f46", "#064e3b"}},
    {QStringLiteral("red"), {"#fecaca", "#b91c1c", "#991b1b", "#7f1d1d"}},
    {QStringLiteral("amber"), {"#fde68a", "#b45309", "#92400e", "#78350f"}},
    {QStringLiteral("blue"), {"#bfdbfe", "#1d4ed8", "#1e40af", "#1e3a8a"}},
    {QStringLiteral("orange"), {"#fed7aa", "#c2410c", "#9a3412", "#7c2d12"}},
    {QStringLiteral("sky"), {"#bae6fd", "#0369a1", "#075985", nullptr}},
    {QStringLiteral("violet"), {nullptr, "#5b21b6", "#4c1d95", nullptr}},
    {QStringLiteral("pink"), {nullptr, "#be185d", "#9d174d", nullptr}},
    {QStringLiteral("teal"), {nullptr, "#0f766e", "#115e59", nullptr}},
    {QStringLiteral("gray"), {nullptr, "#4b5563", "#374151", "#1f2937"}},
};

// The instance that create() hands to the engines. It is a plain pointer that owns nothing; the
// destructor clears it.
Theme* g_current = nullptr;

// The number returned is both the row in kPalettes and the value hue() tests to pick its override
// table, so the three must change together.
int paletteIndex(const QString& effective)
{
    if (effective == QLatin1String("midnight"))
        return 1;
    if (effective == QLatin1String("light"))
        return 2;
    return 0;
}

} // namespace

Theme::Theme(QObject* parent) : QObject(parent) {}

// Without this reset, create() and current() would go on handing out a deleted object. A theme
// that is not the current one leaves the pointer alone.
Theme::~Theme()
{
    if (g_current == this)
        g_current = nullptr;
}

Theme* Theme::create(QQmlEngine*, QJSEngine*)
{
    if (g_current) {
        // An engine takes ownership of what a singleton factory returns unless told otherwise.
        // Without this line the first engine to close would delete the shared theme, which its C++
        // owner and other engines still use.
        QJSEngine::setObjectOwnership(g_current, QJSEngine::CppOwnership);
        return g_current;
    }
    return new Theme(nullptr); // the engine owns it
}

// Call it before an engine first uses Theme: an engine asks create() once and keeps the instance
// it got, so a later call does not reach it.
void Theme::makeCurrent() { g_current = this; }

Theme* Theme::current() { return g_current; }

QString Theme::effectiveName(const QString& name)
{
    if (name == QLatin1String("midnight") || name == QLatin1String("light"))
        return name;
    return QStringLiteral("dark");
}

// Eight digits are read as CSS orders them, with alpha last, whereas QColor's own text form puts
// alpha first. "#6366f121" is red 0x63, green 0x66, blue 0xf1 and alpha 0x21 (33 of 255). Text of
// another length, or with other characters, gives an invalid colour.
QColor Theme::cssColour(const QString& css)
{
    QString hex = css.startsWith(QLatin1Char('#')) ? css.mid(1) : css;
    // "#eef" becomes "eeeeff". A fourth digit is the alpha and is doubled in the same way.
    if (hex.size() == 3 || hex.size() == 4) { // short forms: each digit doubled
        QString longForm;
        for (QChar c : hex)
            longForm += QString(2, c);
        hex = longForm;
    }
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    if (!ok || (hex.size() != 6 && hex.size() != 8))
        return {};
    if (hex.size() == 6)
        return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    return QColor::fromRgb((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

// The name is kept as given even when no theme has it, so name() returns what was set while the
// palette drawn is the dark one. The index is set before the signal because bindings read their
// colours again as soon as it is emitted.
void Theme::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    m_index = paletteIndex(effectiveName(name));
    Q_EMIT changed();
}

// The enumerator is the column in the palette row, so the order of Colour and that of kPalettes
// must stay the same. Count is a size, not a colour, and must not be passed.
QColor Theme::colour(Colour c) const
{
    return cssColour(QLatin1String(kPalettes[size_t(m_index)][size_t(c)]));
}

// The standard table decides which families exist; the theme's table can only replace single
// shades. In midnight, amber 300 gives the override "#fde68a", amber 500 is nullptr there and
// gives the standard "#f59e0b", and gray has no row at all and stays standard.
QColor Theme::hue(const QString& family, int strength) const
{
    const auto slotIt = std::find(kStrengths.begin(), kStrengths.end(), strength);
    const auto standard = kStandardHues.find(family);
    if (slotIt == kStrengths.end() || standard == kStandardHues.end())
        return {};
    const auto slot = size_t(slotIt - kStrengths.begin());
    const auto* overrides = m_index == 1 ? &kMidnightHues : m_index == 2 ? &kLightHues : nullptr;
    if (overrides) {
        const auto it = overrides->find(family);
        if (it != overrides->end() && it->second[slot])
            return cssColour(QLatin1String(it->second[slot]));
    }
    return cssColour(QLatin1String(standard->second[slot]));
}

// Builds the map anew at each read, with keys such as "emerald400" made of family and strength.
// Families and strengths come from the same tables hue() searches, so no entry is missing from its
// lookup.
QVariantMap Theme::hues() const
{
    QVariantMap map;
    for (const auto& [family, shades] : kStandardHues)
        for (int strength : kStrengths)
            map.insert(family + QString::number(strength), hue(family, strength));
    return map;
}

} // namespace tarvio::screens

#include "moc_Theme.cpp"
