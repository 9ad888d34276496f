#pragma once

// libusb-1.0's public header, with every function it declares given default visibility: this
// library is built with hidden visibility and must export exactly the libusb names.
#pragma GCC visibility push(default)
#include <libusb.h>
#pragma GCC visibility pop
