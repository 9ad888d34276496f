#pragma once

#include "product.h"

namespace Device {

// The table behind products; safe to call during static initialisation, when the reference
// products may not be bound yet.
const Products& product_table();

} // namespace Device
