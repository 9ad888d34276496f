#pragma once

class MainWindow;

// Puts what dfu-util reports during the download and the verifying upload into the progress
// bar ("Erasing 45%", "Writing 70%", "Verifying 30%"), in place of the timed run that the
// machine's signals start; a failed download turns the bar into a visible failure. After
// sm_A and sm_B exist.
void connect_transfer_progress(MainWindow* window);
