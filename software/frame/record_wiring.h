#pragma once

#include "record_settings.h"

class AttemptRecording;
class MainWindow;

// The service record in the window, once the machines, the tracker and the notice board are
// wired: the line of the connected unit's last upgrade, the notice of attempts that are not
// recorded, and with [record] required=true no write until the record is known to be writable,
// none at all once it is known not to be.
void connect_service_record(MainWindow* window, AttemptRecording* recording,
                            const record::Settings& settings);
