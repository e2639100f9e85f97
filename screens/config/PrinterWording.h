// The printer's caption and the warning under it name the platform's print system, so that an installer
// looks for the printer where the system lists it. This is the one place that chooses by platform.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvio::screens {

enum class PrintSystem { Windows, Cups };

#ifdef Q_OS_WIN
inline constexpr PrintSystem kPrintSystem = PrintSystem::Windows;
#else
inline constexpr PrintSystem kPrintSystem = PrintSystem::Cups;
#endif

struct PrinterWording {
    QString rotulo; // the printer choice's caption
    QString aviso;  // the warning that the name must match the system's
};

inline PrinterWording printerWording(PrintSystem system)
{
    if (system == PrintSystem::Windows)
        return {QStringLiteral("Impressora Windows"),
                QStringLiteral("O nome da impressora deve ser exatamente igual ao que aparece no Windows (Painel de "
                               "Controle → Dispositivos e Impressoras). As impressoras são listadas automaticamente "
                               "ao clicar no campo acima.")};
    return {QStringLiteral("Impressora (fila do CUPS)"),
            QStringLiteral("O nome da impressora deve ser exatamente igual ao nome da fila no sistema de impressão "
                           "(CUPS), como o sistema a lista (Configurações → Impressoras, ou lpstat -p). As impressoras "
                           "são listadas automaticamente ao clicar no campo acima.")};
}

} // namespace tarvio::screens
