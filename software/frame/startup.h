#pragma once

// The start-up sequence, on the GUI thread before the event loop: options, fonts, log
// window, tool or simulator, working files, execution test, desired firmware, settings,
// main window, the two machines and their wiring.
void GUI_init();
