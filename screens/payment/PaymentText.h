// Money text for the payment and completion view-models.
#pragma once

#include <QString>

namespace tarvio::screens {

// "R$", a no-break space, thousands grouped with points, two decimals after a comma.
[[nodiscard]] QString formatarDinheiro(double valor);

} // namespace tarvio::screens
