// The window's content: the one screen the shell selects, the connection banner over the sale layouts,
// and the toasts. Screens are loaded from AppContext.shell.screenUrl.
import QtQuick
import Tarvio

Rectangle {
    id: root
    readonly property var shell: AppContext.shell
    property bool autoStart: true
    color: Theme.bgBase
    clip: true // the page itself never scrolls

    Loader {
        id: screenLoader
        objectName: "screenLoader"
        anchors.fill: parent
        source: root.shell.screenUrl
        focus: true
        onLoaded: {
            // Screens that declare these signals get the shell's actions.
            if (typeof item.leave === "function")
                item.leave.connect(root.shell.leave)
            if (typeof item.openConfig === "function")
                item.openConfig.connect(root.shell.openConfig)
            if (typeof item.back === "function")
                item.back.connect(root.shell.backFromConfig)
        }
    }

    ConnectionBanner {
        objectName: "connectionBanner"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        visible: root.shell.bannerVisible
        text: root.shell.bannerText
        color: root.shell.bannerColor
        // Above the notifications: a lost connection is never hidden behind a toast.
        z: toasts.z + 1
    }

    Toasts {
        id: toasts
        objectName: "toasts"
        anchors.fill: parent
        model: AppContext.notifications
    }

    Component.onCompleted: if (autoStart) root.shell.begin()
}
