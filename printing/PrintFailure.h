// The text a cashier sees when printing fails.
#pragma once

#include <QString>

namespace tarvio::printing {

// The system's words are kept whole (support needs exactly what the spooler or the host said), but the
// text always opens with a Portuguese sentence: a text that already opens with one of the terminal's own
// printing failures is shown as it is; anything else (a spooler's or a library's English, the host's
// argument errors) gets "Não foi possível imprimir." before it.
[[nodiscard]] QString textoFalhaImpressao(const QString& sistema);

} // namespace tarvio::printing
