// The configuration screen's own fixed colours: it is drawn dark whatever the theme, so that a theme
// being tried never makes the set-up screen itself unreadable.
pragma Singleton
import QtQuick

QtObject {
    readonly property color background: "#0d0d1a"
    readonly property color header: "#10101f"
    readonly property color surface: Qt.rgba(1, 1, 1, 0.03)
    readonly property color field: Qt.rgba(1, 1, 1, 0.05)
    readonly property color hover: Qt.rgba(1, 1, 1, 0.08)
    readonly property color border: Qt.rgba(1, 1, 1, 0.10)
    readonly property color borderStrong: Qt.rgba(1, 1, 1, 0.18)
    readonly property color text: "#ffffff"
    readonly property color text80: Qt.rgba(1, 1, 1, 0.80)
    readonly property color text60: Qt.rgba(1, 1, 1, 0.60)
    readonly property color text40: Qt.rgba(1, 1, 1, 0.40)
    readonly property color text25: Qt.rgba(1, 1, 1, 0.25)
    readonly property color accent: "#6366f1"
    readonly property color accentHover: "#4f52e8"
    readonly property color accentText: "#a5b4fc"
    readonly property color accentSubtle: Qt.rgba(0.388, 0.4, 0.945, 0.14)
    readonly property color green: "#10b981"
    readonly property color greenText: "#34d399"
    readonly property color greenSubtle: Qt.rgba(0.063, 0.725, 0.506, 0.12)
    readonly property color red: "#ef4444"
    readonly property color redText: "#f87171"
    readonly property color redSubtle: Qt.rgba(0.937, 0.267, 0.267, 0.12)
    readonly property color amber: "#f59e0b"
    readonly property color amberText: "#fbbf24"
    readonly property color amberSubtle: Qt.rgba(0.961, 0.62, 0.043, 0.10)
    readonly property string fontFamily: "Inter"
}
