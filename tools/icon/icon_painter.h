#pragma once

#include <QImage>

namespace Icon {

// The program's icon at size x size pixels: a flash unit's dark face with a lightning bolt
// and an arrow pointing into it, the firmware going in. Drawn on a 256-unit design grid and
// scaled, so every size shows the same picture; the smallest sizes leave out the fine rim.
QImage paint_icon(int size);

} // namespace Icon
