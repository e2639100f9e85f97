// A spinning ring shown during waits.
// API: Spinner { size: "sm" | "md" | "lg"; color: Theme.accent; running: true }
//   sm 16 px, md 24 px (default), lg 40 px.
import QtQuick
import Tarvio

Item {
    id: root
    property string size: "md"
    property color color: Theme.accent
    property bool running: visible
    readonly property int edge: size === "sm" ? 16 : size === "lg" ? 40 : 24

    implicitWidth: edge
    implicitHeight: edge

    Canvas {
        id: ring
        anchors.fill: parent
        property color strokeColor: root.color
        onStrokeColorChanged: requestPaint()
        onWidthChanged: requestPaint()
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            const w = Math.max(2, root.edge / 8)
            const r = (Math.min(width, height) - w) / 2
            ctx.lineWidth = w
            ctx.lineCap = "round"
            ctx.strokeStyle = Qt.rgba(strokeColor.r, strokeColor.g, strokeColor.b, 0.25)
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, 2 * Math.PI)
            ctx.stroke()
            ctx.strokeStyle = strokeColor
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, -Math.PI / 2, Math.PI / 4)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 800
            loops: Animation.Infinite
            running: root.running
        }
    }
}
