// Amounts of cash movements as the cashier types them: the one amount reader of the terminal.
#pragma once

#include "screens/common/Valor.h"
